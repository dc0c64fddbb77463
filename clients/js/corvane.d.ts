// Type declarations of Corvane's JavaScript client.

/** A printer: a spooler (CUPS / Windows) name, or a network printer. */
export type PrinterTarget = string | { name?: string; host?: string; port?: number };

export type JobState = 'queued' | 'printing' | 'printed' | 'failed' | 'cancelled';

export interface JobSummary {
  id: string;
  state: JobState;
  attempts: number;
  error: string;
  /** The printer's key: "win:" + lower-case name, or "net:host:port". */
  printer: string;
  name: string;
  created: string;
}

export interface PrinterStatus {
  printer: string;
  state: string;
  online: boolean;
  warning: string;
  detail: string;
  raw?: number;
}

export interface VersionInfo {
  name: string;
  version: string;
  port: number;
  features: string[];
}

export interface JobEvent {
  event: 'job';
  id: string;
  state: 'printed' | 'queued' | 'failed';
  error: string;
  attempts: number;
  printer: string;
}

export interface PrinterStatusEvent {
  event: 'printer.status';
  status: PrinterStatus;
}

export interface ChallengeEvent {
  event: 'challenge';
  nonce: string;
  version: string;
}

export type ConnectionState = 'open' | 'reconnecting' | 'closed';

export interface ClientEvents {
  job: JobEvent;
  'printer.status': PrinterStatusEvent;
  challenge: ChallengeEvent;
  state: ConnectionState;
  reconnect: { port: number };
  error: Error;
}

export type RawPiece = { type?: string; format?: 'hex' | 'base64' | 'plain' | string; data: string };
export type RawData = string | Uint8Array | ArrayBuffer | ArrayBufferView | RawPiece;

export interface JobOptions {
  printer?: PrinterTarget;
  copies?: number;
  job?: string;
}

export interface PrintParams extends JobOptions {
  data?: RawData | RawData[];
}

export type Align = 'left' | 'center' | 'right';

export interface TicketOp {
  t?: 'text' | 'cols' | 'line' | 'feed' | 'qr' | 'barcode' | 'image' | 'cut' | 'drawer';
  text?: string;
  left?: string;
  right?: string;
  align?: Align;
  bold?: boolean;
  underline?: boolean;
  size?: number;
  n?: number;
  data?: string;
  char?: string;
  dither?: boolean;
}

export interface TicketParams extends JobOptions {
  width?: number;
  widthDots?: number;
  lines?: TicketOp[];
  logo?: boolean;
  cut?: boolean;
  openDrawer?: boolean;
}

export interface HtmlParams extends JobOptions {
  html: string;
  widthDots?: number;
  cssWidth?: number;
  dither?: boolean;
  cut?: boolean | null;
  openDrawer?: boolean;
}

/** What a signer gets: this connection's challenge and the page's origin. */
export interface SignRequest {
  nonce: string;
  origin: string;
}

export interface Signature {
  keyId: string;
  /** Ed25519 signature of `${nonce}|${origin}`, standard padded Base64. */
  signature: string;
}

export type Signer = (request: SignRequest) => Signature | Promise<Signature>;

export interface ReconnectOptions {
  /** First delay in milliseconds (500); doubled at each failure. */
  initialDelay?: number;
  /** Longest delay in milliseconds (30000). */
  maxDelay?: number;
}

export interface Requirements {
  minVersion?: string;
  features?: string[];
}

export interface ConnectOptions {
  /** Ports tried, in order (8765..8769); the port that answered last time is tried first. */
  ports?: number[];
  host?: string;
  /** Milliseconds to wait for one port's /status (3000). */
  probeTimeout?: number;
  /** false: no reconnection; otherwise back-off settings. */
  reconnect?: false | ReconnectOptions;
  /** Checked with getVersion on connecting; AgentTooOldError when not met. */
  requires?: Requirements;
  /** Signs each connection's challenge, on connecting and after every reconnection. */
  signer?: Signer;
  /** A WebSocket constructor (the global one by default). */
  WebSocket?: new (url: string) => WebSocket;
  /** A fetch function (the global one by default). */
  fetch?: typeof fetch;
}

export declare class CorvaneClient {
  constructor(options?: ConnectOptions);
  readonly port: number;
  readonly version: string;
  /** This connection's challenge. */
  readonly nonce: string;
  readonly state: ConnectionState;

  on<K extends keyof ClientEvents>(event: K, listener: (value: ClientEvents[K]) => void): () => void;
  off<K extends keyof ClientEvents>(event: K, listener: (value: ClientEvents[K]) => void): void;

