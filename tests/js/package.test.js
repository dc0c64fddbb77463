// The client as a web developer gets it: `npm pack`, installed from the
// tarball into a fresh project (no registry), the README's examples
// type-checked with tsc against the installed package, CommonJS code loading
// it, and a till page bundled with esbuild and driven in Debian's Chromium
// against the real agent: a site the agent's config.json allows connects and
// prints pictures of every kind, a refused site is told so without anybody
// being asked, and pictures that cannot be read are PictureErrors.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { deflateSync } from 'node:zlib';
import { after, before, describe, test } from 'node:test';
import { build } from 'esbuild';
import { chromium } from 'playwright-core';

import { connect } from '../../clients/js/corvane.js';
import { control, waitFor } from './lib/control.js';
import { startSite } from './lib/site.js';
import { socketFrom } from './lib/socket.js';

const here = dirname(fileURLToPath(import.meta.url));
const clientDir = join(here, '..', '..', 'clients', 'js');
const tsc = join(here, 'node_modules', '.bin', 'tsc');

let info;
let root;
let app;
let browser;
const sites = [];

function run(command, args, cwd) {
  return execFileSync(command, args, {
    cwd,
    encoding: 'utf8',
    // npm's cache of its own: nothing is read from, nor written to, the user's.
    env: { ...process.env, npm_config_cache: join(root, 'npm-cache'), npm_config_update_notifier: 'false' },
  });
}

/** A solid black PNG, 8-bit grey, width × height. */
function blackPng(width, height) {
  const crcTable = Array.from({ length: 256 }, (_, n) => {
    let c = n;
    for (let k = 0; k < 8; k++) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
    return c >>> 0;
  });
  const crc = (bytes) => {
    let c = 0xffffffff;
    for (const b of bytes) c = crcTable[(c ^ b) & 0xff] ^ (c >>> 8);
    return (c ^ 0xffffffff) >>> 0;
  };
  const chunk = (type, data) => {
    const body = Buffer.concat([Buffer.from(type, 'latin1'), data]);
    const out = Buffer.alloc(body.length + 8);
    out.writeUInt32BE(data.length, 0);
    body.copy(out, 4);
    out.writeUInt32BE(crc(body), body.length + 4);
    return out;
  };
  const header = Buffer.alloc(13);
  header.writeUInt32BE(width, 0);
  header.writeUInt32BE(height, 4);
  header[8] = 8; // bit depth; colour type 0 (grey), the rest 0
  const rows = Buffer.alloc((width + 1) * height); // filter byte 0, then black pixels
  return Buffer.concat([
    Buffer.from('89504e470d0a1a0a', 'hex'),
    chunk('IHDR', header),
    chunk('IDAT', deflateSync(rows)),
    chunk('IEND', Buffer.alloc(0)),
  ]);
}

/** The widths in dots of the raster pictures (GS v 0) in bytes, in order. */
function rasterWidths(bytes) {
  const widths = [];
  for (let i = bytes.indexOf(Buffer.from([0x1d, 0x76, 0x30])); i >= 0; i = bytes.indexOf(Buffer.from([0x1d, 0x76, 0x30]), i + 1)) {
    widths.push((bytes[i + 4] | (bytes[i + 5] << 8)) * 8);
  }
  return widths;
}

/** Fenced blocks of a Markdown file whose language is one of langs. */
function codeBlocks(markdown, langs) {
  const blocks = [];
  const fence = /^( *)```(\w*)\n([\s\S]*?)^\1```$/gm;
  for (let m = fence.exec(markdown); m; m = fence.exec(markdown)) {
    if (!langs.includes(m[2])) continue;
    const indent = m[1].length;
    blocks.push({ lang: m[2], code: m[3].replace(new RegExp(`^ {0,${indent}}`, 'gm'), '') });
  }
  return blocks;
}

before(async () => {
  info = await control.info();
  root = mkdtempSync(join(tmpdir(), 'corvane-package-'));
  const [packed] = JSON.parse(run('npm', ['pack', '--json', '--pack-destination', root], clientDir));
  app = join(root, 'shop');
  mkdirSync(app);
  writeFileSync(join(app, 'package.json'), JSON.stringify({ name: 'shop', private: true, type: 'module' }));
  run('npm', ['install', '--offline', '--no-audit', '--no-fund', join(root, packed.filename)], app);
});

