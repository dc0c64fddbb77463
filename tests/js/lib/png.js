// Reads the agent's previews: a PNG of one greyscale channel (1-bit, as the
// agent draws them, or 8-bit), its chunks checked and its rows unfiltered,
// so a test can count the dots a preview has inked.
import { inflateSync } from 'node:zlib';

const signature = Buffer.from('89504e470d0a1a0a', 'hex');

/** {width, height, bitDepth, dark: number of black pixels, rows: [[0|1, ...], ...]} of a PNG's bytes. */
export function decodeGreyPng(bytes) {
  const png = Buffer.from(bytes);
  if (!png.subarray(0, 8).equals(signature)) throw new Error('not a PNG');
  let header = null;
  const idat = [];
  let ended = false;
  for (let at = 8; at < png.length && !ended; ) {
    const length = png.readUInt32BE(at);
    const type = png.toString('latin1', at + 4, at + 8);
    const data = png.subarray(at + 8, at + 8 + length);
    if (data.length !== length) throw new Error(`the ${type} chunk is cut short`);
    if (type === 'IHDR') header = data;
    else if (type === 'IDAT') idat.push(data);
    else if (type === 'IEND') ended = true;
    at += length + 12;
  }
  if (!header || !ended) throw new Error('no IHDR or no IEND');
  const width = header.readUInt32BE(0);
  const height = header.readUInt32BE(4);
  const [bitDepth, colourType, , , interlace] = header.subarray(8);
  if (colourType !== 0 || interlace !== 0 || bitDepth > 8) {
    throw new Error(`not a plain greyscale PNG (colour type ${colourType}, depth ${bitDepth}, interlace ${interlace})`);
  }
  const stride = Math.ceil((width * bitDepth) / 8);
  const raw = inflateSync(Buffer.concat(idat));
  if (raw.length !== height * (stride + 1)) throw new Error(`${raw.length} bytes of rows for ${width} × ${height}`);
  const rows = [];
  let dark = 0;
  let previous = Buffer.alloc(stride);
  for (let y = 0; y < height; y++) {
    const filter = raw[y * (stride + 1)];
    const row = Buffer.from(raw.subarray(y * (stride + 1) + 1, (y + 1) * (stride + 1)));
    for (let i = 0; i < stride; i++) {
      const left = i > 0 ? row[i - 1] : 0;
      const up = previous[i];
      const upLeft = i > 0 ? previous[i - 1] : 0;
      let add;
      if (filter === 0) add = 0;
      else if (filter === 1) add = left;
      else if (filter === 2) add = up;
      else if (filter === 3) add = (left + up) >> 1;
      else if (filter === 4) {
        const p = left + up - upLeft;
        const [pa, pb, pc] = [Math.abs(p - left), Math.abs(p - up), Math.abs(p - upLeft)];
        add = pa <= pb && pa <= pc ? left : pb <= pc ? up : upLeft;
      } else throw new Error(`row ${y}: filter ${filter}`);
      row[i] = (row[i] + add) & 0xff;
    }
    const pixels = [];
    const max = (1 << bitDepth) - 1;
    for (let x = 0; x < width; x++) {
      const bit = x * bitDepth;
      const value = (row[bit >> 3] >> (8 - bitDepth - (bit & 7))) & max;
      const black = value < max / 2 ? 1 : 0;
      pixels.push(black);
      dark += black;
    }
    rows.push(pixels);
    previous = row;
  }
  return { width, height, bitDepth, dark, rows };
}
