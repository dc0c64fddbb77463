// The client repeats the agent: each value in clients/js/limits.js against
// what the agent's own code says (agent_limits.cpp, built as
// corvane_agent_limits and named by CORVANE_AGENT_LIMITS), and targetKey
// (clients/js/target.js) against the agent's printer keys (agent_keys.cpp,
// named by CORVANE_AGENT_KEYS), as serialBauds and the declarations'
// SerialBaud against the baud rates the agent takes.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { readFileSync } from 'node:fs';
import { test } from 'node:test';

import { limits } from '../../clients/js/limits.js';
import { serialBauds, targetKey } from '../../clients/js/target.js';

function agentProgram(variable, input, args = []) {
  const program = process.env[variable];
  assert.ok(program, `${variable} names the agent's program`);
  return JSON.parse(execFileSync(program, args, { encoding: 'utf8', input, maxBuffer: 64 << 20 }));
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
    // Serial ports: a Windows name is one port whatever its case, and with
    // \\.\ or without; a path is as the file system spells it; the line and
    // the label are no part of it.
    { serial: 'COM3' },
    { serial: 'com3', baud: 115200, flow: 'none' },
    { serial: 'COM10', name: 'Cocina', baud: 230400, flow: 'xonxoff' },
    { serial: '\\\\.\\COM12' },
    { serial: '\\\\.\\' },
    { serial: '\\\\?\\COM12' },
    { serial: '\\\\.\\\\\\.\\COM12' },
    { serial: 'COMİΣ' },
    { serial: '/dev/ttyUSB0' },
    { serial: '/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A9ABCDEF-if00-port0', flow: 'rtscts' },
    { name: 'FTDI FT232R (/dev/ttyUSB0)', serial: '/dev/ttyUSB0' },
    { serial: 'COM5', host: '' },
    // USB printers: vendor and product lower-cased, the serial number kept.
    { usb: '04b8:0202' },
    { usb: '04B8:0E15' },
    { usb: '04B8:0E15:X5a1' },
    { name: 'EPSON TM-T20II', usb: '04b8:0e15:X5A1' },
    { usb: 'ABCD:EF01:' + 'Ñ'.repeat(3) + ':9' },
    // Member names in any case; of two that match, the last; a null or empty
    // member as none.
    { Serial: 'COM4' },
    { SERIAL: 'COM1', serial: 'COM2' },
    { USB: '04B8:0202', Name: 'Barra' },
    { HOST: '10.0.0.5', Port: 9101 },
    { NAME: 'Caja' },
    { serial: '', name: 'Caja' },
    { usb: null, name: 'Barra' },
    { serial: null, host: '10.0.0.6' },
  ];
  const expected = agentProgram('CORVANE_AGENT_KEYS', JSON.stringify(targets));
  const got = targets.map(targetKey);
  assert.equal(got.length, expected.length);
  const shown = (t) => {
    const json = JSON.stringify(t);
    return json.length > 80 ? `${json.slice(0, 80)}…` : json;
  };
  for (let i = 0; i < got.length; i++) {
    assert.notEqual(expected[i], null, `the agent refuses target ${i} (${shown(targets[i])}): it has no key`);
    if (got[i] === expected[i]) continue;
    // The first character where they part, rather than two strings of a million.
    const [a, b] = [[...got[i]], [...expected[i]]];
    const found = a.findIndex((ch, j) => ch !== b[j]);
    const at = found === -1 ? a.length : found;
    const hex = (ch) => (ch === undefined ? 'nothing' : `U+${ch.codePointAt(0).toString(16).toUpperCase()}`);
    assert.fail(
      `target ${i} (${shown(targets[i])}): character ${at} of the key is ${hex(a[at])} in the client, ` +
        `${hex(b[at])} in the agent (client ${shown(got[i])}, agent ${shown(expected[i])})`,
    );
  }
});

test('serialBauds and the declarations\' SerialBaud are the baud rates the agent takes', () => {
  const agentBauds = agentProgram('CORVANE_AGENT_KEYS', '', ['--bauds']);
  assert.ok(agentBauds.length > 0, 'the agent names no baud rate');
  assert.deepEqual([...serialBauds], agentBauds);
  const declarations = readFileSync(new URL('../../clients/js/corvane.d.ts', import.meta.url), 'utf8');
  const union = /^export type SerialBaud =([^;]*);/m.exec(declarations);
  assert.ok(union, 'corvane.d.ts declares SerialBaud');
  assert.deepEqual(union[1].split('|').map((n) => Number(n.trim())), agentBauds);
});
