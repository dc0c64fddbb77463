// Node has no browser to set a page's Origin header; the `ws` package's
// WebSocket does, so tests speak as a page of any origin.
import WebSocket from 'ws';

export function socketFrom(origin) {
  return class extends WebSocket {
    constructor(url) {
      super(url, origin === undefined ? {} : { origin });
    }
  };
}
