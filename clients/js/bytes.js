// Bytes to and from the agent's standard, padded Base64, in browsers and in
// Node alike (both have btoa and atob).

/** The bytes of a Uint8Array, an ArrayBuffer or another view; null for anything else. */
export function toBytes(data) {
  if (data instanceof Uint8Array) return data;
  if (data instanceof ArrayBuffer) return new Uint8Array(data);
  if (ArrayBuffer.isView(data)) return new Uint8Array(data.buffer, data.byteOffset, data.byteLength);
  return null;
}

// Encoded in chunks (String.fromCharCode takes a bounded argument list); each
// chunk but the last is a whole number of 3-byte groups, so no padding lands
// in the middle.
export function base64Encode(data) {
  const bytes = toBytes(data);
  const chunk = 3 * 0x2000;
  let out = '';
  for (let i = 0; i < bytes.length; i += chunk) {
    out += btoa(String.fromCharCode.apply(null, bytes.subarray(i, i + chunk)));
  }
  return out;
}

export function base64Decode(text) {
  const bin = atob(text);
  const out = new Uint8Array(bin.length);
  for (let i = 0; i < bin.length; i++) out[i] = bin.charCodeAt(i);
  return out;
}

export function utf8Length(text) {
  return new TextEncoder().encode(text).length;
}
