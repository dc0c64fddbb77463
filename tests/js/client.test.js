// The client against the real agent: ids, events, errors by kind,
// reconnection, signed authentication, printers wired to the computer, and
// previews.
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { after, before, describe, test } from 'node:test';

import {
  AgentError,
  AgentNotRunningError,
  AgentTooOldError,
  ConnectionLostError,
  CorvaneClient,
  LimitError,
  PictureError,
  SignerError,
  SiteRefusedError,
  connect,
  receipt,
  targetKey,
} from '../../clients/js/corvane.js';
import { challengeSigner } from '../../clients/js/examples/sign-node.mjs';
import { control, nextEvent, waitFor } from './lib/control.js';
import { decodeGreyPng } from './lib/png.js';
import { socketFrom } from './lib/socket.js';

let info;
const opened = [];

async function client(options = {}) {
  // A loaded machine may be slow to answer; a port that never answers is not tested here.
  const c = await connect({ WebSocket: socketFrom(options.origin), probeTimeout: 60000, ...options });
  opened.push(c);
  return c;
}

before(async () => {
  info = await control.info();
});

after(() => {
  for (const c of opened) c.close();
});

describe('connecting', () => {
  test('finds the agent on its port and reads the challenge', async () => {
    const c = await client();
    assert.equal(c.port, info.port);
    assert.equal(c.version, '2.0.0');
    assert.match(c.nonce, /^[0-9a-f]{32}$/);
    assert.equal(c.state, 'open');
  });

  test('no agent on the ports tried is AgentNotRunningError', async () => {
    const ports = [8768, 8769].filter((p) => p !== info.port);
    await assert.rejects(client({ ports }), (e) => e instanceof AgentNotRunningError && e.code === 'agent-not-running');
  });

  test('requirements the agent does not meet are AgentTooOldError', async () => {
    await assert.rejects(
      client({ requires: { minVersion: '2.1.0', features: ['ticket', 'teleport'] } }),
      (e) =>
        e instanceof AgentTooOldError &&
        e.version === '2.0.0' &&
        e.minVersion === '2.1.0' &&
        e.missingFeatures.join() === 'teleport',
    );
    const c = await client({ requires: { minVersion: '2.0.0', features: ['signed-auth'] } });
    assert.equal(c.state, 'open');
  });
});

describe('requests and replies', () => {
  test('concurrent requests each settle with their own reply', async () => {
    const c = await client();
    const [version, printers, def, list, status] = await Promise.all([
      c.getVersion(),
      c.printers.find(),
      c.printers.getDefault(),
      c.queue.list(),
      c.printers.status(info.net),
    ]);
    assert.deepEqual(version.features, ['raw', 'ticket', 'html', 'image', 'queue', 'status', 'signed-auth', 'preview']);
    // The spooler's names, then what is wired to this computer.
    assert.deepEqual(printers.filter((p) => typeof p === 'string'), ['Caja']);
    assert.equal(printers[0], 'Caja');
    assert.equal(def, 'Caja');
    assert.ok(Array.isArray(list));
    assert.equal(status.printer, `127.0.0.1:${info.net.port}`);
  });

  test('raw bytes print unchanged and the job event follows', async () => {
    const c = await client();
    const start = (await control.received('net')).length;
    const bytes = Uint8Array.from({ length: 256 }, (_, i) => i);
    const event = nextEvent(c, 'job', (e) => e.state === 'printed');
    const job = await c.print({ printer: info.net, data: [bytes, 'ok\n'] });
    assert.equal((await event).id, job.id);
    const got = await waitFor(async () => {
      const all = await control.received('net');
      return all.length >= start + 259 && all.subarray(start);
    }, 'the printed bytes');
    assert.deepEqual([...got], [...bytes, 0x6f, 0x6b, 0x0a]);
  });

  test("the agent's own error text is AgentError", async () => {
    const c = await client();
    await assert.rejects(c.call('printers.nope'), (e) => e instanceof AgentError && e.message === 'método desconocido: printers.nope');
    await assert.rejects(c.queue.retry(42), (e) => e instanceof AgentError && e.method === 'queue.retry');
    assert.equal(c.state, 'open', 'an error leaves the connection open');
  });

  test('a site the user refuses is SiteRefusedError, and connecting again is refused without a question', async () => {
    const origin = 'https://refused.example';
    await control.answers(['no']);
    const c = await client({ origin });
    assert.equal(c.access, 'ask');
    await assert.rejects(
      c.queue.list(),
      (e) => e instanceof SiteRefusedError && e.message === `sitio no autorizado: ${origin}`,
    );
    assert.equal(c.access, 'refused');
    assert.equal(c.state, 'open', 'the connection stays');

    const again = new CorvaneClient({ WebSocket: socketFrom(origin), probeTimeout: 60000 });
    opened.push(again);
    await assert.rejects(
      again.start(),
      (e) => e instanceof SiteRefusedError && e.method === 'access.state' && e.agentMessage === 'refused',
    );
    assert.deepEqual([again.state, again.access], ['refused', 'refused']);
    assert.equal((await control.questions()).filter((q) => q.includes(origin)).length, 1, 'asked once only');
  });

  test('access says where a site stands before its first request, and follows its answer', async () => {
    // Let in without a question: no origin (not a browser), this machine.
    for (const origin of [undefined, 'http://localhost:3000']) {
      assert.equal((await client({ origin })).access, 'allowed', String(origin));
    }
    const origin = 'https://nueva.example';
    await control.answers(['yes']);
    const c = await client({ origin });
    assert.equal(c.access, 'ask');
    assert.deepEqual(await control.questions().then((q) => q.filter((t) => t.includes(origin))), [], 'connecting asks nothing');
    const changed = nextEvent(c, 'access');
    assert.ok(Array.isArray(await c.queue.list()));
    assert.equal(await changed, 'allowed');
    assert.equal(c.access, 'allowed');
  });

  test('a message over 32 MiB is refused before sending, and the connection stays', async () => {
    const c = await client();
    await assert.rejects(c.print({ printer: info.net, data: 'x'.repeat(33554432) }), LimitError);
    assert.equal((await c.getVersion()).name, 'Corvane');
  });
});

