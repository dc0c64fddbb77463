// Replies matched by id whatever their order. The agent answers one
// connection's requests in order, so a small server of the test's own answers
// them backwards, with events between them.
import assert from 'node:assert/strict';
import { createServer } from 'node:http';
import { after, before, test } from 'node:test';
import { WebSocketServer } from 'ws';

import { AgentError, connect } from '../../clients/js/corvane.js';
import { control } from './lib/control.js';
import { socketFrom } from './lib/socket.js';

let server;
let port;

before(async () => {
  const { port: agentPort } = await control.info();
  port = [8769, 8768].find((p) => p !== agentPort);
  server = createServer((req, res) => {
    res.setHeader('Content-Type', 'application/json');
    res.end(JSON.stringify({ name: 'Corvane', port, version: '2.0.0' }) + '\n');
  });
  const wss = new WebSocketServer({ server });
  wss.on('connection', (ws) => {
    ws.send(JSON.stringify({ event: 'challenge', nonce: 'ab'.repeat(16), version: '2.0.0' }));
    const held = [];
    ws.on('message', (text) => {
      const req = JSON.parse(text);
      // What connect() asks before it resolves is answered at once.
      if (req.call === 'access.state') return ws.send(JSON.stringify({ id: req.id, result: 'allowed' }));
      held.push(req);
      if (held.length < 3) return;
      for (const req of held.reverse()) {
        ws.send(JSON.stringify({ event: 'job', id: `job-${req.call}`, state: 'printed' }));
        const reply = req.call === 'boom' ? { id: req.id, error: 'mal' } : { id: req.id, result: req.params };
        ws.send(JSON.stringify(reply) + '\n');
      }
    });
  });
  await new Promise((resolve) => server.listen(port, '127.0.0.1', resolve));
});

after(() => server.close());

test('replies that come back in reverse order reach their own callers', async () => {
  const c = await connect({ ports: [port], WebSocket: socketFrom() });
  const events = [];
  c.on('job', (e) => events.push(e.id));
  const results = await Promise.allSettled([c.call('a', { n: 1 }), c.call('boom', {}), c.call('c', { n: 3 })]);
  c.close();
  assert.deepEqual(results[0], { status: 'fulfilled', value: { n: 1 } });
  assert.ok(results[1].reason instanceof AgentError && results[1].reason.message === 'mal');
  assert.deepEqual(results[2], { status: 'fulfilled', value: { n: 3 } });
  assert.deepEqual(events, ['job-c', 'job-boom', 'job-a']);
});
