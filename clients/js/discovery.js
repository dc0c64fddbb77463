// Finding the agent: the browser's Local Network Access permission first (no
// network traffic at all when the answer is already known), then the port
// that worked last time, then the others in order, stopping at the first
// whose /status names Corvane.

import { AgentNotRunningError, BlockedByBrowserError } from './errors.js';

export const defaultPorts = [8765, 8766, 8767, 8768, 8769];
export const defaultHost = '127.0.0.1';
const portMemoKey = 'corvane.port';

/** True when the page's own address is this machine's: not gated. */
export function isLoopbackPage(loc = globalThis.location) {
  if (!loc || !loc.hostname) return true; // not a browser page (Node, a worker without location)
  const h = loc.hostname.toLowerCase();
  return h === 'localhost' || h.endsWith('.localhost') || h === '[::1]' || /^127\.\d+\.\d+\.\d+$/.test(h);
}

/**
 * The state of the browser's loopback-network permission for this page:
 * "granted", "prompt", "denied", or "unknown" when the browser does not gate
 * loopback access (or cannot say).
 */
export async function permissionState(env = globalThis) {
  const perms = env.navigator && env.navigator.permissions;
  if (!perms || typeof perms.query !== 'function') return 'unknown';
  for (const name of ['loopback-network', 'local-network-access']) {
    try {
      const status = await perms.query({ name });
      return status.state;
    } catch {
      // This browser does not know the name; try the older one.
    }
  }
  return 'unknown';
}

/**
 * Refuses, without touching the network, what the browser would refuse
 * anyway: a denied permission, or a question that would be asked outside a
 * user action (which Chromium does not show, leaving only failed requests in
 * the console).
 */
export async function checkBrowserAllows(env = globalThis) {
  const state = await permissionState(env);
  if (state === 'denied') {
    throw new BlockedByBrowserError(env.isSecureContext === false ? 'insecure-context' : 'denied');
  }
  // A page served from this machine is not gated, although its state reads
  // "prompt".
  if (state === 'prompt' && !isLoopbackPage(env.location)) {
    const activation = env.navigator && env.navigator.userActivation;
    if (activation && !activation.isActive) throw new BlockedByBrowserError('needs-user-gesture');
  }
  return state;
}

function memoStore(env) {
  try {
    return env.localStorage || null;
  } catch {
    return null; // storage disabled for this page
  }
}

function rememberedPort(env) {
  const store = memoStore(env);
  const port = store ? Number(store.getItem(portMemoKey)) : 0;
  return Number.isInteger(port) && port > 0 ? port : 0;
}

function rememberPort(env, port) {
  const store = memoStore(env);
  try {
    if (store) store.setItem(portMemoKey, String(port));
  } catch {
    // Quota or privacy mode: the next load scans again.
  }
}

/**
 * Reads /status on one port: {doc} when it is Corvane's, else {doc: null,
 * ms} with the time the failure took; forbidden when the port answers 403,
 * as the agent of another user of this machine does.
 */
async function readStatus(fetchFn, host, port, timeoutMs) {
  const abort = new AbortController();
  const timer = setTimeout(() => abort.abort(), timeoutMs);
  const start = Date.now();
  try {
    const res = await fetchFn(`http://${host}:${port}/status`, { cache: 'no-store', signal: abort.signal });
    const doc = res.ok ? await res.json() : null;
    return { doc: doc && doc.name === 'Corvane' ? doc : null, ms: Date.now() - start, forbidden: res.status === 403 };
  } catch {
    return { doc: null, ms: Date.now() - start };
  } finally {
    clearTimeout(timer);
  }
}

// A refused loopback connection fails within milliseconds; a failure that
// took longer while the permission was still to be asked is the browser's
// question being dismissed (Chromium asks only once something answers).
const dismissedAfterMs = 1000;

/**
 * Finds the agent and returns its /status document ({name, port, version}).
 * Throws BlockedByBrowserError or AgentNotRunningError.
 */
export async function findAgent(options = {}) {
  const env = options.env || globalThis;
  const host = options.host || defaultHost;
  const ports = options.ports || defaultPorts;
  const fetchFn = options.fetch || env.fetch.bind(env);
  const timeoutMs = options.probeTimeout || 3000;
  const before = await checkBrowserAllows(env);

  const remembered = rememberedPort(env);
  const order = ports.includes(remembered) ? [remembered, ...ports.filter((p) => p !== remembered)] : ports;
  let slowest = 0;
  const otherUsers = []; // ports whose agent is another user's
  for (const port of order) {
    const { doc, ms, forbidden } = await readStatus(fetchFn, host, port, timeoutMs);
    if (doc) {
      rememberPort(env, doc.port || port);
      return { ...doc, port: doc.port || port };
    }
    if (forbidden) otherUsers.push(port);
    slowest = Math.max(slowest, ms);
    // Once the browser has said no, the other ports would only add failed
    // requests to the page's console.
    if (before === 'prompt' && (await permissionState(env)) === 'denied') break;
  }
  // A question answered with Block (or dismissed too often) shows only now.
  const after = await permissionState(env);
  if (after === 'denied') throw new BlockedByBrowserError('denied');
  if (before === 'prompt' && after === 'prompt' && slowest >= dismissedAfterMs && slowest < timeoutMs) {
    throw new BlockedByBrowserError('dismissed');
  }
  throw new AgentNotRunningError(ports, undefined, otherUsers);
}