describe('printers wired to this computer', () => {
  test('printers.find lists the wired ones after the spooler\'s, each a target as it stands', async () => {
    const c = await client();
    const found = await c.printers.find();
    const wired = found.slice(found.findIndex((p) => typeof p !== 'string'));
    for (const p of found.filter((p) => typeof p !== 'string')) {
      assert.ok(wired.includes(p) && wired.every((w) => typeof w !== 'string'), 'no spooler name after them');
      const kind = Object.keys(p).sort().join();
      assert.ok(['name,serial', 'name,usb'].includes(kind), `a wired printer is {name, serial} or {name, usb}: ${kind}`);
      assert.ok(p.name !== '', 'it is named');
      const status = await c.printers.status(p);
      assert.equal(status.key, targetKey(p), p.name);
      assert.equal(status.printer, p.serial ?? p.usb, p.name);
    }
  });

  test('a serial port prints at the baud rate and flow control the page gives, 9600 and RTS/CTS when it gives none', async () => {
    const c = await client();
    const cases = [
      [{ serial: info.serial, baud: 19200, flow: 'xonxoff' }, { baud: 19200, flow: 'xonxoff' }],
      [{ serial: info.serial, baud: 230400, flow: 'none', name: 'Cocina' }, { baud: 230400, flow: 'none' }],
      [{ serial: info.serial, baud: 1200, flow: 'rtscts' }, { baud: 1200, flow: 'rtscts' }],
      // As printers.find lists a serial port.
      [{ name: 'Adaptador USB-serie', serial: info.serial }, { baud: 9600, flow: 'rtscts' }],
    ];
    for (const [i, [printer, line]] of cases.entries()) {
      const start = (await control.received('serial')).length;
      const bytes = Buffer.from(`\x1b@ticket ${i} \x00\x11\x13\xff\n`, 'latin1');
      const job = await c.print({ printer, data: new Uint8Array(bytes) });
      assert.deepEqual([job.state, job.printer], ['printed', `serial:${info.serial}`], JSON.stringify(printer));
      await waitFor(async () => (await control.received('serial')).subarray(start).includes(bytes), `ticket ${i} at the port`);
      assert.deepEqual(await control.serialLine(), line, JSON.stringify(printer));
    }
  });

  test('the status of a wired printer, from one that answers to one that is not there', async () => {
    const c = await client();
    const port = { serial: info.serial, flow: 'xonxoff' };
    const answers = () => control.printerState('serial', 'ok');
    const cases = [
      // [what, target, before, after, state, detail]
      ['answering', port, null, null, 'ok', ''],
      ['out of paper', port, () => control.printerState('serial', 'paper_out'), answers, 'paper_out', 'sin papel'],
      ['answering no query', { ...port, flow: 'none' }, () => control.printerAnswers('serial', {}), answers, 'ok',
        'conectada (sin información de estado)'],
      // XOFF stops the line where the port is set for XON/XOFF, as the status
      // query just before leaves it.
      ['holding its line', port, async () => (await c.printers.status(port), control.holdSerial(true)),
        () => control.holdSerial(false), 'offline', 'la impresora no acepta datos (apagada o detenida)'],
      ['a path that is not there', { serial: '/dev/ttyNOPE9' }, null, null, 'not_found',
        'puerto serie no encontrado: /dev/ttyNOPE9'],
      ['a COM port, on Linux', { Serial: 'COM7' }, null, null, 'not_found', 'puerto serie no encontrado: COM7'],
      ['a USB printer that is not there', { usb: '04B8:0E15:Prueba1' }, null, null, 'not_found',
        'impresora USB no encontrada: 04b8:0e15:Prueba1'],
    ];
    for (const [what, printer, before, after, state, detail] of cases) {
      if (before) await before();
      let status;
      try {
        status = await c.printers.status(printer);
      } finally {
        if (after) await after();
      }
      const shown = printer.serial ?? printer.Serial ?? '04b8:0e15:Prueba1';
      assert.deepEqual(
        [status.key, status.printer, status.state, status.online, status.detail],
        [targetKey(printer), shown, state, state === 'ok', detail],
        what,
      );
    }
  });

  test("a serial or USB target the agent cannot read is refused with the agent's own text, and nothing is sent", async () => {
    const c = await client();
    const bauds = '1200, 2400, 4800, 9600, 19200, 38400, 57600, 115200, 230400';
    const targets = [
      [{ serial: info.serial, baud: 12345 }, `velocidad de puerto serie no admitida: 12345 baudios (se admiten ${bauds})`],
      [{ serial: info.serial, flow: 'hardware' }, 'control de flujo desconocido: hardware (se admiten none, rtscts y xonxoff)'],
      [{ serial: info.serial, host: '127.0.0.1' }, 'printTarget: host, serial y usb no se combinan: se indica uno de ellos'],
      [{ usb: '04b8' }, 'impresora USB no válida: 04b8 (se espera fabricante:producto en hexadecimal, como 04b8:0202, y quizá :número de serie)'],
    ];
    const requests = {
      print: (printer) => c.print({ printer, data: 'x' }),
      ticket: (printer) => c.ticket(receipt({ printer }).text('x')),
      html: (printer) => c.html({ printer, html: '<p>x</p>' }),
      subscribe: (printer) => c.printers.subscribe([printer]),
    };
    const start = (await control.received('serial')).length;
    for (const [printer, text] of targets) {
      for (const [method, request] of Object.entries(requests)) {
        await assert.rejects(request(printer), (e) => e instanceof AgentError && e.message === text, `${method} ${JSON.stringify(printer)}`);
      }
    }
    assert.equal((await control.received('serial')).length, start, 'nothing reached the port');
  });
});

