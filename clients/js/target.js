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

/**
 * The agent's key for a printer: "win:" and the lower-cased spooler name
 * ("win:" alone for the default printer, on Linux too), or "net:host:port"
 * for a network printer, with port 9100 when none is given.
 */
export function targetKey(target) {
  if (target === undefined || target === null) return 'win:';
  if (typeof target === 'string') return 'win:' + unicodeLower(target);
  const host = target.host === undefined || target.host === null ? '' : String(target.host);
  if (host === '') return 'win:' + unicodeLower(target.name ?? '');
  return `net:${host}:${target.port ? target.port : 9100}`;
}