after(async () => {
  if (browser) await browser.close();
  for (const s of sites) await s.close();
  if (root) rmSync(root, { recursive: true, force: true });
});

describe('the installed package', () => {
  test("the README's examples compile under strict TypeScript against it", () => {
    const readme = readFileSync(join(app, 'node_modules', 'corvane', 'README.md'), 'utf8');
    const blocks = codeBlocks(readme, ['js', 'ts']);
    assert.ok(blocks.length >= 8, `only ${blocks.length} examples found`);
    const dir = join(app, 'readme');
    mkdirSync(dir);
    // Each example is a module of its own.
    blocks.forEach((b, i) => writeFileSync(join(dir, `example-${i + 1}.ts`), `${b.code}\nexport {};\n`));
    writeFileSync(join(dir, 'tsconfig.json'), JSON.stringify({
      compilerOptions: {
        target: 'ES2022',
        module: 'ESNext',
        moduleResolution: 'bundler',
        lib: ['ES2022', 'DOM'],
        strict: true,
        exactOptionalPropertyTypes: true,
        noEmit: true,
        types: [],
      },
      include: ['*.ts'],
    }));
    try {
      execFileSync(tsc, ['-p', dir], { encoding: 'utf8' });
    } catch (e) {
      assert.fail(`tsc: ${e.stdout}`);
    }
  });

  test('every optional member of the declarations also takes undefined', () => {
    const dts = readFileSync(join(app, 'node_modules', 'corvane', 'corvane.d.ts'), 'utf8');
    const members = dts.split('\n').filter((l) => /^\s+(readonly\s+)?[\w$]+\?:/.test(l));
    assert.ok(members.length > 20, 'optional members found');
    assert.deepEqual(members.filter((l) => !/\bundefined\b/.test(l)), []);
  });

  test('CommonJS code loads it with import(), and with require() where Node loads ES modules so', () => {
    writeFileSync(join(app, 'report.cjs'), `
      async function main() {
        const { targetKey, CorvaneError, SiteRefusedError } = await import('corvane');
        let required;
        try {
          const { targetKey: key } = require('corvane');
          required = key('Caja');
        } catch (e) {
          required = e.code;
        }
        console.log(JSON.stringify({
          key: targetKey({ host: '10.0.0.5' }),
          kinds: new SiteRefusedError('refused', 'access.state') instanceof CorvaneError,
          required,
        }));
      }
      main();
    `);
    const out = JSON.parse(run(process.execPath, ['report.cjs'], app));
    assert.deepEqual(out, {
      key: 'net:10.0.0.5:9100',
      kinds: true,
      required: process.features.require_module ? 'win:caja' : 'ERR_REQUIRE_ESM',
    });
  });

  test("the README's config.json names every key the agent has", () => {
    const readme = readFileSync(join(clientDir, 'README.md'), 'utf8');
    const [example] = codeBlocks(readme, ['json']).map((b) => JSON.parse(b.code));
    // The agent writes a config.json with every key into a data folder that has none.
    const written = JSON.parse(readFileSync(join(info.dataDir, 'config.json'), 'utf8'));
    assert.deepEqual(Object.keys(example).sort(), Object.keys(written).sort());
  });
});