describe('receipts', () => {
  test('a built receipt prints its text through the CUPS queue', async () => {
    const c = await client();
    const start = (await control.received('till')).length;
    const r = receipt({ printer: 'Caja', cut: true })
      .text('CAFÉ DEL PUERTO', { align: 'center', bold: true })
      .cols('1x Café', '1,80 €')
      .barcode('123456')
      .feed(2);
    const job = await c.ticket(r);
    assert.equal(job.printer, 'win:caja');
    const got = await waitFor(async () => {
      const all = (await control.received('till')).subarray(start);
      return all.includes(Buffer.from('123456')) && all;
    }, 'the ticket at the printer');
    // The agent encodes text in code page 858: É is 0x90.
    assert.ok(got.includes(Buffer.from([0x43, 0x41, 0x46, 0x90])), 'title in the printer encoding');
  });

  const refused = [
    ['barcode over 253 characters', () => receipt().barcode('1'.repeat(254))],
    ['barcode with non-ASCII text', () => receipt().barcode('ñ')],
    ['empty QR code', () => receipt().qr('')],
    ['QR code over 65532 bytes', () => receipt().qr('é'.repeat(32767))],
    ['feed of 256 lines', () => receipt().feed(256)],
    ['text size 9', () => receipt().text('x', { size: 9 })],
    ['alignment word in capitals', () => receipt().text('x', { align: 'Center' })],
    ['1001 copies', () => receipt({ copies: 1001 })],
    ['line width over 1024', () => receipt({ width: 1025 })],
    ['printable width over 4096 dots', () => receipt({ widthDots: 4097 })],
  ];
  for (const [name, make] of refused) {
    test(`refused before sending: ${name}`, () => assert.throws(make, LimitError));
  }

  test('pictures: not a picture, or over 32,000,000 pixels, is refused', async () => {
    await assert.rejects(
      receipt().image(new TextEncoder().encode('GIF? no')).build(),
      (e) => e instanceof PictureError && e.message === 'image: 7 bytes is not a PNG, JPEG or GIF file',
    );
    await assert.rejects(
      receipt().image({ src: 'logo.png' }).build(),
      (e) => e instanceof PictureError && /expected a Blob/.test(e.message),
    );
    const header = Buffer.from('89504e470d0a1a0a0000000d49484452', 'hex');
    const big = Buffer.concat([header, Buffer.from([0, 0, 0x1f, 0x41, 0, 0, 0x0f, 0xa0])]); // 8001 x 4000
    await assert.rejects(receipt().image(big).build(), /more than 32000000 pixels/);
    const fits = Buffer.concat([header, Buffer.from([0, 0, 0x1f, 0x40, 0, 0, 0x0f, 0xa0])]); // 8000 x 4000
    const built = await receipt().image(fits, { maxWidth: 512 }).build();
    assert.equal(built.lines[0].n, 512);
    assert.equal(Buffer.from(built.lines[0].data, 'base64').compare(fits), 0);
  });
});

