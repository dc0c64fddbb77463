// Pictures for tickets. The agent decodes PNG, JPEG and GIF and leaves out,
// without a word, a picture it cannot decode; so every picture is read here,
// when the ticket is built, and one that cannot be read is a PictureError
// naming it. Whatever the page holds a picture in (a Blob or File, an <img>,
// an ImageBitmap, a canvas, a URL, bytes) becomes PNG, JPEG or GIF bytes:
// those formats are sent as they are, anything else the browser can decode is
// drawn and sent as PNG. Sizes are checked against the agent's pixel limit
// before anything large is drawn.

import { base64Encode, toBytes } from './bytes.js';
import { LimitError, PictureError } from './errors.js';
import { limits } from './limits.js';

function be16(b, i) {
  return (b[i] << 8) | b[i + 1];
}

function be32(b, i) {
  return ((b[i] << 24) >>> 0) + (b[i + 1] << 16) + (b[i + 2] << 8) + b[i + 3];
}

function jpegSize(b) {
  let i = 2;
  while (i + 9 < b.length) {
    if (b[i] !== 0xff) return null;
    const marker = b[i + 1];
    if (marker === 0xff) {
      i++;
      continue;
    }
    // Start-of-frame markers (C0..CF but C4, C8, CC) carry height, width.
    if (marker >= 0xc0 && marker <= 0xcf && marker !== 0xc4 && marker !== 0xc8 && marker !== 0xcc) {
      return { width: be16(b, i + 7), height: be16(b, i + 5) };
    }
    i += 2 + be16(b, i + 2);
  }
  return null;
}

/** {format, width, height} of PNG, JPEG or GIF bytes; null for anything else. */
export function pictureInfo(bytes) {
  const b = toBytes(bytes);
  if (!b) return null;
  if (b.length >= 24 && be32(b, 0) === 0x89504e47 && be32(b, 12) === 0x49484452) {
    return { format: 'png', width: be32(b, 16), height: be32(b, 20) };
  }
  if (b.length >= 10 && b[0] === 0x47 && b[1] === 0x49 && b[2] === 0x46 && b[3] === 0x38) {
    return { format: 'gif', width: b[6] | (b[7] << 8), height: b[8] | (b[9] << 8) };
  }
  if (b.length >= 4 && b[0] === 0xff && b[1] === 0xd8) {
    const size = jpegSize(b);
    return size && { format: 'jpeg', ...size };
  }
  return null;
}

const isA = (source, name) => typeof globalThis[name] === 'function' && source instanceof globalThis[name];

function isCanvas(source) {
  return Boolean(source) && (typeof source.toBlob === 'function' || typeof source.convertToBlob === 'function');
}

/** How a message names the source: a URL as given (a data: URL cut short), else what it is. */
export function describeSource(source) {
  if (typeof source === 'string' || source instanceof URL) {
    const url = String(source);
    return url.length > 80 ? `${url.slice(0, 60)}…` : url;
  }
  if (isA(source, 'File')) return `the file "${source.name}"`;
  if (isA(source, 'Blob')) return `a Blob of ${source.size} bytes${source.type ? ` (${source.type})` : ''}`;
  if (isA(source, 'HTMLImageElement')) return `the image ${describeSource(source.currentSrc || source.src || '(no src)')}`;
  if (isA(source, 'ImageBitmap')) return `an ImageBitmap of ${source.width} × ${source.height}`;
  if (isCanvas(source)) return `a canvas of ${source.width} × ${source.height}`;
  const bytes = toBytes(source);
  if (bytes) return `${bytes.length} bytes`;
  return source === null ? 'null' : typeof source;
}

function checkPixels(width, height, name) {
  if (width * height > limits.picturePixels) {
    throw new LimitError(`image: ${name} is ${width} × ${height}, more than ${limits.picturePixels} pixels`);
  }
}

const canDecode = () => typeof globalThis.createImageBitmap === 'function' && typeof globalThis.Blob === 'function';

function surface(width, height) {
  if (typeof globalThis.OffscreenCanvas === 'function') return new globalThis.OffscreenCanvas(width, height);
  if (globalThis.document) {
    const canvas = globalThis.document.createElement('canvas');
    canvas.width = width;
    canvas.height = height;
    return canvas;
  }
  return null;
}

