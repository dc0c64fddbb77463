// How the client decides, before and after touching the network, between
// "blocked by the browser" and "not running": a page's browser surroundings
// (permission, user activation, storage) stood in for by small objects.
import assert from 'node:assert/strict';
import { test } from 'node:test';

import { AgentNotRunningError, BlockedByBrowserError, findAgent } from '../../clients/js/corvane.js';

/** A page at hostname whose permission reads states in turn (the last one stays). */
function page({ hostname = 'shop.example', states = ['granted'], active = true, secure = true, port = 0 }) {
  const queue = [...states];
  const store = new Map(port ? [['corvane.port', String(port)]] : []);
  return {
    location: { hostname },
    isSecureContext: secure,
    navigator: {
      userActivation: { isActive: active },
      permissions: { query: async () => ({ state: queue.length > 1 ? queue.shift() : queue[0] }) },
    },
    localStorage: { getItem: (k) => store.get(k) ?? null, setItem: (k, v) => store.set(k, v) },
  };
}

/**
 * A fetch that answers as Corvane on agentPort, 403 (another user's agent) on
 * the ports of others, and fails elsewhere, after delayMs.
 */
function network(agentPort, delayMs = 0, others = []) {
  const asked = [];
  const fetch = async (url) => {
    const port = Number(new URL(url).port);
    asked.push(port);
    await new Promise((r) => setTimeout(r, delayMs));
    if (others.includes(port)) return { ok: false, status: 403, json: async () => null };
    if (port !== agentPort) throw new TypeError('Failed to fetch');
    return { ok: true, status: 200, json: async () => ({ name: 'Corvane', port, version: '2.0.0' }) };
  };
  return { fetch, asked };
}

const cases = [
  {
    name: 'a denied permission is refused without a request',
    env: { states: ['denied'] },
    agent: 8765,
    reason: 'denied',
    asked: [],
  },
  {
    name: 'an insecure page is refused without a request',
    env: { states: ['denied'], secure: false },
    agent: 8765,
    reason: 'insecure-context',
    asked: [],
  },
  {
    name: 'a question outside a user action is refused without a request',
    env: { states: ['prompt'], active: false },
    agent: 8765,
    reason: 'needs-user-gesture',
    asked: [],
  },
  {
    name: 'a page on this computer is not gated',
    env: { hostname: '127.0.0.1', states: ['prompt'], active: false },
    agent: 8766,
    found: 8766,
    asked: [8765, 8766],
  },
  {
    name: 'the port that answered last time is tried first',
    env: { port: 8768 },
    agent: 8768,
    found: 8768,
    asked: [8768],
  },
  {
    name: 'a question answered No stops the scan at once',
    env: { states: ['prompt', 'denied'] },
    agent: 8767,
    reason: 'denied',
    asked: [8765],
  },
  {
    name: 'nothing on any port, with the permission granted, is not running',
    env: {},
    agent: 0,
    notRunning: [],
    asked: [8765, 8766, 8767, 8768, 8769],
  },
  {
    name: "other users' agents are passed over, the remembered port's too",
    env: { port: 8766 },
    agent: 8767,
    others: [8765, 8766],
    found: 8767,
    asked: [8766, 8765, 8767],
  },
  {
    name: "only other users' agents answering is not running, and says so",
    env: {},
    agent: 0,
    others: [8765, 8766],
    notRunning: [8765, 8766],
    asked: [8765, 8766, 8767, 8768, 8769],
  },
];

for (const c of cases) {
  test(c.name, async () => {
    const net = network(c.agent, 0, c.others);
    const found = findAgent({ env: page(c.env), fetch: net.fetch });
    if (c.found) assert.equal((await found).port, c.found);
    else if (c.notRunning) {
      await assert.rejects(found, (e) => {
        assert.ok(e instanceof AgentNotRunningError);
        assert.deepEqual(e.otherUsers, c.notRunning);
        if (c.notRunning.length) assert.match(e.message, /not running for this user: ports 8765, 8766/);
        return true;
      });
    }
    else await assert.rejects(found, (e) => e instanceof BlockedByBrowserError && e.reason === c.reason);
    assert.deepEqual(net.asked, c.asked);
  });
}

test('a question left unanswered until the request failed counts as dismissed', async () => {
  const net = network(0, 1100);
  await assert.rejects(
    findAgent({ env: page({ states: ['prompt'] }), fetch: net.fetch, ports: [8765] }),
    (e) => e instanceof BlockedByBrowserError && e.reason === 'dismissed',
  );
});