describe('previews', () => {
  /** The preview's PNG decoded, after checking it against what the answer says of it. */
  async function drawn(preview, what) {
    assert.ok(preview.blob instanceof Blob, what);
    assert.equal(preview.blob.type, 'image/png', what);
    const png = decodeGreyPng(new Uint8Array(await preview.blob.arrayBuffer()));
    assert.deepEqual([png.width, png.height], [preview.width, preview.height], `${what}: the PNG's size is the answer's`);
    assert.equal(preview.width, preview.widthDots, what);
    return png;
  }

  test('every print request previews as a PNG of the size the answer gives, and nothing reaches a printer', async () => {
    const c = await client();
    const jobs = [];
    c.on('job', (e) => jobs.push(e));
    const printers = ['till', 'net', 'serial'];
    const before = await Promise.all(printers.map((p) => control.received(p).then((b) => b.length)));
    const queued = (await c.queue.list()).map((j) => j.id);
    const cases = [
      // [what, call, params, widthDots, notes]
      ['a receipt', 'ticket',
        receipt({ printer: 'Caja', cut: true }).text('CAFÉ DEL PUERTO', { align: 'center', size: 2 }).qr('https://shop.example/t/1').feed(2),
        576, []],
      ['ticket params at 384 dots', 'ticket', { printer: info.net, widthDots: 384, lines: [{ t: 'text', text: 'Hola' }] }, 384, []],
      ['raw bytes and text for the serial printer', 'print',
        { printer: { serial: info.serial }, data: [new Uint8Array([0x1b, 0x40]), 'Hola\n'] }, 576, []],
      ['a command the drawing does not follow', 'print', { printer: info.net, data: [{ format: 'hex', data: '1B7E41' }] }, 576,
        ['comando desconocido: 1B 7E']],
      ['an HTML receipt', 'html', { printer: info.net, html: '<p style="font-size: 40px">Hola</p>', widthDots: 384 }, 384, []],
      ["a network printer's drawer", 'openDrawer', { printer: info.net }, 576, []],
      ["the default printer's drawer", 'openDrawer', undefined, 576, []],
    ];
    for (const [what, call, params, widthDots, notes] of cases) {
      const preview = await c.preview(call, params);
      const png = await drawn(preview, what);
      assert.equal(preview.widthDots, widthDots, what);
      assert.deepEqual(preview.notes, notes, what);
      assert.ok(png.height > 0 && png.dark > 0, `${what}: something is drawn`);
    }

    assert.deepEqual(await Promise.all(printers.map((p) => control.received(p).then((b) => b.length))), before, 'no printer got a byte');
    assert.deepEqual((await c.queue.list()).map((j) => j.id), queued, 'nothing was queued');
    // A job printed now is the first thing its printer gets: no preview went
    // ahead of it, nor an event of one.
    const bytes = Buffer.from('\x1b@after the previews\n', 'latin1');
    const job = await c.print({ printer: info.net, data: new Uint8Array(bytes) });
    const got = await waitFor(async () => {
      const all = (await control.received('net')).subarray(before[1]);
      return all.length >= bytes.length && all;
    }, 'the job after the previews');
    assert.deepEqual(got, bytes);
    assert.deepEqual(jobs.map((e) => e.id).filter((id) => id !== job.id), [], 'no job event for a preview');
  });

  test('a preview is drawn from the job the print would send: two copies ink twice the dots of one, a longer text more', async () => {
    const c = await client();
    const ticket = (copies, text) => receipt({ printer: info.net, copies }).text(text, { size: 2 }).feed(1);
    const shown = {};
    for (const [name, r] of [['one', ticket(1, 'Hola')], ['two', ticket(2, 'Hola')], ['longer', ticket(1, 'Hola, mundo')]]) {
      shown[name] = await drawn(await r.preview(c), name);
    }
    assert.equal(shown.two.dark, 2 * shown.one.dark, 'two copies');
    assert.ok(shown.two.height > shown.one.height, 'two copies, one under the other');
    assert.ok(shown.longer.dark > shown.one.dark, 'a longer text');
    assert.equal(shown.longer.height, shown.one.height, 'on one line still');
  });

  test("a preview's errors are those of its print request, and a call that is none is the agent's text", async () => {
    const c = await client();
    const start = (await control.received('net')).length;
    const notPicture = new TextEncoder().encode('GIF? no');
    const cases = [
      // [what, call, params, the print request it stands for, or the agent's text]
      ['a call that is none of the four', 'queue.list', {}, null,
        'preview: call desconocido: "queue.list" (se admiten ticket, print, html y openDrawer)'],
      ['a raw piece that does not decode', 'print', { printer: info.net, data: [{ format: 'hex', data: 'zz' }] },
        (p) => c.print(p), AgentError],
      ['a USB id the agent cannot read', 'ticket', receipt({ printer: { usb: '04b8' } }).text('x'), (r) => c.ticket(r), AgentError],
      ['a serial port at a baud rate it does not set', 'openDrawer', { printer: { serial: info.serial, baud: 12345 } },
        (p) => c.openDrawer(p.printer), AgentError],
      ['markup that is not text', 'html', { printer: info.net, html: 42 }, (p) => c.html(p), AgentError],
      ['1001 copies', 'print', { printer: info.net, data: 'x', copies: 1001 }, (p) => c.print(p), LimitError],
      ['a picture that is none', 'ticket', receipt({ printer: info.net }).image(notPicture), (r) => c.ticket(r), PictureError],
    ];
    for (const [what, call, params, printing, expected] of cases) {
      let printed = null;
      if (printing) {
        try {
          await printing(params);
          assert.fail(`${what}: the print request itself was taken`);
        } catch (e) {
          assert.ok(e instanceof expected, `${what}: ${e}`);
          printed = e.message;
        }
      }
      await assert.rejects(c.preview(call, params), (e) => {
        assert.equal(e.message, printed ?? expected, what);
        if (e instanceof AgentError) assert.equal(e.method, 'preview', what);
        else assert.ok(printing && e instanceof expected, `${what}: ${e}`);
        return true;
      });
    }
    assert.equal((await control.received('net')).length, start, 'nothing reached the printer');
    assert.equal(c.state, 'open', 'the connection stays');
  });

  test('a preview passes the same gate as a print: a site the user refuses is SiteRefusedError', async () => {
    const origin = 'https://preview-refused.example';
    await control.answers(['no']);
    const c = await client({ origin });
    await assert.rejects(c.preview('openDrawer'), (e) => e instanceof SiteRefusedError && e.message === `sitio no autorizado: ${origin}`);
    await assert.rejects(receipt().text('x').preview(c), SiteRefusedError);
    assert.equal((await control.questions()).filter((q) => q.includes(origin)).length, 1, 'asked once, as for a print');
  });
});

