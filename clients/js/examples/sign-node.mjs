// Signs Corvane challenges in a Node.js backend with the private key made by
// `corvane --genkey` (corvane-ID.private.pem), using only node:crypto.
//
//   import { challengeSigner } from './sign-node.mjs';
//   const sign = challengeSigner({ keyFile: 'corvane-1a2b3c4d.private.pem',
//                                  keyId: '1a2b3c4d', origin: 'https://shop.example' });
//   app.post('/corvane/sign', requireLoggedInUser, (req, res) => res.json(sign(req.body.nonce)));
//
// The origin is the backend's own setting, never taken from the request: a
// signature lets whoever holds it print from that origin, so sign only for
// your own site and only for your own signed-in users.
//
// Command line (for trying it out): node sign-node.mjs KEY.pem KEYID ORIGIN NONCE
import { createPrivateKey, sign } from 'node:crypto';
import { readFileSync } from 'node:fs';
import { fileURLToPath } from 'node:url';

const noncePattern = /^[0-9a-f]{32}$/;

export function challengeSigner({ keyFile, keyId, origin }) {
  const key = createPrivateKey(readFileSync(keyFile));
  return (nonce) => {
    if (!noncePattern.test(String(nonce))) throw new Error('not a Corvane challenge');
    // Pure Ed25519 (no pre-hash): the algorithm argument is null.
    const signature = sign(null, Buffer.from(`${nonce}|${origin}`, 'utf8'), key);
    return { keyId, signature: signature.toString('base64') };
  };
}

if (process.argv[1] === fileURLToPath(import.meta.url)) {
  const [keyFile, keyId, origin, nonce] = process.argv.slice(2);
  if (!nonce) {
    console.error('usage: node sign-node.mjs KEY.pem KEYID ORIGIN NONCE');
    process.exit(2);
  }
  console.log(JSON.stringify(challengeSigner({ keyFile, keyId, origin })(nonce)));
}