  getVersion(): Promise<VersionInfo>;
  print(params: PrintParams): Promise<JobSummary>;
  openDrawer(printer?: PrinterTarget): Promise<JobSummary>;
  ticket(params: TicketParams | Receipt): Promise<JobSummary>;
  html(params: HtmlParams): Promise<JobSummary>;
  auth(keyId: string, signature: string): Promise<true>;
  authenticate(signer?: Signer): Promise<true>;
  readonly printers: {
    find(): Promise<string[]>;
    getDefault(): Promise<string>;
    status(printer?: PrinterTarget): Promise<PrinterStatus>;
    /** Replaces this connection's subscriptions; kept across reconnections. */
    subscribe(printers: PrinterTarget[]): Promise<true>;
  };
  readonly queue: {
    list(): Promise<JobSummary[]>;
    retry(id: string): Promise<boolean>;
    cancel(id: string): Promise<boolean>;
  };
  /** Any method by name. */
  call(method: string, params?: unknown): Promise<unknown>;
  /** Finds the agent (on the given ports) and opens a new connection. */
  open(ports?: number[]): Promise<void>;
  start(): Promise<this>;
  close(): void;
}

export declare function connect(options?: ConnectOptions): Promise<CorvaneClient>;
export declare function checkRequirements(info: VersionInfo, requires?: Requirements): void;

export type PermissionStateName = 'granted' | 'prompt' | 'denied' | 'unknown';
export declare function permissionState(): Promise<PermissionStateName>;
/** True when the page's own address is this machine's (not gated by the browser). */
export declare function isLoopbackPage(location?: { hostname: string }): boolean;
export declare function findAgent(options?: ConnectOptions): Promise<{ name: string; port: number; version: string }>;
export declare const defaultPorts: readonly number[];

export interface ImageOptions {
  /** Widest the picture may print, in dots. */
  maxWidth?: number;
  align?: Align;
  dither?: boolean;
}

export interface TextStyle {
  bold?: boolean;
  underline?: boolean;
  /** Character magnification, 1 to 8. */
  size?: number;
}

export type PictureSource =
  | string
  | URL
  | Uint8Array
  | ArrayBuffer
  | { toBlob(cb: (blob: Blob | null) => void, type?: string): void; width: number; height: number }
  | { convertToBlob(options?: { type?: string }): Promise<Blob>; width: number; height: number };

export declare class Receipt {
  constructor(options?: Omit<TicketParams, 'lines'>);
  text(text: string, style?: TextStyle & { align?: Align }): this;
  cols(left: string, right: string, style?: TextStyle): this;
  line(char?: string): this;
  feed(lines?: number): this;
  qr(data: string, options?: { size?: number; align?: Align }): this;
  barcode(data: string): this;
  image(source: PictureSource, options?: ImageOptions): this;
  cut(): this;
  drawer(): this;
  build(): Promise<TicketParams>;
}

export declare function receipt(options?: Omit<TicketParams, 'lines'>): Receipt;
export declare function pictureInfo(
  bytes: Uint8Array | ArrayBuffer,
): { format: 'png' | 'jpeg' | 'gif'; width: number; height: number } | null;

export declare const limits: Readonly<{
  messageBytes: number;
  copies: number;
  width: number;
  widthDots: number;
  size: number;
  feedLines: number;
  barcodeBytes: number;
  qrBytes: number;
  picturePixels: number;
}>;

export declare class CorvaneError extends Error {
  readonly code:
    | 'agent-not-running'
    | 'agent-too-old'
    | 'blocked-by-browser'
    | 'site-refused'
    | 'agent-error'
    | 'connection-lost'
    | 'limit';
}
export declare class AgentNotRunningError extends CorvaneError {
  readonly code: 'agent-not-running';
  readonly ports: number[];
}
export declare class AgentTooOldError extends CorvaneError {
  readonly code: 'agent-too-old';
  readonly version: string;
  readonly minVersion: string | null;
  readonly missingFeatures: string[];
}
export declare class BlockedByBrowserError extends CorvaneError {
  readonly code: 'blocked-by-browser';
  readonly reason: 'denied' | 'dismissed' | 'needs-user-gesture' | 'insecure-context';
}
export declare class SiteRefusedError extends CorvaneError {
  readonly code: 'site-refused';
  readonly agentMessage: string;
  readonly method: string;
}
export declare class AgentError extends CorvaneError {
  readonly code: 'agent-error';
  readonly agentMessage: string;
  readonly method: string;
}
export declare class ConnectionLostError extends CorvaneError {
  readonly code: 'connection-lost';
  readonly method: string;
  /** The request had reached the socket before the connection ended. */
  readonly sent: boolean;
  /** A print request that was sent: the job may or may not have printed. */
  readonly mayHavePrinted: boolean;
}
export declare class LimitError extends CorvaneError {
  readonly code: 'limit';
}
