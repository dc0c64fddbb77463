// Printer keys: the one name the agent gives a printer in job summaries, job
// events and status records, so a page can match them to the printers it
// asked for.

import { lowerRuns } from './lower_table.js';

function lowerCodePoint(c) {
  if (c < 0x80) return c >= 0x41 && c <= 0x5a ? c + 32 : c;
  // The last run whose first code point is not above c.
  let lo = 0;
  let hi = lowerRuns.length / 4;
  while (lo < hi) {
    const mid = (lo + hi) >> 1;
    if (lowerRuns[mid * 4] <= c) lo = mid + 1;
    else hi = mid;
  }
  if (lo === 0) return c;
  const i = (lo - 1) * 4;
  const [first, last, delta, step] = [lowerRuns[i], lowerRuns[i + 1], lowerRuns[i + 2], lowerRuns[i + 3]];
  if (c > last || (c - first) % step !== 0) return c;
  return c + delta;
}

/**
 * Lower-cases text one code point at a time by Unicode's simple mappings, as
 * the agent does: not String#toLowerCase, whose full and contextual mappings
 * (İ to two characters, a final Σ to ς) and newer Unicode data the agent does
 * not follow.
 */
export function unicodeLower(text) {
  let out = '';
  for (const ch of String(text)) out += String.fromCodePoint(lowerCodePoint(ch.codePointAt(0)));
  return out;
}

/** The baud rates the agent sets a serial port to, slowest first. */
export const serialBauds = Object.freeze([1200, 2400, 4800, 9600, 19200, 38400, 57600, 115200, 230400]);

// The prefix of a Windows device name: \\.\COM12 is COM12.
const windowsDevice = '\\\\.\\';

function asciiLower(text) {
  return text.replace(/[A-Z]/g, (c) => c.toLowerCase());
}

/**
 * A member of a target object as the agent reads it: its name matched
 * whatever the ASCII case, the last match winning.
 */
function member(target, name) {
  let value;
  for (const key of Object.keys(target)) if (asciiLower(key) === name) value = target[key];
  return value;
}

/**
 * A text member; null, left out or of another type is "" (the agent refuses
 * a target with a member of the wrong type, so its key names no printer).
 */
function text(target, name) {
  const value = member(target, name);
  return typeof value === 'string' ? value : '';
}

/**
 * The agent's key for a printer: "win:" and the lower-cased spooler name
 * ("win:" alone for the default printer, on Linux too), "net:host:port" for
 * a network printer (port 9100 when none is given), "serial:" and the port
 * for a serial printer (lower-cased and without a leading \\.\, COM3, com3
 * and \\.\COM3 being one port, but for a path such as /dev/ttyUSB0, kept as
 * the file system spells it), or "usb:" and the id of a USB printer, its
 * vendor and product lower-cased and its serial number as it is.
 */
export function targetKey(target) {
  if (target === undefined || target === null) return 'win:';
  if (typeof target === 'string') return 'win:' + unicodeLower(target);
  const serial = text(target, 'serial');
  if (serial.startsWith('/')) return 'serial:' + serial;
  if (serial !== '') {
    const port = serial.startsWith(windowsDevice) ? serial.slice(windowsDevice.length) : serial;
    return 'serial:' + unicodeLower(port);
  }
  const usb = text(target, 'usb');
  if (usb !== '') return 'usb:' + asciiLower(usb.slice(0, 9)) + usb.slice(9);
  const host = text(target, 'host');
  if (host !== '') return `net:${host}:${member(target, 'port') || 9100}`;
  return 'win:' + unicodeLower(text(target, 'name'));
}
