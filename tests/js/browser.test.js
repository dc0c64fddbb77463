// The demo page in Debian's Chromium against the real agent: the permission
// question answered both ways, signed authentication, events, network
// printers whatever the spooler says, serial and USB printers, previews, and
// Local Network Access from a public https page, granted and denied.
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, describe, test } from 'node:test';
import { chromium } from 'playwright-core';

import { control, waitFor } from './lib/control.js';
import { decodeGreyPng } from './lib/png.js';
import { makeCertificate, startSite } from './lib/site.js';

let info;
let browser;
const sites = [];

// Hosts of 127.0.0.0/8 other than 127.0.0.1: the agent treats them as any
// web site (it asks its user), and Chromium as this machine unless told. The
// shop's site is reached by name, as a public address.
const shop = { name: 'shop.test', address: '127.0.0.3' };

async function site(host, options = {}) {
  const s = await startSite({ host, signing: { keyFile: info.keyFile, keyId: info.keyId }, ...options });
  sites.push(s);
  return s;
}

async function openDemo(origin, { grant = false, query = '', route } = {}) {
  const context = await browser.newContext({ ignoreHTTPSErrors: true });
  // Waits end when the page gets there; the suite's own time limit bounds them.
  context.setDefaultTimeout(180000);
  if (grant) await context.grantPermissions(['local-network-access'], { origin });
  const page = await context.newPage();
  if (route) await route(page);
  const errors = [];
  page.on('pageerror', (e) => errors.push(e.message));
  await page.goto(`${origin}/demo/${query}`);
  page.errors = errors;
  return page;
}

async function screenshot(page, name) {
  await page.screenshot({ path: join(info.artifacts, name), fullPage: true });
}

async function printedBytes(printer, from) {
  return (await control.received(printer)).subarray(from);
}

/** Clicks a print button and waits until the page shows the job printed. */
async function printFromPage(page, button) {
  await page.click(`#${button}`);
  await page.waitForFunction(
    (id) => document.getElementById('last-job').textContent.startsWith(`${id}: job`),
    button,
  );
  return page.locator('#last-job').getAttribute('data-state');
}

before(async () => {
  info = await control.info();
  const https = await site(shop.address, { name: shop.name, tls: makeCertificate(shop.name) });
  sites.https = https;
  browser = await chromium.launch({
    executablePath: '/usr/bin/chromium',
    args: [
      '--no-sandbox',
      '--disable-gpu',
      '--disable-quic',
      '--no-first-run',
      '--disable-background-networking',
      '--disable-component-update',
      '--disable-sync',
      `--host-resolver-rules=MAP ${shop.name} ${shop.address}`,
      `--ip-address-space-overrides=${shop.address}:${https.port}=public`,
    ],
  });
});

after(async () => {
  if (browser) await browser.close();
  for (const s of sites) await s.close();
});

