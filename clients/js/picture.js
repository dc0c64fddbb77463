// Pictures for tickets: PNG, JPEG or GIF bytes from a canvas, a URL or the
// page's own bytes, with their size read from the header so an oversized
// picture is refused here rather than silently left out by the agent.

import { base64Encode, toBytes } from './bytes.js';
import { LimitError } from './errors.js';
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

/** Checks picture bytes and returns them as Base64 for an "image" operation. */
export function pictureData(bytes) {
  const info = pictureInfo(bytes);
  if (!info) throw new LimitError('image: the picture is not a PNG, JPEG or GIF file');
  if (info.width * info.height > limits.picturePixels) {
    throw new LimitError(
      `image: ${info.width} × ${info.height} is more than ${limits.picturePixels} pixels`,
    );
  }
  return base64Encode(bytes);
}

async function canvasBytes(canvas) {
  if (typeof canvas.convertToBlob === 'function') {
    return new Uint8Array(await (await canvas.convertToBlob({ type: 'image/png' })).arrayBuffer());
  }
  const blob = await new Promise((resolve) => canvas.toBlob(resolve, 'image/png'));
  if (!blob) throw new LimitError('image: the canvas could not be read (tainted or empty)');
  return new Uint8Array(await blob.arrayBuffer());
}

function isCanvas(source) {
  return source && (typeof source.toBlob === 'function' || typeof source.convertToBlob === 'function');
}

/** Picture bytes from a canvas, a URL (string or URL) or bytes. */
export async function pictureBytes(source, fetchFn = globalThis.fetch) {
  if (isCanvas(source)) {
    if (source.width * source.height > limits.picturePixels) {
      throw new LimitError(`image: the canvas is more than ${limits.picturePixels} pixels`);
    }
    return canvasBytes(source);
  }
  if (typeof source === 'string' || source instanceof URL) {
    const res = await fetchFn(String(source));
    if (!res.ok) throw new LimitError(`image: ${source} answered ${res.status}`);
    return new Uint8Array(await res.arrayBuffer());
  }
  return toBytes(source);
}
