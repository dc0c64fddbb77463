// Compiled by tsc (never run): the declarations describe the client as pages
// use it, and reject what the agent would not accept.
import {
  BlockedByBrowserError,
  ConnectionLostError,
  CorvaneError,
  connect,
  receipt,
  type JobSummary,
  type PrinterStatus,
} from '../../clients/js/corvane.js';

async function firstPrint(): Promise<JobSummary> {
  const corvane = await connect({ requires: { features: ['ticket'] }, reconnect: { maxDelay: 5000 } });
  const printers: string[] = await corvane.printers.find();
  const status: PrinterStatus = await corvane.printers.status(printers[0]);
  const online: boolean = status.online;
  corvane.on('job', (e) => e.state satisfies 'printed' | 'queued' | 'failed');
  corvane.on('printer.status', (e) => e.status.warning);
  await corvane.printers.subscribe([{ host: '192.168.1.50', port: 9100 }, 'Caja']);
  const ok: boolean = online && (await corvane.queue.cancel('0123456789ab'));
  void ok;
  await corvane.authenticate(async ({ nonce, origin }) => ({ keyId: 'k', signature: `${nonce}|${origin}` }));
  return corvane.ticket(receipt({ cut: true }).text('Hola', { align: 'center', size: 2 }).qr('x').feed(2));
}

function kinds(e: unknown): string {
  if (e instanceof BlockedByBrowserError) return e.reason;
  if (e instanceof ConnectionLostError) return e.mayHavePrinted ? 'check the queue' : 'retry';
  return e instanceof CorvaneError ? e.code : 'unknown';
}

// @ts-expect-error alignment words are fixed
receipt().text('x', { align: 'middle' });
// @ts-expect-error a print request needs its fields, not a string
void connect().then((c) => c.print('text'));

void firstPrint;
void kinds;