async function canvasBytes(canvas, source, name) {
  if (!canvas.width || !canvas.height) throw new PictureError(`image: ${name} is empty`, source);
  let blob;
  try {
    blob =
      typeof canvas.convertToBlob === 'function'
        ? await canvas.convertToBlob({ type: 'image/png' })
        : await new Promise((resolve) => canvas.toBlob(resolve, 'image/png'));
  } catch (e) {
    // A canvas that holds a picture of another origin, loaded without CORS,
    // is the usual one.
    throw new PictureError(`image: ${name} cannot be read by this page (${e.message})`, source, { cause: e });
  }
  if (!blob) throw new PictureError(`image: ${name} cannot be read by this page`, source);
  return new Uint8Array(await blob.arrayBuffer());
}

/** PNG bytes of something a canvas can draw, width × height. */
async function drawnBytes(image, width, height, source, name) {
  checkPixels(width, height, name);
  const canvas = width && height ? surface(width, height) : null;
  if (!canvas) throw new PictureError(`image: ${name} cannot be drawn${width && height ? ' here (no canvas)' : ': it has no size'}`, source);
  canvas.getContext('2d').drawImage(image, 0, 0, width, height);
  return canvasBytes(canvas, source, name);
}

/**
 * Bytes that are meant to be a picture: PNG, JPEG or GIF that the browser
 * decodes are kept; another format the browser decodes is drawn as PNG.
 * Without a browser to decode (Node), the header alone is checked.
 */
async function pictureFromBytes(bytes, source, name) {
  const info = pictureInfo(bytes);
  if (info) checkPixels(info.width, info.height, name);
  if (!canDecode()) {
    if (!info) throw new PictureError(`image: ${name} is not a PNG, JPEG or GIF file`, source);
    return bytes;
  }
  let bitmap;
  try {
    bitmap = await globalThis.createImageBitmap(new globalThis.Blob([bytes]));
  } catch (e) {
    const what = info ? `a ${info.format.toUpperCase()} file that cannot be decoded` : 'not a PNG, JPEG or GIF file, nor a picture this browser reads';
    throw new PictureError(`image: ${name} is ${what}`, source, { cause: e });
  }
  try {
    return info ? bytes : await drawnBytes(bitmap, bitmap.width, bitmap.height, source, name);
  } finally {
    bitmap.close();
  }
}

async function fetchedBytes(source, name, fetchFn) {
  let res;
  try {
    res = await fetchFn(String(source));
  } catch (e) {
    throw new PictureError(`image: ${name} could not be fetched (${e.message}); a URL of another origin needs CORS`, source, { cause: e });
  }
  if (!res.ok) throw new PictureError(`image: ${name} answered ${res.status}${res.statusText ? ` ${res.statusText}` : ''}`, source);
  try {
    return new Uint8Array(await res.arrayBuffer());
  } catch (e) {
    throw new PictureError(`image: ${name} could not be read to its end (${e.message})`, source, { cause: e });
  }
}

async function blobBytes(blob, name) {
  try {
    return new Uint8Array(await blob.arrayBuffer());
  } catch (e) {
    throw new PictureError(`image: ${name} could not be read (${e.message})`, blob, { cause: e });
  }
}

/** The picture bytes of a source; throws PictureError or LimitError. */
export async function pictureBytes(source, fetchFn = globalThis.fetch) {
  const name = describeSource(source);
  if (typeof source === 'string' || source instanceof URL) {
    return pictureFromBytes(await fetchedBytes(source, name, fetchFn), source, name);
  }
  if (isA(source, 'Blob')) return pictureFromBytes(await blobBytes(source, name), source, name);
  if (isA(source, 'HTMLImageElement')) {
    try {
      await source.decode();
    } catch (e) {
      throw new PictureError(`image: ${name} did not load as a picture`, source, { cause: e });
    }
    return drawnBytes(source, source.naturalWidth, source.naturalHeight, source, name);
  }
  if (isA(source, 'ImageBitmap')) return drawnBytes(source, source.width, source.height, source, name);
  if (isCanvas(source)) {
    checkPixels(source.width, source.height, name);
    return canvasBytes(source, source, name);
  }
  const bytes = toBytes(source);
  if (bytes) return pictureFromBytes(bytes, source, name);
  throw new PictureError(
    `image: expected a Blob, a File, an <img>, an ImageBitmap, a canvas, a URL or bytes, got ${name}`,
    source,
  );
}

/** The Base64 data of an "image" operation. */
export async function pictureBase64(source, fetchFn) {
  return base64Encode(await pictureBytes(source, fetchFn));
}
