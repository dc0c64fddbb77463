// The client's limits are the agent's: each value in clients/js/limits.js
// against what the agent's own code says (agent_limits.cpp, built as
// corvane_agent_limits and named by CORVANE_AGENT_LIMITS).
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { test } from 'node:test';

import { limits } from '../../clients/js/limits.js';

function agentLimits() {
  const program = process.env.CORVANE_AGENT_LIMITS;
  assert.ok(program, 'CORVANE_AGENT_LIMITS names the corvane_agent_limits program');
  return JSON.parse(execFileSync(program, { encoding: 'utf8' }));
}

const agent = agentLimits();

test('the client repeats every limit the agent reports, and no other', () => {
  assert.deepEqual(Object.keys(limits).sort(), Object.keys(agent).sort());
});

for (const [name, value] of Object.entries(limits)) {
  test(`limits.${name} is the agent's`, () => {
    assert.ok(Number.isInteger(agent[name]) && agent[name] > 0, `the agent reports no ${name}`);
    assert.equal(value, agent[name], `clients/js/limits.js has ${name}: ${value}, the agent ${agent[name]}`);
  });
}
