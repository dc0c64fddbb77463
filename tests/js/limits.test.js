// The client repeats the agent: each value in clients/js/limits.js against
// what the agent's own code says (agent_limits.cpp, built as
// corvane_agent_limits and named by CORVANE_AGENT_LIMITS), and targetKey
// (clients/js/target.js) against the agent's printer keys (agent_keys.cpp,
// named by CORVANE_AGENT_KEYS).
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { test } from 'node:test';

import { limits } from '../../clients/js/limits.js';
import { targetKey } from '../../clients/js/target.js';

function agentProgram(variable, input) {
  const program = process.env[variable];
  assert.ok(program, `${variable} names the agent's program`);
  return JSON.parse(execFileSync(program, { encoding: 'utf8', input, maxBuffer: 64 << 20 }));
}

const agent = agentProgram('CORVANE_AGENT_LIMITS');

test('the client repeats every limit the agent reports, and no other', () => {
  assert.deepEqual(Object.keys(limits).sort(), Object.keys(agent).sort());
});

for (const [name, value] of Object.entries(limits)) {
  test(`limits.${name} is the agent's`, () => {
    assert.ok(Number.isInteger(agent[name]) && agent[name] > 0, `the agent reports no ${name}`);
    assert.equal(value, agent[name], `clients/js/limits.js has ${name}: ${value}, the agent ${agent[name]}`);
  });
}

/** Every code point but the surrogates, in one string. */
function everyCodePoint() {
  const parts = [];
  for (let c = 0; c <= 0x10ffff; c++) if (c < 0xd800 || c > 0xdfff) parts.push(String.fromCodePoint(c));
  return parts.join('');
}

test('targetKey is the agent\'s key for every kind of target and every character of a name', () => {
  const targets = [
    'Caja',
    'EPSON TM-T20III',
    '',
    null,
    {},
    { name: 'COCINA' },
    { name: 'Caja', host: '' },
    { host: '192.168.1.50' },
    { host: '192.168.1.50', port: 0 },
    { host: 'Printer.LOCAL', port: 9101 },
    { host: '::1', port: 9100 },
    // Where String#toLowerCase and the agent part: İ (two characters in
    // full lower-casing), a final Σ, and letters given a lower case after
    // the agent's Unicode version.
    'İSTANBUL ΟΔΟΣ',
    '\u{A7CB}\u{10D50}',
    everyCodePoint(),
  ];
  const expected = agentProgram('CORVANE_AGENT_KEYS', JSON.stringify(targets));
  const got = targets.map(targetKey);
  assert.equal(got.length, expected.length);
  for (let i = 0; i < got.length; i++) {
    if (got[i] === expected[i]) continue;
    // The first character where they part, rather than two strings of a million.
    const [a, b] = [[...got[i]], [...expected[i]]];
    const found = a.findIndex((ch, j) => ch !== b[j]);
    const at = found === -1 ? a.length : found;
    const hex = (ch) => (ch === undefined ? 'nothing' : `U+${ch.codePointAt(0).toString(16).toUpperCase()}`);
    assert.fail(`target ${i}: character ${at} of the key is ${hex(a[at])} in the client, ${hex(b[at])} in the agent`);
  }
});
