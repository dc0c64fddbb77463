// Every failure the client reports is one of these kinds, so a page can tell
// "start the agent" from "allow this site" from "the printer said no".

export class CorvaneError extends Error {
  constructor(message, code, options) {
    super(message, options);
    this.name = new.target.name;
    this.code = code;
  }
}

/**
 * No port of the list answered as the agent. On a machine several people use
 * at once, otherUsers holds the ports whose agent is another user's (they
 * answer 403): this user's agent is not running.
 */
export class AgentNotRunningError extends CorvaneError {
  constructor(ports, options, otherUsers = []) {
    super(
      otherUsers.length
        ? `Corvane is not running for this user: ports ${otherUsers.join(', ')} answer for other users of this ` +
            `machine, and no other port of ${ports.join(', ')} answered`
        : `Corvane is not running: no answer on ports ${ports.join(', ')}`,
      'agent-not-running',
      options,
    );
    this.ports = ports;
    this.otherUsers = otherUsers;
  }
}

/** The agent answered, but lacks a version or a feature the page needs. */
export class AgentTooOldError extends CorvaneError {
  constructor(version, needed) {
    const parts = [];
    if (needed.minVersion) parts.push(`version ${needed.minVersion} or later`);
    if (needed.missing.length) parts.push(`the features ${needed.missing.join(', ')}`);
    super(`Corvane ${version} is too old: this page needs ${parts.join(' and ')}`, 'agent-too-old');
    this.version = version;
    this.minVersion = needed.minVersion || null;
    this.missingFeatures = needed.missing;
  }
}

const blockedReasons = {
  denied: 'the browser denies this site access to the local network (Local Network Access)',
  dismissed: 'the browser question about local network access was dismissed',
  'needs-user-gesture':
    'access to the local network must be asked from a user action (a click), not on page load',
  'insecure-context': 'only a secure (https) page may reach the local network',
};

/** The browser stopped the connection before it reached the agent. */
export class BlockedByBrowserError extends CorvaneError {
  constructor(reason, options) {
    super(`Blocked by the browser: ${blockedReasons[reason] || reason}`, 'blocked-by-browser', options);
    this.reason = reason;
  }
}

/**
 * The agent's user refused this site: a request answered "sitio no
 * autorizado: ORIGIN", or access.state answering "refused" on connecting
 * (agentMessage is then "refused").
 */
export class SiteRefusedError extends CorvaneError {
  constructor(agentMessage, method, message = agentMessage) {
    super(message, 'site-refused');
    this.agentMessage = agentMessage;
    this.method = method;
  }
}

/** The agent answered a request with its own error text. */
export class AgentError extends CorvaneError {
  constructor(agentMessage, method) {
    super(agentMessage, 'agent-error');
    this.agentMessage = agentMessage;
    this.method = method;
  }
}

/**
 * The connection ended before the reply came. For a print request the job
 * may or may not have been queued and printed: mayHavePrinted says so, and
 * queue.list() tells once the client is connected again.
 */
export class ConnectionLostError extends CorvaneError {
  constructor(method, sent) {
    const mayHavePrinted = sent && printingMethods.has(method);
    super(
      `Connection to Corvane lost before the reply to ${method}` +
        (mayHavePrinted ? ' (the job may or may not have printed: check queue.list)' : ''),
      'connection-lost',
    );
    this.method = method;
    this.sent = sent;
    this.mayHavePrinted = mayHavePrinted;
  }
}

/** A request that breaks one of the agent's limits, found before sending. */
export class LimitError extends CorvaneError {
  constructor(message, options) {
    super(message, 'limit', options);
  }
}

/**
 * A picture of a receipt that could not be read: a URL that did not answer
 * or answered an error, bytes that are no picture, an image that did not
 * load, a canvas the page may not read. source is what the page gave.
 */
export class PictureError extends CorvaneError {
  constructor(message, source, options) {
    super(message, 'picture', options);
    this.source = source;
  }
}

/** The signer given to connect() or authenticate() failed; cause is its error. */
export class SignerError extends CorvaneError {
  constructor(cause) {
    super(`The signer failed: ${cause && cause.message ? cause.message : String(cause)}`, 'signer', { cause });
  }
}

export const printingMethods = new Set(['print', 'openDrawer', 'ticket', 'html', 'queue.retry']);
