// Corvane's client for web pages: finds the agent on this machine, talks to it
// over its WebSocket and builds receipts. No dependencies; works from a
// <script type="module"> and from bundlers.

export { connect, CorvaneClient, checkRequirements } from './client.js';
export { findAgent, permissionState, isLoopbackPage, defaultPorts } from './discovery.js';
export { receipt, Receipt } from './receipt.js';
export { pictureInfo } from './picture.js';
export { serialBauds, targetKey } from './target.js';
export { limits } from './limits.js';
export {
  CorvaneError,
  AgentNotRunningError,
  AgentTooOldError,
  BlockedByBrowserError,
  SiteRefusedError,
  AgentError,
  ConnectionLostError,
  LimitError,
  PictureError,
  SignerError,
} from './errors.js';
