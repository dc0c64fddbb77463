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
  serialBauds,
  targetKey,
  type AccessState,
  type ConnectionState,
  type JobSummary,
  type PrinterKey,
  type PrinterStatus,
  type PrintParams,
  type PrinterTarget,
  type Preview,
  type PreviewCall,
  type SerialBaud,
  type SerialFlow,
} from '../../clients/js/corvane.js';

async function firstPrint(): Promise<JobSummary> {
  const corvane = await connect({ requires: { features: ['ticket'] }, reconnect: { maxDelay: 5000 } });
  const printers = await corvane.printers.find();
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

function serialFromForm(port: string, baud: SerialBaud | undefined, flow: SerialFlow | undefined): PrinterTarget {
  return { serial: port, baud, flow, name: undefined };
}

// What printers.find lists goes back as a target as it is; a serial port
// found takes the page's line settings.
async function wired(): Promise<JobSummary[]> {
  const corvane = await connect();
  const jobs: JobSummary[] = [];
  for (const found of await corvane.printers.find()) {
    const label: string = typeof found === 'string' ? found : found.name;
    const printer: PrinterTarget =
      typeof found !== 'string' && found.serial !== undefined ? { ...found, baud: 115200, flow: 'xonxoff' } : found;
    const key: PrinterKey = targetKey(found);
    const status = await corvane.printers.status(printer);
    if (status.key === key && status.online) jobs.push(await corvane.ticket(receipt({ printer }).text(label)));
    if (typeof found !== 'string' && found.usb !== undefined) await corvane.openDrawer(found);
  }
  await corvane.printers.subscribe([{ serial: 'COM3' }, { usb: '04b8:0202' }, { serial: '/dev/ttyUSB0', baud: 9600 }]);
  jobs.push(await corvane.print({ printer: { usb: '04b8:0e15:X5A1', name: 'Barra' }, data: 'x' }));
  jobs.push(await corvane.html({ printer: { serial: 'COM4', flow: 'none', name: 'Cocina' }, html: '<p>x</p>' }));
  return jobs;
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

// A preview takes what the print request takes, and gives the paper as a Blob.
async function previews(canvas: HTMLCanvasElement): Promise<Preview[]> {
  const corvane = await connect({ requires: { features: ['preview'] } });
  const r = receipt({ widthDots: 384, cut: true }).image(canvas).text('Hola');
  const shown: Preview[] = [
    await r.preview(corvane),
    await corvane.preview('ticket', r),
    await corvane.preview('ticket', { lines: [{ t: 'qr', data: 'x' }], copies: 2 }),
    await corvane.preview('print', { printer: 'Caja', data: [new Uint8Array([0x1b, 0x40]), 'hola\n'] }),
    await corvane.preview('html', { html: '<p>x</p>', widthDots: 512, cut: null }),
    await corvane.preview('openDrawer', { printer: { usb: '04b8:0202' } }),
    await corvane.preview('openDrawer'),
  ];
  const [first] = shown;
  if (first) {
    const img = new Image(first.width, first.height);
    img.src = URL.createObjectURL(first.blob);
    const notes: string = first.notes.join('; ');
    const dots: number = first.widthDots;
    void [notes, dots];
  }
  const chosen = (call: PreviewCall, params: PrintParams) => (call === 'print' ? corvane.preview(call, params) : null);
  void chosen;
  return shown;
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

const keys: PrinterKey[] = [
  targetKey('Caja'),
  targetKey({ host: '10.0.0.5' }),
  targetKey(),
  targetKey({ serial: 'COM3', baud: 19200 }),
  targetKey({ usb: '04b8:0202' }),
];
const fastest: SerialBaud | undefined = serialBauds.at(-1);
// @ts-expect-error the list of baud rates is the agent's, not the page's to change
serialBauds.push(460800);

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
// @ts-expect-error a baud rate the agent does not set
const oddBaud: PrinterTarget = { serial: 'COM3', baud: 12345 };
// @ts-expect-error a baud rate is a number
const baudText: PrinterTarget = { serial: 'COM3', baud: '9600' };
// @ts-expect-error flow control is "none", "rtscts" or "xonxoff"
const oddFlow: PrinterTarget = { serial: 'COM3', flow: 'hardware' };
// @ts-expect-error a printer is on a serial port or on the network, not both
const serialAndHost: PrinterTarget = { serial: 'COM3', host: '10.0.0.5' };
// @ts-expect-error a printer is on a serial port or on USB, not both
const serialAndUsb: PrinterTarget = { serial: 'COM3', usb: '04b8:0202' };
// @ts-expect-error a USB printer has no line settings
const usbBaud: PrinterTarget = { usb: '04b8:0202', baud: 9600 };
// @ts-expect-error a network printer's port is TCP's, not a serial port
const hostSerial: PrinterTarget = { host: '10.0.0.5', port: 9100, serial: 'COM3' };
// @ts-expect-error a preview shows one of the print requests only
void connect().then((c) => c.preview('queue.list', {}));
// @ts-expect-error a ticket's preview needs its params
void connect().then((c) => c.preview('ticket'));
// @ts-expect-error a raw print's preview takes a raw print's params
void connect().then((c) => c.preview('print', { html: '<p>x</p>' }));
// @ts-expect-error an HTML preview needs its markup
void connect().then((c) => c.preview('html', { widthDots: 384 }));
// @ts-expect-error a receipt's preview is drawn by a client
void receipt().preview();
// @ts-expect-error a picture is not any object
void receipt().image({ src: '/logo.png' });

void [firstPrint, fromForm, serialFromForm, wired, pictures, previews, kinds, banner, keys, fastest, empty, portOnly, both];
void [oddBaud, baudText, oddFlow, serialAndHost, serialAndUsb, usbBaud, hostSerial];
