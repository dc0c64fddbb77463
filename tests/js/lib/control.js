// The harness's control server (tests/js/harness.py): what the agent's
// fixtures saw, and the agent's life cycle.

const base = process.env.CORVANE_TEST_CONTROL;
if (!base) throw new Error('run these tests through tests/js/run');

async function request(method, path, body) {
  const res = await fetch(base + path, {
    method,
    body: body === undefined ? undefined : JSON.stringify(body),
  });
  if (!res.ok) throw new Error(`control ${path}: ${res.status}`);
  return res.json();
}

export const control = {
  info: () => request('GET', '/info'),
  /** Answers for the agent's next permission questions: "yes", "no", "sleep:S:yes". */
  answers: (list) => request('POST', '/answers', list),
  questions: () => request('GET', '/questions'),
  /** Bytes the emulator "till" (CUPS queue Caja), "net" (direct TCP) or "serial" (a serial port) printed. */
  received: async (printer) => Buffer.from(await request('GET', `/received/${printer}`), 'base64'),
  /** The serial port's line as the agent last set it: {baud, flow}. */
  serialLine: () => request('GET', '/serial/line'),
  /** The serial printer sends XOFF (true) or XON (false), as one whose buffer fills and empties. */
  holdSerial: (held) => request('POST', '/serial/hold', held),
  stopAgent: () => request('POST', '/agent/stop'),
  startAgent: () => request('POST', '/agent/start'),
  printerState: (printer, state) => request('POST', `/state/${printer}`, state),
  /** An emulator's answers to DLE EOT n, {n: "HEX"}; {} for one that answers none. */
  printerAnswers: (printer, answers) => request('POST', `/answers/${printer}`, answers),
};

/** Polls check() until it returns something true; never a fixed sleep. */
export async function waitFor(check, what, timeoutMs = 120000) {
  const deadline = Date.now() + timeoutMs;
  for (;;) {
    const value = await check();
    if (value) return value;
    if (Date.now() > deadline) throw new Error(`timed out waiting for ${what}`);
    await new Promise((r) => setTimeout(r, 50));
  }
}

/** Resolves with the first value an "on"-style source gives that passes test. */
export function nextEvent(client, event, test = () => true) {
  return new Promise((resolve) => {
    const off = client.on(event, (value) => {
      if (test(value)) {
        off();
        resolve(value);
      }
    });
  });
}
