// One connection to the agent: requests matched to replies by id, events to
// listeners, and a new connection with back-off when the agent goes away.

import { defaultHost, findAgent, permissionState } from './discovery.js';
import {
  AgentError,
  AgentNotRunningError,
  AgentTooOldError,
  BlockedByBrowserError,
  ConnectionLostError,
  CorvaneError,
  LimitError,
  SignerError,
  SiteRefusedError,
} from './errors.js';
import { checkJobParams, limits } from './limits.js';
import { rawPieces } from './raw.js';
import { base64Decode, utf8Length } from './bytes.js';

const challengeTimeoutMs = 10000;
const refusedPrefix = 'sitio no autorizado';
// The methods the agent answers without its gate: they never ask the user.
const ungated = new Set(['auth', 'access.state']);
const accessStates = ['allowed', 'refused', 'ask', 'signed'];

function versionAtLeast(version, min) {
  const a = String(version).split('.').map((n) => parseInt(n, 10) || 0);
  const b = String(min).split('.').map((n) => parseInt(n, 10) || 0);
  for (let i = 0; i < Math.max(a.length, b.length); i++) {
    if ((a[i] || 0) !== (b[i] || 0)) return (a[i] || 0) > (b[i] || 0);
  }
  return true;
}

/** Throws AgentTooOldError when the getVersion result lacks what is required. */
export function checkRequirements(info, requires) {
  if (!requires) return;
  const features = info.features || [];
  const missing = (requires.features || []).filter((f) => !features.includes(f));
  const tooOld = requires.minVersion && !versionAtLeast(info.version, requires.minVersion);
  if (missing.length || tooOld) {
    throw new AgentTooOldError(info.version, { minVersion: tooOld ? requires.minVersion : null, missing });
  }
}

/**
 * The params of a job request as the client sends them, checked against the
 * agent's limits: a Receipt built, raw data made into pieces. A method the
 * client does not know gets its params as they are, for the agent to answer.
 */
async function jobParams(call, params) {
  switch (call) {
    case 'ticket': {
      const p = params && typeof params.build === 'function' ? await params.build() : params;
      checkJobParams(p || {});
      return p;
    }
    case 'print': {
      const { data, ...rest } = params || {};
      checkJobParams(rest);
      return { ...rest, data: rawPieces(data) };
    }
    case 'html':
      checkJobParams(params || {});
      return params;
    case 'openDrawer':
      return params === undefined ? {} : params;
    default:
      return params;
  }
}

export class CorvaneClient {
  #options;
  #socket = null;
  #pending = new Map();
  #listeners = new Map();
  #nextId = 1;
  #subscriptions = null;
  #closed = false;
  #retryTimer = null;
  #retries = 0;

  /** The agent's port, its version and this connection's challenge. */
  port = 0;
  version = '';
  nonce = '';
  /** "open", "reconnecting", "closed", or "refused" when the agent's user refused this site. */
  state = 'closed';
  /**
   * Where this site stands with the agent: "allowed", "signed" (let in by a
   * signature), "ask" (its first request will ask the till's user), "refused",
   * or "unknown" (an agent without access.state).
   */
  access = 'unknown';

  constructor(options = {}) {
    this.#options = options;
    this.printers = {
      find: () => this.call('printers.find'),
      getDefault: () => this.call('printers.getDefault'),
      status: (printer) => this.call('printers.status', { printer }),
      subscribe: async (printers) => {
        const result = await this.call('printers.subscribe', { printers });
        this.#subscriptions = printers;
        return result;
      },
    };
    this.queue = {
      list: () => this.call('queue.list'),
      retry: (id) => this.call('queue.retry', { id }),
      cancel: (id) => this.call('queue.cancel', { id }),
    };
  }

  // -- events ---------------------------------------------------------------

  /**
   * Adds a listener for "job", "printer.status", "challenge", "state",
   * "access", "reconnect" or "error"; returns its remover.
   */
  on(event, listener) {
    if (!this.#listeners.has(event)) this.#listeners.set(event, new Set());
    this.#listeners.get(event).add(listener);
    return () => this.off(event, listener);
  }

  off(event, listener) {
    const set = this.#listeners.get(event);
    if (set) set.delete(listener);
  }

  #emit(event, value) {
    for (const listener of [...(this.#listeners.get(event) || [])]) {
      try {
        listener(value);
      } catch (e) {
        // A faulty listener must not stop the others nor the connection.
        setTimeout(() => {
          throw e;
        });
      }
    }
  }

  #setState(state) {
    if (this.state === state) return;
    this.state = state;
    this.#emit('state', state);
  }

  #setAccess(access) {
    if (this.access === access) return;
    this.access = access;
    this.#emit('access', access);
  }

  // -- methods --------------------------------------------------------------

  getVersion() {
    return this.call('getVersion');
  }

