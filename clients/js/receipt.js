// A receipt builder: chained calls that produce the operations of a `ticket`
// request, each checked against the agent's limits when it is added, so a
// mistake shows at the line that made it instead of as a missing barcode on
// paper.

import { LimitError } from './errors.js';
import { checkInteger, checkJobParams, limits } from './limits.js';
import { pictureBase64 } from './picture.js';
import { utf8Length } from './bytes.js';

const alignments = ['left', 'center', 'right'];

function checkAlign(align) {
  if (align !== undefined && !alignments.includes(align)) {
    throw new LimitError(`align must be "left", "center" or "right", got ${JSON.stringify(align)}`);
  }
}

function styled(op, style = {}) {
  checkInteger(style.size, 'size', 1, limits.size);
  for (const key of ['bold', 'underline', 'size']) {
    if (style[key] !== undefined) op[key] = style[key];
  }
  return op;
}

export class Receipt {
  #ops = [];
  #options;

  /** options: printer, width, widthDots, logo, cut, openDrawer, copies, job. */
  constructor(options = {}) {
    checkJobParams(options);
    this.#options = { ...options };
  }

  text(text, style = {}) {
    checkAlign(style.align);
    const op = styled({ t: 'text', text: String(text) }, style);
    if (style.align) op.align = style.align;
    this.#ops.push(op);
    return this;
  }

  cols(left, right, style = {}) {
    this.#ops.push(styled({ t: 'cols', left: String(left), right: String(right) }, style));
    return this;
  }

  line(char = '-') {
    this.#ops.push({ t: 'line', char });
    return this;
  }

  feed(lines = 1) {
    checkInteger(lines, 'feed', 1, limits.feedLines);
    this.#ops.push({ t: 'feed', n: lines });
    return this;
  }

  qr(data, { size, align } = {}) {
    checkAlign(align);
    checkInteger(size, 'qr size', 1, 16);
    const bytes = utf8Length(String(data));
    if (bytes === 0 || bytes > limits.qrBytes) {
      throw new LimitError(`qr: the data must be 1 to ${limits.qrBytes} bytes, got ${bytes}`);
    }
    const op = { t: 'qr', data: String(data) };
    if (size !== undefined) op.n = size;
    if (align) op.align = align;
    this.#ops.push(op);
    return this;
  }

  barcode(data) {
    const text = String(data);
    if (!/^[\x20-\x7e]+$/.test(text) || text.length > limits.barcodeBytes) {
      throw new LimitError(
        `barcode: the data must be 1 to ${limits.barcodeBytes} printable ASCII characters`,
      );
    }
    this.#ops.push({ t: 'barcode', data: text });
    return this;
  }

  /**
   * A picture from a Blob or File, an <img>, an ImageBitmap, a canvas
   * (HTMLCanvasElement or OffscreenCanvas), a URL or bytes; maxWidth in
   * dots. Read when build() runs, which throws PictureError for a picture
   * that cannot be read.
   */
  image(source, { maxWidth, align, dither } = {}) {
    checkAlign(align);
    checkInteger(maxWidth, 'image maxWidth', 1, limits.widthDots);
    const op = { t: 'image', source };
    if (maxWidth !== undefined) op.n = maxWidth;
    if (align) op.align = align;
    if (dither !== undefined) op.dither = Boolean(dither);
    this.#ops.push(op);
    return this;
  }

  cut() {
    this.#ops.push({ t: 'cut' });
    return this;
  }

  drawer() {
    this.#ops.push({ t: 'drawer' });
    return this;
  }

  /** The `ticket` parameters, pictures read and encoded. */
  async build() {
    const lines = [];
    for (const op of this.#ops) {
      if (op.t !== 'image') {
        lines.push({ ...op });
        continue;
      }
      const { source, ...rest } = op;
      lines.push({ ...rest, data: await pictureBase64(source) });
    }
    return { ...this.#options, lines };
  }

  /** What client.ticket(this) would put on paper, without printing: see CorvaneClient#preview. */
  preview(client) {
    return client.preview('ticket', this);
  }
}

/** Starts a receipt; see Receipt. */
export function receipt(options) {
  return new Receipt(options);
}
