// Compiled by tsc (never run), strict and with exactOptionalPropertyTypes:
// the declarations describe the client as pages use it, and reject what the
// agent would not accept or would read otherwise than the page meant.
import {
  BlockedByBrowserError,
  ConnectionLostError,
  CorvaneError,
  PictureError,
  connect,
  receipt,
  targetKey,
  type AccessState,
  type ConnectionState,
  type JobSummary,
  type PrinterKey,
  type PrinterStatus,
  type PrinterTarget,
} from '../../clients/js/corvane.js';

async function firstPrint(): Promise<JobSummary> {
  const corvane = await connect({ requires: { features: ['ticket'] }, reconnect: { maxDelay: 5000 } });
  const printers: string[] = await corvane.printers.find();
  const status: PrinterStatus = await corvane.printers.status(printers[0]);
  const online: boolean = status.online;
  const key: PrinterKey = status.key;
  corvane.on('job', (e) => e.state satisfies 'printed' | 'queued' | 'failed');
  corvane.on('printer.status', (e) => e.key === key && e.status.warning);
  corvane.on('access', (a) => a satisfies AccessState);
  corvane.on('error', (e) => e.code);
  await corvane.printers.subscribe([{ host: '192.168.1.50', port: 9100 }, { host: '192.168.1.51' }, 'Caja']);
  const ok: boolean = online && (await corvane.queue.cancel('0123456789ab'));
  void ok;
  await corvane.authenticate(async ({ nonce, origin }) => ({ keyId: 'k', signature: `${nonce}|${origin}` }));
  const jobs = await corvane.call<JobSummary[]>('queue.list');
  void jobs[0]?.printer;
  return corvane.ticket(receipt({ cut: true }).text('Hola', { align: 'center', size: 2 }).qr('x').feed(2));
}

// Members given as undefined (a form's empty field) are as good as left out.
function fromForm(host: string | undefined, port: number | undefined): PrinterTarget {
  return host ? { host, port } : { name: 'Caja' };
}

async function pictures(canvas: HTMLCanvasElement, img: HTMLImageElement, blob: Blob, file: File) {
  const bitmap = await createImageBitmap(blob);
  const offscreen = new OffscreenCanvas(64, 64);
  return receipt()
    .image(canvas)
    .image(offscreen)
    .image(img, { maxWidth: undefined })
    .image(blob)
    .image(file)
    .image(bitmap)
    .image('/logo.png')
    .image(new URL('https://shop.example/logo.png'))
    .build();
}

function kinds(e: unknown): string {
  if (e instanceof BlockedByBrowserError) return e.reason;
  if (e instanceof ConnectionLostError) return e.mayHavePrinted ? 'check the queue' : 'retry';
  if (e instanceof PictureError) return String(e.source);
  return e instanceof CorvaneError ? e.code : 'unknown';
}

function banner(state: ConnectionState, access: AccessState): string {
  switch (state) {
    case 'refused':
      return 'refused';
    case 'open':
      return access === 'ask' ? 'will ask at the first print' : access;
    case 'reconnecting':
    case 'closed':
      return state;
  }
}

const keys: PrinterKey[] = [targetKey('Caja'), targetKey({ host: '10.0.0.5' }), targetKey()];

// @ts-expect-error alignment words are fixed
receipt().text('x', { align: 'middle' });
// @ts-expect-error a print request needs its fields, not a string
void connect().then((c) => c.print('text'));
// @ts-expect-error an empty object is no printer: leave the printer out for the default one
const empty: PrinterTarget = {};
// @ts-expect-error a port without a host is no network printer
const portOnly: PrinterTarget = { port: 9100 };
// @ts-expect-error a printer is a spooler name or a host, not both
const both: PrinterTarget = { name: 'Caja', host: '10.0.0.5' };
// @ts-expect-error a picture is not any object
void receipt().image({ src: '/logo.png' });

void [firstPrint, fromForm, pictures, kinds, banner, keys, empty, portOnly, both];