describe('a till page bundled with esbuild, in Chromium', () => {
  let origin;

  before(async () => {
    const site = join(app, 'site');
    mkdirSync(join(site, 'pictures'), { recursive: true });
    writeFileSync(join(site, 'index.html'), readFileSync(join(here, 'shop', 'index.html')));
    writeFileSync(join(app, 'page.js'), readFileSync(join(here, 'shop', 'page.js')));
    writeFileSync(join(site, 'pictures', 'black-88.png'), blackPng(88, 8));
    // A PNG header on bytes that are no picture.
    writeFileSync(join(site, 'pictures', 'broken.png'), Buffer.concat([blackPng(8, 8).subarray(0, 33), Buffer.alloc(64, 0x5a)]));
    const bundled = await build({
      absWorkingDir: app,
      entryPoints: ['page.js'],
      bundle: true,
      format: 'esm',
      target: 'chrome120',
      outfile: join(site, 'dist', 'page.js'),
      logLevel: 'silent',
    });
    assert.deepEqual([bundled.errors, bundled.warnings], [[], []]);

    const s = await startSite({ host: info.allowedHost, root: site, signing: { keyFile: info.keyFile, keyId: info.keyId } });
    sites.push(s);
    origin = s.origin;
    sites.refused = await startSite({ host: '127.0.0.7', root: site, signing: { keyFile: info.keyFile, keyId: info.keyId } });
    sites.push(sites.refused);
    browser = await chromium.launch({
      executablePath: '/usr/bin/chromium',
      args: ['--no-sandbox', '--disable-gpu', '--no-first-run', '--disable-background-networking', '--disable-component-update', '--disable-sync'],
    });
  });

  async function openTill(at) {
    const context = await browser.newContext();
    context.setDefaultTimeout(180000);
    const page = await context.newPage();
    const errors = [];
    page.on('pageerror', (e) => errors.push(e.message));
    await page.goto(`${at}/`);
    await page.waitForFunction(() => window.till);
    page.errors = errors;
    return page;
  }

  test('a site allowed by config.json connects without a question; pictures that cannot be read are PictureErrors, and one of every kind prints', async () => {
    await control.answers([]);
    const page = await openTill(origin);
    assert.deepEqual(await page.evaluate(() => window.till.connect()), { state: 'open', access: 'allowed', port: info.port });

    const cases = [
      ['missing', /^image: \/pictures\/missing\.png answered 404 Not Found$/],
      ['unreachable', /^image: http:\/\/127\.0\.0\.1:9\/logo\.png could not be fetched \(Failed to fetch\)/],
      ['broken', /^image: \/pictures\/broken\.png is a PNG file that cannot be decoded$/],
      ['not-a-picture', /^image: a Blob of 4 bytes \(text\/plain\) is not a PNG, JPEG or GIF file, nor a picture this browser reads$/],
      ['img-404', new RegExp(`^image: the image ${origin.replace(/[.]/g, '\\.')}/pictures/missing\\.png did not load as a picture$`)],
    ];
    const before = (await control.received('net')).length;
    for (const [kind, message] of cases) {
      const e = await page.evaluate(([net, k]) => window.till.brokenPicture(net, k), [info.net, kind]);
      assert.deepEqual([e.name, e.code, e.picture, e.corvane], ['PictureError', 'picture', true, true], kind);
      assert.match(e.message, message, kind);
    }
    assert.equal((await control.received('net')).length, before, 'nothing was sent for them');

    const start = (await control.received('net')).length;
    const job = await page.evaluate((net) => window.till.printPictures(net), info.net);
    assert.deepEqual(job, { state: 'printed', printer: `net:127.0.0.1:${info.net.port}`, key: `net:127.0.0.1:${info.net.port}` });
    // canvas, OffscreenCanvas, Blob, File, <img>, ImageBitmap, URL, WebP Blob.
    const widths = [40, 48, 56, 64, 72, 80, 88, 96];
    const got = await waitFor(async () => {
      const w = rasterWidths((await control.received('net')).subarray(start));
      return w.length >= widths.length && w;
    }, 'the pictures at the printer');
    assert.deepEqual(got, widths);

    assert.deepEqual(page.errors, []);
  });

  test('a site the till refused is told so on connecting, and nobody is asked again', async () => {
    const refused = sites.refused.origin;
    await control.answers(['no']);
    const asker = await connect({ WebSocket: socketFrom(refused), reconnect: false, probeTimeout: 60000 });
    await assert.rejects(asker.queue.list(), (e) => e.code === 'site-refused');
    asker.close();
    const asked = (await control.questions()).length;

    const page = await openTill(refused);
    const { error } = await page.evaluate(() => window.till.connect());
    assert.deepEqual([error.name, error.code, error.refused, error.corvane], ['SiteRefusedError', 'site-refused', true, true]);
    assert.match(error.message, new RegExp(`refused this site \\(${refused.replace(/[.]/g, '\\.')}\\)`));
    assert.equal((await control.questions()).length, asked, 'no question');
  });
});