describe('signed authentication', () => {
  const origin = 'https://erp.example';

  function pythonSigner({ nonce }) {
    const out = spawnSync('/usr/bin/python3', ['../../clients/js/examples/sign.py', info.keyFile, info.keyId, origin, nonce], {
      encoding: 'utf8',
    });
    assert.equal(out.status, 0, out.stderr);
    return JSON.parse(out.stdout);
  }

  const signers = {
    node: () => {
      const sign = challengeSigner({ keyFile: info.keyFile, keyId: info.keyId, origin });
      return ({ nonce }) => sign(nonce);
    },
    python: () => pythonSigner,
  };

  for (const [name, makeSigner] of Object.entries(signers)) {
    test(`a challenge signed by the ${name} example authorises the connection without a question`, async () => {
      await control.answers([]);
      const c = await client({ origin, signer: makeSigner() });
      assert.equal(c.access, 'signed');
      assert.deepEqual(await c.queue.list().then(Array.isArray), true);
      assert.ok(!(await control.questions()).some((q) => q.includes(origin)), 'no permission question');
    });
  }

  test('a signer that fails is SignerError, with its error as the cause', async () => {
    const down = new Error('the backend is down');
    await assert.rejects(
      client({ origin, signer: async () => { throw down; } }),
      (e) => e instanceof SignerError && e.code === 'signer' && e.cause === down && /the backend is down/.test(e.message),
    );
    await assert.rejects(client({ origin, signer: () => ({}) }), SignerError);
  });

  test('a signature for another origin is the agent error "firma no válida"', async () => {
    const sign = challengeSigner({ keyFile: info.keyFile, keyId: info.keyId, origin: 'https://other.example' });
    await assert.rejects(
      client({ origin, signer: ({ nonce }) => sign(nonce) }),
      (e) => e instanceof AgentError && e.message === 'firma no válida',
    );
  });
});