describe('the demo page from a web site', () => {
  test('the user answers Yes: it prints raw bytes and a ticket, and shows live events', async () => {
    const s = await site('127.0.0.2');
    await control.answers(['yes']);
    const page = await openDemo(s.origin);
    await page.waitForSelector('#printers li[data-printer="Caja"][data-key="win:caja"] .badge.ok');
    assert.deepEqual(
      (await control.questions()).filter((q) => q.includes(s.origin)).length,
      1,
      'asked once for the site',
    );
    // Connected as a site to be asked; allowed by the answer to its first request.
    await page.waitForFunction(() => /this site: ask/.test(document.getElementById('log').textContent));
    await page.waitForSelector('#access[data-access="allowed"]');

    const start = (await control.received('till')).length;
    assert.equal(await printFromPage(page, 'print-raw'), 'printed');
    const raw = Buffer.from('\x1b@Corvane: raw bytes\n\n', 'latin1');
    assert.deepEqual(await waitFor(async () => {
      const got = await printedBytes('till', start);
      return got.length >= raw.length && got;
    }, 'the raw bytes'), raw);

    assert.equal(await printFromPage(page, 'print-ticket'), 'printed');
    const ticket = await waitFor(async () => {
      const got = await printedBytes('till', start + raw.length);
      return got.includes(Buffer.from('0001234567')) && got;
    }, 'the ticket');
    assert.ok(ticket.includes(Buffer.from('CAF\x90 DEL PUERTO', 'latin1')), 'the title in code page 858');
    assert.ok(ticket.includes(Buffer.from([0x1d, 0x76, 0x30])), 'the canvas picture as a raster image');

    // The other buttons: a picture and the drawer pulse, each a job that
    // prints. (The HTML receipt is left out: the agent's own browser must
    // render it within a fixed deadline, which a loaded machine may miss.)
    for (const button of ['print-picture', 'open-drawer']) {
      assert.equal(await printFromPage(page, button), 'printed', button);
    }
    await waitFor(async () => (await control.received('till')).includes(Buffer.from([0x1b, 0x70, 0x00, 0x19, 0xfa])), 'the drawer pulse');

    // Job events reach the page's log, and the queue table follows.
    await page.waitForFunction(() => /job [0-9a-f]{12}: printed/.test(document.getElementById('log').textContent));
    await page.waitForSelector('#queue tr[data-job] .badge.printed');
    await page.waitForFunction(() => /printer Caja: ok/.test(document.getElementById('log').textContent));
    assert.deepEqual(page.errors, []);
    await screenshot(page, 'demo-connected.png');
  });

  test('the user answers No: the page shows "site refused", and says so on connecting again without asking', async () => {
    const s = await site('127.0.0.4');
    await control.answers(['no']);
    const page = await openDemo(s.origin);
    await page.waitForSelector('#problem[data-kind="site-refused"]');
    assert.match(await page.textContent('#error-message'), new RegExp(`^sitio no autorizado: ${s.origin}$`));
    assert.equal(await page.textContent('#state'), 'open', 'the connection stays');
    await page.waitForSelector('#access[data-access="refused"]');

    const asked = (await control.questions()).length;
    const again = await openDemo(s.origin);
    await again.waitForSelector('#problem[data-kind="site-refused"]');
    assert.match(await again.textContent('#error-message'), /refused this site/);
    assert.equal(await again.textContent('#state'), 'refused');
    assert.equal(await again.getAttribute('#access', 'data-access'), 'refused');
    assert.equal((await control.questions()).length, asked, 'nobody asked');
    assert.deepEqual(again.errors, []);
  });

  test('a spooler list that fails leaves network printers: one is added and prints, and the port found is shown', async () => {
    const s = await site(info.allowedHost);
    // The agent's answer to printers.find replaced by a spooler's failure.
    const route = (page) =>
      page.routeWebSocket(/^ws:\/\/127\.0\.0\.1:\d+\/$/, (ws) => {
        const agent = ws.connectToServer();
        ws.onMessage((text) => {
          const msg = JSON.parse(text);
          if (msg.call === 'printers.find') ws.send(JSON.stringify({ id: msg.id, error: 'CUPS: no responde' }));
          else agent.send(text);
        });
      });
    const page = await openDemo(s.origin, { route });
    await page.waitForSelector('#printers .note');
    assert.match(await page.textContent('#printers .note'), /could not be listed: CUPS: no responde$/);
    assert.equal(await page.textContent('#port'), `${info.port} (found among 8765–8769)`);
    assert.equal(await page.getAttribute('#access', 'data-access'), 'allowed');

    const net = `127.0.0.1:${info.net.port}`;
    await page.fill('#net-printer', net);
    await page.click('#add-net');
    await page.waitForSelector(`#printers li[data-printer="${net}"][data-key="net:${net}"] .badge.ok`);
    await page.selectOption('#printer', { label: net });
    const start = (await control.received('net')).length;
    assert.equal(await printFromPage(page, 'print-raw'), 'printed');
    const raw = Buffer.from('\x1b@Corvane: raw bytes\n\n', 'latin1');
    assert.deepEqual(await waitFor(async () => {
      const got = await printedBytes('net', start);
      return got.length >= raw.length && got;
    }, 'the raw bytes at the network printer'), raw);
    assert.deepEqual(page.errors, []);
    await screenshot(page, 'demo-network-printer.png');
  });

  test('a serial port printers.find lists is shown by its name and prints; one given its line, and a USB id, are keyed as the agent keys them', async () => {
    const s = await site(info.allowedHost);
    // The agent's own list, and a USB serial adapter as printers.find lists
    // one, its port being the harness's serial printer.
    const adapter = { name: 'FTDI FT232R USB UART (prueba)', serial: info.serial };
    const route = (page) =>
      page.routeWebSocket(/^ws:\/\/127\.0\.0\.1:\d+\/$/, (ws) => {
        const agent = ws.connectToServer();
        const finds = new Set();
        ws.onMessage((text) => {
          const msg = JSON.parse(text);
          if (msg.call === 'printers.find') finds.add(msg.id);
          agent.send(text);
        });
        agent.onMessage((text) => {
          const msg = JSON.parse(text);
          if (!finds.has(msg.id) || !Array.isArray(msg.result)) return ws.send(text);
          return ws.send(JSON.stringify({ ...msg, result: [...msg.result, adapter] }));
        });
      });
    const page = await openDemo(s.origin, { route });
    const port = `#printers li[data-key="serial:${info.serial}"]`;
    await page.waitForSelector(`${port}[data-printer="${adapter.name}"] .badge.ok`);
    assert.deepEqual(
      await page.$$eval('#serial-ports option', (options) => options.map((o) => [o.value, o.label])).then((l) => l.at(-1)),
      [info.serial, adapter.name],
    );

    // Chosen as listed: the agent's line, 9600 baud and RTS/CTS.
    const raw = Buffer.from('\x1b@Corvane: raw bytes\n\n', 'latin1');
    const printsAtThePort = async (line) => {
      const start = (await control.received('serial')).length;
      assert.equal(await printFromPage(page, 'print-raw'), 'printed');
      await waitFor(async () => (await printedBytes('serial', start)).includes(raw), 'the raw bytes at the serial port');
      assert.deepEqual(await control.serialLine(), line);
    };
    await page.selectOption('#printer', { label: adapter.name });
    await printsAtThePort({ baud: 9600, flow: 'rtscts' });

    // The same port given its line stands for the one listed, and is chosen.
    await page.fill('#serial-port', info.serial);
    await page.selectOption('#serial-baud', '57600');
    await page.selectOption('#serial-flow', 'none');
    await page.click('#add-serial');
    const given = `${adapter.name}, 57600 baud, no flow control`;
    await page.waitForSelector(`${port}[data-printer="${given}"] .badge.ok`);
    assert.equal(await page.locator(port).count(), 1, 'one entry for the port');
    assert.equal(await page.$eval('#printer', (select) => select.selectedOptions[0].textContent), given);
    await printsAtThePort({ baud: 57600, flow: 'none' });

    // Keys as the agent gives them, or no status would reach their entries.
    const missing = [
      ['#serial-port', 'COM9', '#add-serial', 'serial:com9', 'puerto serie no encontrado: COM9'],
      ['#usb-printer', '04B8:0E15:Prueba1', '#add-usb', 'usb:04b8:0e15:Prueba1', 'impresora USB no encontrada: 04b8:0e15:Prueba1'],
    ];
    for (const [field, value, button, key, detail] of missing) {
      await page.fill(field, value);
      await page.click(button);
      await page.waitForSelector(`#printers li[data-key="${key}"] .badge.not_found`);
      assert.equal(await page.textContent(`#printers li[data-key="${key}"] .detail`), detail);
    }

    // An id the agent cannot read is not added, and the agent says why.
    const chosen = () => page.$eval('#printer', (select) => select.selectedOptions[0].textContent);
    const [entries, was] = [await page.locator('#printers li[data-key]').count(), await chosen()];
    assert.equal(was, 'USB 04B8:0E15:Prueba1', 'the printer added last is chosen');
    await page.fill('#usb-printer', 'epson');
    await page.click('#add-usb');
    await page.waitForSelector('#problem[data-kind="agent-error"]');
    assert.match(await page.textContent('#error-message'), /^impresora USB no válida: epson \(se espera fabricante:producto/);
    await page.waitForSelector(`${port} .badge.ok`);
    assert.equal(await page.locator('#printers li[data-key]').count(), entries);
    assert.equal(await chosen(), was);
    assert.deepEqual(page.errors, []);
    await screenshot(page, 'demo-wired-printers.png');
  });

  test('signed authentication through the backend: no question, and it prints', async () => {
    const s = await site('127.0.0.5');
    await control.answers([]);
    const page = await openDemo(s.origin, { query: '?sign=/corvane/sign' });
    await page.waitForSelector('#auth-result[data-state="ok"]');
    await page.waitForSelector('#printers li[data-printer="Caja"]');
    assert.equal(await printFromPage(page, 'print-raw'), 'printed');
    assert.ok(!(await control.questions()).some((q) => q.includes(s.origin)), 'no permission question');
    assert.match(await page.textContent('#nonce'), /^[0-9a-f]{32}$/);
  });
});

describe('previews', () => {
  test("a receipt's preview is a Blob an <img> shows at the size the agent drew", async () => {
    const s = await site(info.allowedHost);
    const page = await openDemo(s.origin);
    const start = (await control.received('till')).length;
    const shown = await page.evaluate(async () => {
      const { connect, receipt } = await import('/js/corvane.js');
      const corvane = await connect({ reconnect: false });
      const canvas = new OffscreenCanvas(200, 80);
      const g = canvas.getContext('2d');
      g.fillRect(20, 10, 160, 60);
      const receipts = {
        text: receipt({ cut: true }).text('Hola', { size: 2 }),
        narrow: receipt({ widthDots: 384 }).text('Hola', { size: 2 }).image(canvas),
        copies: receipt({ cut: true, copies: 2 }).text('Hola', { size: 2 }),
      };
      const out = {};
      for (const [name, r] of Object.entries(receipts)) {
        const preview = await r.preview(corvane);
        const img = new Image();
        img.src = URL.createObjectURL(preview.blob);
        await img.decode();
        // The dots it shows black, read back through a canvas.
        const paper = new OffscreenCanvas(img.naturalWidth, img.naturalHeight).getContext('2d');
        paper.drawImage(img, 0, 0);
        const { data } = paper.getImageData(0, 0, img.naturalWidth, img.naturalHeight);
        let dark = 0;
        for (let i = 0; i < data.length; i += 4) dark += data[i] < 128 ? 1 : 0;
        out[name] = {
          type: preview.blob.type,
          answer: [preview.width, preview.height, preview.widthDots],
          img: [img.naturalWidth, img.naturalHeight],
          dark,
        };
      }
      corvane.close();
      return out;
    });
    const widths = { text: 576, narrow: 384, copies: 576 };
    for (const [name, { type, answer, img, dark }] of Object.entries(shown)) {
      assert.equal(type, 'image/png', name);
      assert.deepEqual(img, answer.slice(0, 2), `${name}: the <img> is the size of the answer`);
      assert.equal(answer[2], widths[name], name);
      assert.ok(dark > 0, `${name}: the <img> shows ink`);
    }
    assert.ok(shown.narrow.dark > shown.text.dark, 'the picture is drawn');
    assert.ok(shown.copies.dark >= 2 * shown.text.dark, 'two copies, each with its cut');
    assert.equal((await control.received('till')).length, start, 'nothing printed');
    assert.deepEqual(page.errors, []);
  });

  test("the demo's previews follow the editors, show the latest answer and the notes, and save as a PNG", async () => {
    const s = await site(info.allowedHost);
    // The page's socket through a relay that counts the ticket's previews
    // and, when asked, holds one answer back until the next has gone.
    const relay = { asked: 0, hold: false, held: null, heights: [] };
    const route = (page) =>
      page.routeWebSocket(/^ws:\/\/127\.0\.0\.1:\d+\/$/, (ws) => {
        const agent = ws.connectToServer();
        const tickets = new Set();
        ws.onMessage((text) => {
          const msg = JSON.parse(text);
          if (msg.call === 'preview' && msg.params.call === 'ticket') {
            tickets.add(msg.id);
            relay.asked++;
          }
          agent.send(text);
        });
        agent.onMessage((text) => {
          const msg = JSON.parse(text);
          if (!tickets.has(msg.id)) return ws.send(text);
          if (relay.hold && !relay.held) {
            relay.held = text;
            return undefined;
          }
          relay.heights.push(msg.result.height);
          ws.send(text);
          if (relay.held) {
            const late = relay.held;
            relay.held = null;
            relay.hold = false;
            ws.send(late);
          }
          return undefined;
        });
      });
    const start = (await control.received('till')).length;
    const page = await openDemo(s.origin, { route });
    const figures = ['ticket', 'picture', 'raw', 'drawer'];
    for (const name of figures) await page.waitForSelector(`#preview-${name}[data-state="shown"] img[src^="blob:"]`);
    const shownSize = (name) =>
      page.$eval(`#preview-${name} img`, async (img) => {
        await img.decode();
        return { natural: [img.naturalWidth, img.naturalHeight], answer: [Number(img.dataset.width), Number(img.dataset.height)],
          src: img.src, caption: img.nextElementSibling.textContent };
      });
    for (const name of figures) {
      const { natural, answer, caption } = await shownSize(name);
      assert.deepEqual(natural, answer, name);
      assert.ok(caption.startsWith(`${answer[0]} × ${answer[1]} dots`), `${name}: ${caption}`);
    }
    const first = await shownSize('ticket');

    // Typing asks once it stops, not at every key.
    const asked = relay.asked;
    const words = ' y vuelva pronto';
    await page.press('#ticket-footer', 'End');
    await page.type('#ticket-footer', words, { delay: 20 });
    await waitFor(() => relay.asked > asked, 'the preview of the text typed');
    await page.waitForSelector('#preview-ticket[data-state="shown"]');
    assert.ok(relay.asked - asked < words.length, `${relay.asked - asked} previews for ${words.length} keys`);

    // More items make a longer ticket; an answer that comes after a later
    // one's is dropped.
    const items = (n) => Array.from({ length: n }, (_, i) => `${i + 1}x Croissant = 1,${i}0 €`).join('\n');
    relay.hold = true;
    await page.fill('#ticket-items', items(8));
    await waitFor(() => relay.held, 'the answer held back');
    await page.fill('#ticket-items', items(5));
    await waitFor(() => !relay.hold, 'both answers');
    const latest = relay.heights.at(-1);
    // A raw preview drawn after both answers came: the page has read them.
    await page.fill('#raw-text', '\x1b~A hola\n');
    await page.waitForSelector('#preview-raw .notes li');
    assert.deepEqual(await page.$$eval('#preview-raw .notes li', (li) => li.map((l) => l.textContent)), ['comando desconocido: 1B 7E']);
    const now = await shownSize('ticket');
    assert.equal(now.answer[1], latest, 'the latest answer is shown');
    assert.ok(latest > first.answer[1], 'five items are longer than three');
    assert.notEqual(now.src, first.src);
    assert.deepEqual(now.natural, now.answer);

    // Saved as the PNG shown.
    const [download] = await Promise.all([page.waitForEvent('download'), page.click('#preview-ticket a.save')]);
    assert.equal(download.suggestedFilename(), 'corvane-ticket-preview.png');
    const saved = decodeGreyPng(readFileSync(await download.path()));
    assert.deepEqual([saved.width, saved.height], now.answer);
    assert.ok(saved.dark > 0);

    assert.equal((await control.received('till')).length, start, 'no preview printed');
    assert.deepEqual(page.errors, []);
    await screenshot(page, 'demo-previews.png');
  });
});

describe('Local Network Access from a public https page', () => {
  test('permission granted: the page connects and prints', async () => {
    const { origin } = sites.https;
    await control.answers(['yes']);
    const page = await openDemo(origin, { grant: true });
    assert.equal(await page.textContent('#permission'), 'granted');
    await page.waitForSelector('#printers li[data-printer="Caja"][data-key="win:caja"] .badge.ok');
    assert.equal(await printFromPage(page, 'print-raw'), 'printed');

    // With the permission, no agent on the ports is told apart from a block.
    const kind = await page.evaluate(async () => {
      const { connect } = await import('/js/corvane.js');
      return connect({ ports: [8769], reconnect: false }).then(
        () => 'connected',
        (e) => e.code,
      );
    });
    assert.equal(kind, 'agent-not-running');
  });

  test('before any answer, the page neither connects nor asks on load', async () => {
    const { origin } = sites.https;
    const context = await browser.newContext({ ignoreHTTPSErrors: true });
    context.setDefaultTimeout(180000);
    const page = await context.newPage();
    // A page that would connect as it loads, outside any user action.
    await page.addInitScript(() => {
      window.onLoadAttempt = import('/js/corvane.js').then(({ connect }) =>
        connect({ reconnect: false }).then(
          () => 'connected',
          (e) => e.reason,
        ),
      );
    });
    await page.goto(`${origin}/demo/`);
    assert.equal(await page.evaluate(() => window.onLoadAttempt), 'needs-user-gesture');
    await page.waitForFunction(() => /click "Connect to Corvane"/.test(document.getElementById('log').textContent));
    assert.equal(await page.textContent('#permission'), 'prompt', 'the browser was not asked');
    assert.equal(await page.textContent('#state'), 'not connected');
  });

  test('permission denied: "blocked by the browser", and the socket never opens', async () => {
    const { origin } = sites.https;
    const page = await openDemo(origin);
    // Headless Chromium answers the question it would show with a denial.
    await page.click('#connect');
    await page.waitForSelector('#problem[data-kind="blocked-by-browser"]');
    assert.equal(await page.textContent('#permission'), 'denied');
    assert.match(await page.textContent('#error-message'), /^Blocked by the browser/);
    const opened = await page.evaluate(
      (port) =>
        new Promise((resolve) => {
          const ws = new WebSocket(`ws://127.0.0.1:${port}/`);
          ws.onopen = () => resolve(true);
          ws.onerror = () => resolve(false);
        }),
      info.port,
    );
    assert.equal(opened, false);
    await screenshot(page, 'demo-blocked.png');
  });
});
