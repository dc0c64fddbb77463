// The web site of the browser tests: serves the clients folder (the demo page
// and the client module), or another folder, over http or https on an
// address of the test's choosing, and signs challenges at /corvane/sign for
// its own origin with the key pair the harness made, through the Node backend
// example.
import { execFileSync } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { createServer as createHttp } from 'node:http';
import { createServer as createHttps } from 'node:https';
import { tmpdir } from 'node:os';
import { extname, join, normalize, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';

import { challengeSigner } from '../../../clients/js/examples/sign-node.mjs';

const clientsDir = resolve(fileURLToPath(new URL('../../../clients', import.meta.url)));
const types = {
  '.html': 'text/html',
  '.js': 'text/javascript',
  '.mjs': 'text/javascript',
  '.css': 'text/css',
  '.png': 'image/png',
};

/** A certificate for one host name, made now and valid for a day. */
export function makeCertificate(name) {
  const dir = mkdtempSync(join(tmpdir(), 'corvane-cert-'));
  try {
    execFileSync('openssl', [
      'req', '-x509', '-newkey', 'ec', '-pkeyopt', 'ec_paramgen_curve:P-256', '-nodes',
      '-keyout', join(dir, 'key.pem'), '-out', join(dir, 'cert.pem'), '-days', '1',
      '-subj', `/CN=${name}`, '-addext', `subjectAltName=DNS:${name}`,
    ], { stdio: 'ignore' });
    return { key: readFileSync(join(dir, 'key.pem')), cert: readFileSync(join(dir, 'cert.pem')) };
  } finally {
    rmSync(dir, { recursive: true, force: true });
  }
}

function serveFile(root, req, res) {
  const path = normalize(decodeURIComponent(new URL(req.url, 'http://x').pathname));
  const file = join(root, path.endsWith('/') ? path + 'index.html' : path);
  if (!file.startsWith(root + '/')) {
    res.writeHead(403).end();
    return;
  }
  try {
    const body = readFileSync(file);
    res.writeHead(200, { 'Content-Type': types[extname(file)] || 'application/octet-stream' }).end(body);
  } catch {
    res.writeHead(404).end();
  }
}

/**
 * Starts the site on host (an address of 127.0.0.0/8) and a free port; name
 * is the host name in its origin when the browser maps one to the address;
 * root is the folder served (the clients folder by default).
 * signing: {keyFile, keyId}. Returns {origin, port, close}.
 */
export async function startSite({ host, name = host, tls, signing, root = clientsDir }) {
  let sign = null;
  const handler = (req, res) => {
    if (req.method === 'POST' && req.url === '/corvane/sign') {
      let body = '';
      req.on('data', (d) => (body += d));
      req.on('end', () => {
        try {
          res.writeHead(200, { 'Content-Type': 'application/json' }).end(JSON.stringify(sign(JSON.parse(body).nonce)));
        } catch (e) {
          res.writeHead(400).end(String(e.message));
        }
      });
      return;
    }
    serveFile(resolve(root), req, res);
  };
  const server = tls ? createHttps(tls, handler) : createHttp(handler);
  await new Promise((done) => server.listen(0, host, done));
  const port = server.address().port;
  const origin = `${tls ? 'https' : 'http'}://${name}:${port}`;
  sign = challengeSigner({ ...signing, origin });
  return {
    origin,
    port,
    close: () =>
      new Promise((done) => {
        server.close(done);
        server.closeAllConnections();
      }),
  };
}