describe('losing the agent', () => {
  test('a request in flight is rejected as lost; the client reconnects and resumes its subscriptions', async () => {
    const origin = 'https://slow.example';
    const c = await client({ origin, reconnect: { initialDelay: 100, maxDelay: 400 } });
    await control.answers(['yes']);
    await c.printers.subscribe([info.net]);
    const states = [];
    c.on('state', (s) => states.push(s));

    // Held up by the permission question of another origin on the same agent.
    await control.answers(['sleep:10:yes']);
    const slow = await client({ origin: 'https://question.example', reconnect: false });
    const held = slow.ticket({ printer: info.net, lines: [{ text: 'x' }] });
    // Watched from the start: the connection ends as soon as the agent does.
    const lost = assert.rejects(
      held,
      (e) => e instanceof ConnectionLostError && e.sent && e.mayHavePrinted && /may or may not have printed/.test(e.message),
    );
    await waitFor(async () => (await control.questions()).some((q) => q.includes('question.example')), 'the question');
    await control.stopAgent();
    await lost;
    // Each connection learns of the end from its own socket.
    await waitFor(() => c.state === 'reconnecting', 'the other connection to notice');
    await assert.rejects(c.getVersion(), (e) => e instanceof ConnectionLostError && !e.sent);
    slow.close();

    const status = nextEvent(c, 'printer.status', (e) => e.status.printer === `127.0.0.1:${info.net.port}`);
    await control.startAgent();
    await waitFor(() => c.state === 'open', 'the reconnection');
    assert.deepEqual(states.slice(0, 1), ['reconnecting']);
    assert.equal(states.at(-1), 'open');
    assert.equal((await status).status.state, 'ok', 'the new agent pushes the resumed subscription');
    assert.equal((await c.getVersion()).name, 'Corvane');
  });

  test('a site refused while the client was away ends it on reconnecting, with an error event', async () => {
    const origin = 'https://later-refused.example';
    const c = await client({ origin, reconnect: { initialDelay: 100, maxDelay: 400 } });
    assert.equal(c.access, 'ask');
    // Another page of the same site is refused meanwhile.
    await control.answers(['no']);
    const other = await client({ origin, reconnect: false });
    await assert.rejects(other.queue.list(), SiteRefusedError);
    other.close();

    // The client either ends with an error or resumes as if nothing were refused.
    const outcome = Promise.race([nextEvent(c, 'error'), nextEvent(c, 'reconnect').then(() => 'resumed')]);
    await control.stopAgent();
    await control.startAgent();
    const e = await outcome;
    assert.ok(e instanceof SiteRefusedError && e.method === 'access.state', String(e));
    assert.deepEqual([c.state, c.access], ['refused', 'refused']);
    await assert.rejects(c.getVersion(), (err) => err instanceof ConnectionLostError && !err.sent);
  });
});