  /**
   * Prints raw bytes: data is a Uint8Array (sent as Base64), a string (sent
   * as text, encoded by the agent), or a list of those or of {format, data}
   * pieces.
   */
  print({ data, ...rest } = {}) {
    checkJobParams(rest);
    return this.call('print', { ...rest, data: rawPieces(data) });
  }

  openDrawer(printer) {
    return this.call('openDrawer', printer === undefined ? {} : { printer });
  }

  /** Prints a ticket: the parameters, or a Receipt from receipt(). */
  async ticket(params) {
    return this.call('ticket', await jobParams('ticket', params));
  }

  html(params) {
    checkJobParams(params || {});
    return this.call('html', params);
  }

  /**
   * What a print would put on paper, without printing: call is "ticket",
   * "print", "html" or "openDrawer", params what that method of the client
   * takes (a Receipt for a ticket, bytes or strings for a raw print) or, for
   * openDrawer, {printer}. Resolves with {blob, width, height, widthDots,
   * notes}: blob is the paper as a PNG, one pixel a dot. Nothing is queued.
   */
  async preview(call, params) {
    const result = await this.call('preview', { call, params: await jobParams(call, params) });
    return {
      blob: new Blob([base64Decode(result.png)], { type: 'image/png' }),
      width: result.width,
      height: result.height,
      widthDots: result.widthDots,
      notes: result.notes || [],
    };
  }

  auth(keyId, signature) {
    return this.call('auth', { keyId, signature });
  }

  /**
   * Signed authentication: signer receives {nonce, origin} and returns (or
   * resolves to) {keyId, signature} made by the shop's backend.
   */
  async authenticate(signer = this.#options.signer) {
    const origin = globalThis.location ? globalThis.location.origin : '';
    let signed;
    try {
      signed = await signer({ nonce: this.nonce, origin });
    } catch (e) {
      throw e instanceof CorvaneError ? e : new SignerError(e);
    }
    if (!signed || typeof signed.keyId !== 'string' || typeof signed.signature !== 'string') {
      throw new SignerError(new Error('it gave no {keyId, signature}'));
    }
    return this.auth(signed.keyId, signed.signature);
  }

