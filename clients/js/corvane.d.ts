// Type declarations of Corvane's JavaScript client. Optional members are
// written `?: T | undefined`, so they hold under exactOptionalPropertyTypes.

/** A printer of the system's spooler (CUPS on Linux, Windows' own), by name. */
export interface SpoolerPrinter {
  name: string;
  host?: undefined;
  port?: undefined;
  serial?: undefined;
  usb?: undefined;
}

/** A network printer spoken to directly over TCP (raw ESC/POS, "port 9100"). */
export interface NetworkPrinter {
  host: string;
  /** The TCP port; 9100, the usual raw printing port, when left out (or 0). */
  port?: number | undefined;
  name?: undefined;
  serial?: undefined;
  usb?: undefined;
}

/** The baud rates the agent sets a serial port to (see serialBauds). */
export type SerialBaud = 1200 | 2400 | 4800 | 9600 | 19200 | 38400 | 57600 | 115200 | 230400;

/** A serial line's flow control: none, the RTS/CTS lines, or XON/XOFF characters. */
export type SerialFlow = 'none' | 'rtscts' | 'xonxoff';

/**
 * A printer on a serial port of this computer, spoken to with no driver:
 * "COM3" on Windows, a device path such as "/dev/ttyUSB0" on Linux. The line
 * is 8 data bits, no parity, one stop bit.
 */
export interface SerialTarget {
  serial: string;
  /** 9600 when left out. */
  baud?: SerialBaud | undefined;
  /** "rtscts" when left out, as most receipt printers are set. */
  flow?: SerialFlow | undefined;
  /** A label of the page's own: kept and shown, never used to reach the printer. */
  name?: string | undefined;
  host?: undefined;
  port?: undefined;
  usb?: undefined;
}

/**
 * A USB printer of this computer spoken to with no driver: "vvvv:pppp", its
 * vendor and product ids in hex ("04b8:0202"), any printer of that model;
 * or "vvvv:pppp:SERIAL", the one with that serial number.
 */
export interface UsbTarget {
  usb: string;
  /** A label of the page's own: kept and shown, never used to reach the printer. */
  name?: string | undefined;
  host?: undefined;
  port?: undefined;
  serial?: undefined;
  baud?: undefined;
  flow?: undefined;
}

/**
 * A printer: a spooler name ('Caja'), `{ name }`, a network printer
 * `{ host, port }` (`port` 9100 when left out), a serial printer `{ serial,
 * baud, flow }` or a USB printer `{ usb }`; what `printers.find` lists is one
 * as it stands. For the system's default printer leave the printer out (or
 * give `''`). The agent also reads `{}` as the default printer, but these
 * types do not take it: an object with neither `name` nor `host` is more
 * likely a mistake than a choice.
 */
export type PrinterTarget = string | SpoolerPrinter | NetworkPrinter | SerialTarget | UsbTarget;

/** A serial port `printers.find` found, with no line settings: the page chooses `baud` and `flow`. */
export interface FoundSerialPrinter {
  /** What a person reads: the adapter's maker and model and the port, or the port alone. */
  name: string;
  serial: string;
  usb?: undefined;
}

/** A USB printer `printers.find` found. */
export interface FoundUsbPrinter {
  /** Its maker and model as the printer says them. */
  name: string;
  /** "vvvv:pppp", and ":SERIAL" when the printer has a serial number. */
  usb: string;
  serial?: undefined;
}

/**
 * The agent's key for a printer, as job summaries (`printer`), job events and
 * status records (`key`) name it: `"win:"` and the lower-cased spooler name
 * (`"win:"` alone for the default printer; the prefix is "win:" on Linux
 * too), `"net:host:port"`, `"serial:"` and the port (lower-cased and without
 * a leading `\\.\` unless it is a path: `"serial:com3"`,
 * `"serial:/dev/ttyUSB0"`), or `"usb:"` and the id with its hex digits
 * lower-cased (`"usb:04b8:0e15:X5A1"`).
 */
export type PrinterKey = string;
/** The agent's key for a printer target; see PrinterKey. */
export declare function targetKey(target?: PrinterTarget | null): PrinterKey;
/** The baud rates a serial printer may be given, slowest first: the agent's. */
export declare const serialBauds: readonly SerialBaud[];

export type JobState = 'queued' | 'printing' | 'printed' | 'failed' | 'cancelled';

export interface JobSummary {
  id: string;
  state: JobState;
  attempts: number;
  error: string;
  /** The printer's key (see targetKey). */
  printer: PrinterKey;
  name: string;
  created: string;
}

export interface PrinterStatus {
  /** The printer as the agent shows it: the spooler name, "host:port", the serial port or the USB id. */
  printer: string;
  /** The printer's key (see targetKey): match a status to the printer asked for with it. */
  key: PrinterKey;
  state: string;
  online: boolean;
  warning: string;
  detail: string;
  /** The status bytes as read, when the printer answered any. */
  raw?: number | undefined;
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
  /** The printer's key (see targetKey). */
  printer: PrinterKey;
}

