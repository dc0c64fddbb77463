// The data pieces of a raw print: bytes travel as Base64, strings as text
// that the agent encodes for the printer.

import { base64Encode } from './bytes.js';
import { LimitError } from './errors.js';

function piece(item) {
  if (typeof item === 'string') return { type: 'raw', format: 'plain', data: item };
  if (item instanceof ArrayBuffer || ArrayBuffer.isView(item)) {
    return { type: 'raw', format: 'base64', data: base64Encode(item) };
  }
  if (item && typeof item === 'object' && typeof item.data === 'string') return item;
  throw new LimitError('print data: expected bytes, a string or {format, data}');
}

export function rawPieces(data) {
  if (data === undefined || data === null) return [];
  return Array.isArray(data) ? data.map(piece) : [piece(data)];
}