  /**
   * Reads this site's standing (access.state, which asks nothing) into
   * access. A refused site ends the client: its state becomes "refused" and
   * this throws SiteRefusedError.
   */
  async #readAccess() {
    let state;
    try {
      state = await this.call('access.state');
    } catch (e) {
      if (!(e instanceof AgentError)) throw e;
      state = 'unknown'; // an agent from before access.state
    }
    this.#setAccess(accessStates.includes(state) ? state : 'unknown');
    if (this.access !== 'refused') return this.access;
    const origin = globalThis.location ? globalThis.location.origin : '';
    const error = new SiteRefusedError(
      'refused',
      'access.state',
      `Corvane's user refused this site${origin ? ` (${origin})` : ''}: it may print again only once ` +
        'the site is removed under "Sitios permitidos" in Corvane\'s menu',
    );
    this.#shutdown('refused');
    throw error;
  }

  /** Sends one request; settles with the reply that carries its id. */
  call(method, params) {
    const socket = this.#socket;
    if (!socket || this.state !== 'open') {
      return Promise.reject(new ConnectionLostError(method, false));
    }
    const id = this.#nextId++;
    let text;
    try {
      text = JSON.stringify(params === undefined ? { id, call: method } : { id, call: method, params });
    } catch (e) {
      return Promise.reject(new LimitError(`${method}: the parameters cannot be sent as JSON (${e.message})`, { cause: e }));
    }
    if (text.length * 3 > limits.messageBytes && utf8Length(text) > limits.messageBytes) {
      return Promise.reject(new LimitError(`${method}: the request is larger than 32 MiB`));
    }
    return new Promise((resolve, reject) => {
      this.#pending.set(id, { method, resolve, reject });
      try {
        socket.send(text);
      } catch (e) {
        this.#pending.delete(id);
        reject(new ConnectionLostError(method, false));
      }
    });
  }

  /** Ends the connection for good; requests in flight are rejected. */
  close() {
    this.#shutdown('closed');
  }

  #shutdown(state) {
    this.#closed = true;
    clearTimeout(this.#retryTimer);
    const socket = this.#socket;
    this.#socket = null;
    this.#failPending();
    if (socket) socket.close();
    this.#setState(state);
  }

  // -- the connection -------------------------------------------------------

  #onMessage(text) {
    let msg;
    try {
      msg = JSON.parse(text);
    } catch {
      return; // the agent only sends JSON; anything else is not for us
    }
    if (!msg || typeof msg !== 'object') return;
    if (typeof msg.event === 'string') {
      if (msg.event === 'challenge') this.nonce = msg.nonce;
      this.#emit(msg.event, msg);
      return;
    }
    const entry = this.#pending.get(msg.id);
    if (!entry) return;
    this.#pending.delete(msg.id);
    if ('error' in msg) {
      const text = String(msg.error);
      if (text.startsWith(refusedPrefix)) {
        this.#setAccess('refused');
        entry.reject(new SiteRefusedError(text, entry.method));
      } else {
        entry.reject(new AgentError(text, entry.method));
      }
    } else {
      // A gated request that was answered passed the gate: a site that was
      // to be asked was allowed.
      if (entry.method === 'auth') this.#setAccess('signed');
      else if (!ungated.has(entry.method) && this.access === 'ask') this.#setAccess('allowed');
      entry.resolve(msg.result);
    }
  }

  #failPending() {
    const pending = [...this.#pending.values()];
    this.#pending.clear();
    for (const entry of pending) entry.reject(new ConnectionLostError(entry.method, true));
  }

  /** Finds the agent, opens the socket and waits for its challenge. */
  async open(ports = this.#options.ports) {
    const opts = this.#options;
    const info = await findAgent({ ...opts, ports });
    const host = opts.host || defaultHost;
    const WS = opts.WebSocket || globalThis.WebSocket;
    this.nonce = '';
    let socket;
    try {
      socket = new WS(`ws://${host}:${info.port}/`);
    } catch (e) {
      // A browser that will not open the socket at all: a page it does not
      // let reach this address (SecurityError), or none it could open.
      throw e && e.name === 'SecurityError'
        ? new BlockedByBrowserError('insecure-context', { cause: e })
        : new AgentNotRunningError([info.port], { cause: e });
    }
    await new Promise((resolve, reject) => {
      const timer = setTimeout(() => fail(new AgentNotRunningError([info.port])), challengeTimeoutMs);
      const fail = (err) => {
        clearTimeout(timer);
        socket.onmessage = socket.onclose = socket.onerror = null;
        try {
          socket.close();
        } catch {
          // already closed
        }
        reject(err);
      };
      socket.onmessage = (ev) => {
        this.#onMessage(ev.data);
        if (this.nonce) {
          clearTimeout(timer);
          resolve();
        }
      };
      socket.onerror = () => {};
      socket.onclose = async () => {
        const state = await permissionState(opts.env || globalThis);
        fail(state === 'denied' ? new BlockedByBrowserError('denied') : new AgentNotRunningError([info.port]));
      };
    });
    socket.onmessage = (ev) => this.#onMessage(ev.data);
    socket.onclose = () => this.#onClose(socket);
    this.#socket = socket;
    this.port = info.port;
    this.version = info.version;
    this.#setState('open');
  }

  #onClose(socket) {
    if (this.#socket !== socket) return;
    this.#socket = null;
    this.nonce = '';
    this.#failPending();
    if (this.#closed || this.#options.reconnect === false) {
      this.#setState('closed');
      return;
    }
    this.#setState('reconnecting');
    this.#scheduleRetry();
  }

  #scheduleRetry() {
    const r = this.#options.reconnect || {};
    const first = r.initialDelay ?? 500;
    const max = r.maxDelay ?? 30000;
    const delay = Math.min(max, first * 2 ** this.#retries) * (0.75 + Math.random() / 4);
    this.#retries++;
    this.#retryTimer = setTimeout(() => this.#retry(), delay);
  }

  async #retry() {
    if (this.#closed) return;
    try {
      // A restarted agent usually takes its old port again: only every
      // fourth attempt scans them all, to keep failed requests few.
      const lastOnly = this.port && this.#retries % 4 !== 1;
      await this.open(lastOnly ? [this.port] : this.#options.ports);
      await this.#resume();
      this.#retries = 0;
      this.#emit('reconnect', { port: this.port });
    } catch (e) {
      if (this.#closed) {
        // Refused on the new connection: the page hears why it ended.
        if (this.state === 'refused') this.#emit('error', e);
        return;
      }
      if (this.#socket) {
        // Connected, but resuming failed (a refused signature, for one):
        // the page hears of it and the client stays connected.
        this.#emit('error', e);
        return;
      }
      this.#setState('reconnecting');
      this.#scheduleRetry();
    }
  }

  /**
   * After a new connection: sign its new challenge, read access (even when
   * signing failed, so that access is this connection's), subscribe again.
   */
  async #resume() {
    let signing = null;
    if (this.#options.signer) {
      try {
        await this.authenticate();
      } catch (e) {
        signing = e;
      }
    }
    await this.#readAccess();
    if (signing) throw signing;
    if (this.#subscriptions) await this.printers.subscribe(this.#subscriptions);
  }

  /**
   * The first connection: signed authentication, this site's standing (a
   * refused site ends here, with nobody asked), then version requirements.
   */
  async start() {
    await this.open();
    try {
      if (this.#options.signer) await this.authenticate();
      await this.#readAccess();
      if (this.#options.requires) checkRequirements(await this.getVersion(), this.#options.requires);
    } catch (e) {
      if (this.state !== 'refused') this.close();
      throw e;
    }
    return this;
  }
}

/** Finds the agent and returns a connected client (see CorvaneClient). */
export function connect(options = {}) {
  return new CorvaneClient(options).start();
}