export interface PrinterStatusEvent {
  event: 'printer.status';
  /** The printer's key (see targetKey), as in status.key. */
  key: PrinterKey;
  status: PrinterStatus;
}

export interface ChallengeEvent {
  event: 'challenge';
  nonce: string;
  version: string;
}

/** "refused": the agent's user refused this site, and the client ended. */
export type ConnectionState = 'open' | 'reconnecting' | 'closed' | 'refused';

/**
 * Where this site stands with the agent, read on connecting without asking
 * anybody: "allowed", "signed" (let in by a signature), "ask" (its first
 * request asks the till's user), "refused", or "unknown" (an agent too old to
 * say).
 */
export type AccessState = 'allowed' | 'signed' | 'ask' | 'refused' | 'unknown';

export interface ClientEvents {
  job: JobEvent;
  'printer.status': PrinterStatusEvent;
  challenge: ChallengeEvent;
  state: ConnectionState;
  access: AccessState;
  reconnect: { port: number };
  /** A reconnection made but not resumed (a refused signature or site, a failed subscription). */
  error: CorvaneError;
}

export type RawPiece = {
  type?: string | undefined;
  format?: 'hex' | 'base64' | 'plain' | undefined;
  data: string;
};
export type RawData = string | Uint8Array | ArrayBuffer | ArrayBufferView | RawPiece;

export interface JobOptions {
  /** Left out: the system's default printer. */
  printer?: PrinterTarget | undefined;
  copies?: number | undefined;
  job?: string | undefined;
}

export interface PrintParams extends JobOptions {
  data?: RawData | RawData[] | undefined;
}

export type Align = 'left' | 'center' | 'right';

export interface TicketOp {
  t?: 'text' | 'cols' | 'line' | 'feed' | 'qr' | 'barcode' | 'image' | 'cut' | 'drawer' | undefined;
  text?: string | undefined;
  left?: string | undefined;
  right?: string | undefined;
  align?: Align | undefined;
  bold?: boolean | undefined;
  underline?: boolean | undefined;
  size?: number | undefined;
  n?: number | undefined;
  data?: string | undefined;
  char?: string | undefined;
  dither?: boolean | undefined;
}

export interface TicketParams extends JobOptions {
  width?: number | undefined;
  widthDots?: number | undefined;
  lines?: TicketOp[] | undefined;
  logo?: boolean | undefined;
  cut?: boolean | undefined;
  openDrawer?: boolean | undefined;
}

export interface HtmlParams extends JobOptions {
  html: string;
  widthDots?: number | undefined;
  cssWidth?: number | undefined;
  dither?: boolean | undefined;
  cut?: boolean | null | undefined;
  openDrawer?: boolean | undefined;
}

/** openDrawer's params as a preview takes them. */
export interface DrawerParams {
  /** Left out: the system's default printer. */
  printer?: PrinterTarget | undefined;
}

/** The print requests a preview can show, each with the params it takes. */
export interface PreviewCalls {
  ticket: TicketParams | Receipt;
  print: PrintParams;
  html: HtmlParams;
  openDrawer: DrawerParams | undefined;
}

export type PreviewCall = keyof PreviewCalls;

/** What a print would put on paper, drawn by the agent without printing. */
export interface Preview {
  /** The paper as a 1-bit PNG (type "image/png"), black on white, one pixel a dot. */
  blob: Blob;
  /** In pixels: width is widthDots. */
  width: number;
  height: number;
  /** The printable width the job was built for: its params' widthDots, else the agent's width_dots. */
  widthDots: number;
  /**
   * What the drawing could not show as it prints, in the agent's words:
   * "comando desconocido: 1B 7E", "vista previa cortada a 40000 puntos de alto".
   */
  notes: string[];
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
  initialDelay?: number | undefined;
  /** Longest delay in milliseconds (30000). */
  maxDelay?: number | undefined;
}

export interface Requirements {
  minVersion?: string | undefined;
  features?: string[] | undefined;
}

export interface ConnectOptions {
  /** Ports tried, in order (8765..8769); the port that answered last time is tried first. */
  ports?: number[] | undefined;
  host?: string | undefined;
  /** Milliseconds to wait for one port's /status (3000). */
  probeTimeout?: number | undefined;
  /** false: no reconnection; otherwise back-off settings. */
  reconnect?: false | ReconnectOptions | undefined;
  /**
   * Checked with getVersion on connecting; AgentTooOldError when not met.
   * getVersion is a request like any other: for a site whose access is
   * "ask", it asks the till's user on connecting.
   */
  requires?: Requirements | undefined;
  /** Signs each connection's challenge, on connecting and after every reconnection. */
  signer?: Signer | undefined;
  /** A WebSocket constructor (the global one by default). */
  WebSocket?: (new (url: string) => WebSocket) | undefined;
  /** A fetch function (the global one by default). */
  fetch?: typeof fetch | undefined;
}

