// The agent's bounds, checked before a request leaves the page: past them the
// agent refuses the request, closes the connection, or leaves a part out.

import { LimitError } from './errors.js';

export const limits = Object.freeze({
  messageBytes: 33554432,
  copies: 1000,
  width: 1024,
  widthDots: 4096,
  size: 8,
  feedLines: 255,
  barcodeBytes: 253,
  qrBytes: 65532,
  picturePixels: 32000000,
});

function checkInteger(value, name, min, max) {
  if (value === undefined || value === null) return;
  if (!Number.isInteger(value) || value < min || value > max) {
    throw new LimitError(`${name} must be a whole number from ${min} to ${max}, got ${value}`);
  }
}

/** The members shared by ticket, html and print. */
export function checkJobParams(params) {
  checkInteger(params.copies, 'copies', 0, limits.copies);
  checkInteger(params.width, 'width', 0, limits.width);
  checkInteger(params.widthDots, 'widthDots', 0, limits.widthDots);
}

export { checkInteger };