export declare class CorvaneClient {
  constructor(options?: ConnectOptions);
  readonly port: number;
  readonly version: string;
  /** This connection's challenge. */
  readonly nonce: string;
  readonly state: ConnectionState;
  /** Where this site stands, read on connecting and kept up to date by the replies. */
  readonly access: AccessState;

  on<K extends keyof ClientEvents>(event: K, listener: (value: ClientEvents[K]) => void): () => void;
  off<K extends keyof ClientEvents>(event: K, listener: (value: ClientEvents[K]) => void): void;

  getVersion(): Promise<VersionInfo>;
  print(params: PrintParams): Promise<JobSummary>;
  openDrawer(printer?: PrinterTarget): Promise<JobSummary>;
  ticket(params: TicketParams | Receipt): Promise<JobSummary>;
  html(params: HtmlParams): Promise<JobSummary>;
  /**
   * What the print request `call` with these params would put on paper,
   * without printing: nothing is queued or sent. The errors are the
   * request's own (LimitError, PictureError, AgentError).
   */
  preview<C extends PreviewCall>(
    call: C,
    ...params: undefined extends PreviewCalls[C] ? [params?: PreviewCalls[C]] : [params: PreviewCalls[C]]
  ): Promise<Preview>;
  auth(keyId: string, signature: string): Promise<true>;
  authenticate(signer?: Signer): Promise<true>;
  readonly printers: {
    /** The spooler's printers by name, then the serial ports and USB printers wired to this computer. */
    find(): Promise<Array<string | FoundSerialPrinter | FoundUsbPrinter>>;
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
  /** Any method by name; T is what its result is taken to be (nothing checks it). */
  call<T = unknown>(method: string, params?: unknown): Promise<T>;
  /** Finds the agent (on the given ports) and opens a new connection. */
  open(ports?: number[]): Promise<void>;
  /**
   * What connect() does: opens a connection, signs in with the signer,
   * reads access (SiteRefusedError for a refused site) and checks the
   * requirements.
   */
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
  maxWidth?: number | undefined;
  align?: Align | undefined;
  dither?: boolean | undefined;
}

export interface TextStyle {
  bold?: boolean | undefined;
  underline?: boolean | undefined;
  /** Character magnification, 1 to 8. */
  size?: number | undefined;
}

/**
 * A picture: a URL (fetched by the page: same origin or CORS), a Blob or
 * File, an <img>, an ImageBitmap, a canvas, or bytes. PNG, JPEG and GIF go
 * as they are; another format the browser decodes is sent as PNG.
 */
export type PictureSource =
  | string
  | URL
  | Blob
  | HTMLImageElement
  | ImageBitmap
  | HTMLCanvasElement
  | OffscreenCanvas
  | Uint8Array
  | ArrayBuffer
  | ArrayBufferView;

export declare class Receipt {
  constructor(options?: Omit<TicketParams, 'lines'>);
  text(text: string, style?: TextStyle & { align?: Align | undefined }): this;
  cols(left: string, right: string, style?: TextStyle): this;
  line(char?: string): this;
  feed(lines?: number): this;
  qr(data: string, options?: { size?: number | undefined; align?: Align | undefined }): this;
  barcode(data: string): this;
  image(source: PictureSource, options?: ImageOptions): this;
  cut(): this;
  drawer(): this;
  /** The ticket's parameters, its pictures read: PictureError for one that cannot be read. */
  build(): Promise<TicketParams>;
  /** What client.ticket(this) would put on paper, without printing. */
  preview(client: CorvaneClient): Promise<Preview>;
}

export declare function receipt(options?: Omit<TicketParams, 'lines'>): Receipt;
export declare function pictureInfo(
  bytes: Uint8Array | ArrayBuffer | ArrayBufferView,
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
    | 'limit'
    | 'picture'
    | 'signer';
}
export declare class AgentNotRunningError extends CorvaneError {
  readonly code: 'agent-not-running';
  readonly ports: number[];
  /** Ports whose agent belongs to another user of this machine (they answer 403). */
  readonly otherUsers: number[];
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
  /** "sitio no autorizado: ORIGIN" for a refused request; "refused" when connect() found the site refused. */
  readonly agentMessage: string;
  /** The refused request's method; "access.state" when connect() found the site refused. */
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
/** A picture that could not be read; source is what the page gave. */
export declare class PictureError extends CorvaneError {
  readonly code: 'picture';
  readonly source: unknown;
}
/** The signer failed or gave no {keyId, signature}; cause is its error. */
export declare class SignerError extends CorvaneError {
  readonly code: 'signer';
  readonly cause: unknown;
}
