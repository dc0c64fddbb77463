// The demo page: every feature of the client, and why it cannot connect when
// it cannot.
import {
  checkRequirements,
  connect,
  defaultPorts,
  isLoopbackPage,
  permissionState,
  receipt,
  serialBauds,
  targetKey,
} from '../js/corvane.js';

const $ = (id) => document.getElementById(id);
let client = null;
// Printers added on this page: network printers, serial ports with their
// line, USB printers.
const extraPrinters = [];
// The serial ports printers.find listed last.
let foundPorts = [];

const titles = {
  'agent-not-running': 'Corvane is not running',
  'agent-too-old': 'Corvane is too old for this page',
  'blocked-by-browser': 'Local Network Access',
  'site-refused': 'This site was refused',
  'agent-error': 'Corvane reported an error',
  'connection-lost': 'Connection lost',
  limit: 'Over Corvane\'s limits',
};

const hints = {
  'agent-not-running': 'Start Corvane on this computer (it listens on ports 8765 to 8769), then connect again.',
  'agent-too-old': 'Install a newer Corvane.',
  'blocked-by-browser': {
    denied: 'The browser was told not to let this site reach this computer. Allow "local network access" for it ' +
      'in the site settings (the icon left of the address), then connect again.',
    dismissed: 'Click "Connect to Corvane" again and answer the browser\'s question with Allow.',
    'needs-user-gesture': 'Click "Connect to Corvane": the browser asks only after a click.',
    'insecure-context': 'Open this page over https: the browser lets only secure pages reach this computer.',
  },
  'site-refused':
    'The Corvane user refused this site. Remove it under "Sitios permitidos" in Corvane\'s menu, then try again.',
  'agent-error': 'Corvane could not do this request.',
  'connection-lost': 'The connection to Corvane ended; the client connects again by itself.',
  limit: 'The request breaks one of Corvane\'s limits and was not sent.',
};

function log(text) {
  const li = document.createElement('li');
  li.textContent = `${new Date().toLocaleTimeString()}  ${text}`;
  $('log').prepend(li);
}

function badge(el, text, kind = text) {
  el.textContent = text;
  el.className = `badge ${kind}`;
}

function showProblem(error) {
  const box = $('problem');
  if (!error) {
    box.hidden = true;
    return;
  }
  box.hidden = false;
  box.dataset.kind = error.code || 'error';
  $('error-kind').textContent = titles[error.code] || error.name;
  $('error-message').textContent = error.message;
  const hint = hints[error.code];
  $('error-hint').textContent = (typeof hint === 'object' ? hint[error.reason] : hint) || '';
}

/** Runs an action, showing its error where the page shows problems. */
async function attempt(action) {
  try {
    showProblem(null);
    return await action();
  } catch (e) {
    showProblem(e);
    log(`error: ${e.code || e.name}: ${e.message}`);
    return undefined;
  }
}

function enable(open) {
  for (const el of document.querySelectorAll('[data-needs="open"]')) el.disabled = !open;
}

async function showPermission() {
  const state = await permissionState();
  // A page served from this computer is not gated, whatever the state says.
  if (state === 'prompt' && isLoopbackPage()) badge($('permission'), 'not needed (page on this computer)', 'granted');
  else badge($('permission'), state);
  return state;
}

// -- printers -------------------------------------------------------------

const flowNames = { rtscts: 'RTS/CTS', xonxoff: 'XON/XOFF', none: 'no flow control' };

/** What the page shows for a printer: the name printers.find gave it, and the line chosen here. */
function targetLabel(t) {
  if (typeof t === 'string') return t;
  if (t.host) return `${t.host}:${t.port || 9100}`;
  if (t.usb) return t.name || `USB ${t.usb}`;
  const line = t.baud || t.flow ? `, ${t.baud || 9600} baud, ${flowNames[t.flow || 'rtscts']}` : '';
  return (t.name || t.serial) + line;
}

function note(text) {
  const li = document.createElement('li');
  li.className = 'note';
  li.textContent = text;
  return li;
}

/**
 * The printers printers.find lists (the spooler's by name, then the serial
 * ports and USB printers wired to this computer) and those added here, each
 * on its own: a list that fails or is empty (Linux without CUPS) leaves the
 * printers added, and the status of one printer does not wait for another.
 * A printer added here stands for the one listed with its key (a serial port
 * found, given its line). The printer chosen stays chosen; choose: the key of
 * the printer to choose instead.
 */
async function loadPrinters(choose = $('printer').selectedOptions[0]?.dataset.key) {
  const [names, def] = await Promise.allSettled([client.printers.find(), client.printers.getDefault()]);
  const system = names.status === 'fulfilled' ? names.value : [];
  const defaultName = def.status === 'fulfilled' ? def.value : '';
  const added = new Set(extraPrinters.map(targetKey));
  const targets = [...system.filter((t) => !added.has(targetKey(t))), ...extraPrinters];
  const list = $('printers');
  const select = $('printer');
  list.replaceChildren();
  select.replaceChildren();
  if (names.status === 'rejected') {
    list.append(note(`The system's printers could not be listed: ${names.reason.message}`));
    log(`printers.find: ${names.reason.message}`);
  } else if (!system.length) {
    list.append(note('No printers of the system nor wired to it: add a network, serial or USB printer below.'));
  }
  foundPorts = system.filter((t) => typeof t === 'object' && t.serial);
  $('serial-ports').replaceChildren(
    ...foundPorts.map((t) => Object.assign(document.createElement('option'), { value: t.serial, label: t.name })),
  );
  const chosen = targets.some((t) => targetKey(t) === choose) ? choose : undefined;
  for (const t of targets) {
    const li = document.createElement('li');
    li.dataset.printer = targetLabel(t);
    li.dataset.key = targetKey(t);
    const name = document.createElement('span');
    name.textContent = targetLabel(t) + (t === defaultName ? ' (default)' : '');
    const status = document.createElement('span');
    status.className = 'badge';
    status.textContent = '…';
    const detail = document.createElement('span');
    detail.className = 'detail';
    li.append(name, detail, status);
    list.append(li);
    const option = document.createElement('option');
    option.value = JSON.stringify(t);
    option.dataset.key = targetKey(t);
    option.textContent = name.textContent;
    option.selected = chosen === undefined ? t === defaultName : option.dataset.key === chosen;
    select.append(option);
  }
  // The printer chosen is part of every preview's request.
  scheduleAllPreviews();
  await client.printers.subscribe(targets);
  // Subscriptions push changes; the current state is read once.
  await Promise.all(
    targets.map(async (t) => {
      try {
        showStatus(await client.printers.status(t));
      } catch (e) {
        showStatus({ key: targetKey(t), state: 'error', warning: '', detail: e.message });
      }
    }),
  );
}

/** Shows a status on the printer of its key (status records and events carry it). */
function showStatus(status) {
  for (const li of $('printers').querySelectorAll('li[data-key]')) {
    if (li.dataset.key !== status.key) continue;
    const [, detail, badgeEl] = li.children;
    badge(badgeEl, status.warning ? `${status.state}, ${status.warning}` : status.state, status.warning || status.state);
    detail.textContent = status.detail || '';
  }
}

/** "host", "host:port", "[v6]" or "[v6]:port"; the port is 9100 when left out. */
function networkPrinter(text) {
  const m = /^\[([^\]]+)\](?::(\d+))?$/.exec(text) || /^([^:\s]+)(?::(\d+))?$/.exec(text);
  if (!m) return null;
  return m[2] ? { host: m[1], port: Number(m[2]) } : { host: m[1] };
}

/** A serial port with the line chosen in the form, named as printers.find named it. */
function serialPrinter() {
  const port = $('serial-port').value.trim();
  if (!port) return null;
  const printer = { serial: port, baud: Number($('serial-baud').value), flow: $('serial-flow').value };
  const found = foundPorts.find((t) => targetKey(t) === targetKey(printer));
  return found ? { name: found.name, ...printer } : printer;
}

/**
 * Adds a printer to those of the page, in place of one of its key, and
 * chooses it. The agent reads it when the page subscribes to the printers:
 * one it does not take (a USB id it cannot read) is left out again, and the
 * agent's reason is shown.
 */
async function addPrinter(printer) {
  const key = targetKey(printer);
  const before = [...extraPrinters];
  const was = $('printer').selectedOptions[0]?.dataset.key;
  const at = extraPrinters.findIndex((p) => targetKey(p) === key);
  if (at >= 0) extraPrinters[at] = printer;
  else extraPrinters.push(printer);
  try {
    await loadPrinters(key);
  } catch (e) {
    extraPrinters.splice(0, extraPrinters.length, ...before);
    // The agent's reason is the error to show, whatever the list does now.
    await loadPrinters(was).catch(() => {});
    throw e;
  }
  log(`printer ${targetLabel(printer)} added (${key})`);
}

function selectedPrinter() {
  const value = $('printer').value;
  return value ? JSON.parse(value) : undefined;
}

// -- the queue ------------------------------------------------------------

async function loadQueue() {
  const jobs = await client.queue.list();
  const body = $('queue');
  body.replaceChildren();
  if (!jobs.length) body.innerHTML = '<tr class="empty"><td colspan="6">No jobs yet.</td></tr>';
  for (const job of jobs.slice(-15).reverse()) {
    const tr = document.createElement('tr');
    tr.dataset.job = job.id;
    for (const [text, cls] of [
      [job.name, ''],
      [job.printer, ''],
      [job.state, 'state'],
      [String(job.attempts), ''],
      [job.error, 'error'],
    ]) {
      const td = document.createElement('td');
      if (cls === 'state') {
        const b = document.createElement('span');
        badge(b, text);
        td.append(b);
      } else {
        td.textContent = text;
        td.className = cls;
      }
      tr.append(td);
    }
    const actions = document.createElement('td');
    if (job.state === 'queued') {
      for (const [label, fn] of [
        ['Retry', () => client.queue.retry(job.id)],
        ['Cancel', () => client.queue.cancel(job.id)],
      ]) {
        const b = document.createElement('button');
        b.className = 'small';
        b.textContent = label;
        b.addEventListener('click', () => attempt(async () => {
          log(`${label.toLowerCase()} ${job.id}: ${await fn()}`);
          await loadQueue();
        }));
        actions.append(b);
      }
    }
    tr.append(actions);
    body.append(tr);
  }
}

// -- printing -------------------------------------------------------------

function drawPicture() {
  const canvas = $('picture');
  const g = canvas.getContext('2d');
  g.fillStyle = '#fff';
  g.fillRect(0, 0, canvas.width, canvas.height);
  g.fillStyle = '#000';
  g.beginPath();
  g.arc(80, 80, 60, 0, 2 * Math.PI);
  g.fill();
  g.fillStyle = '#fff';
  g.font = 'bold 54px sans-serif';
  g.fillText('C', 62, 99);
  g.fillStyle = '#000';
  g.font = 'bold 40px sans-serif';
  g.fillText('Corvane', 160, 78);
  g.font = '20px sans-serif';
  g.fillText('from a canvas', 160, 110);
  return canvas;
}

// The sample ticket's items as the page starts with them: "name = price".
const sampleItems = ['1x Café con leche = 1,80 €', '2x Tostada = 5,00 €', '1x Zumo de naranja = 4,50 €'];

/** The items of the editor, one a line: {name, price}; a line without "=" has no price. */
function ticketItems() {
  return $('ticket-items')
    .value.split('\n')
    .map((line) => line.trim())
    .filter(Boolean)
    .map((line) => {
      const at = line.lastIndexOf('=');
      return at < 0 ? { name: line, price: '' } : { name: line.slice(0, at).trim(), price: line.slice(at + 1).trim() };
    });
}

/** Cents of a price in euros with a decimal comma ("1,80 €"); 0 for one that is none. */
function cents(price) {
  const m = /^(\d+)(?:,(\d{1,2}))?/.exec(price.replace(/\s/g, ''));
  return m ? Number(m[1]) * 100 + Number((m[2] || '0').padEnd(2, '0')) : 0;
}

function euros(total) {
  return `${Math.floor(total / 100)},${String(total % 100).padStart(2, '0')} €`;
}

function sampleTicket(printer) {
  const r = receipt({ printer, cut: true, job: 'Demo ticket' })
    .image(drawPicture(), { maxWidth: 384 })
    .text($('ticket-title').value, { align: 'center', bold: true, size: 2 })
    .text('Calle Mayor 1 · 28001 Madrid', { align: 'center' })
    .line();
  let total = 0;
  for (const { name, price } of ticketItems()) {
    r.cols(name, price);
    total += cents(price);
  }
  return r
    .line('=')
    .cols('TOTAL', euros(total), { bold: true, size: 2 })
    .feed(1)
    .qr('https://corvane.example/ticket/0001', { align: 'center', size: 6 })
    .barcode('0001234567')
    .text($('ticket-footer').value, { align: 'center' })
    .feed(2);
}

const htmlReceipt = `<div style="font-family: sans-serif; text-align: center">
  <h2 style="margin: 0">Café del Puerto</h2>
  <p style="margin: 4px 0">HTML receipt</p>
  <table style="width: 100%; font-size: 16px">
    <tr><td style="text-align: left">Café con leche</td><td style="text-align: right">1,80 €</td></tr>
    <tr><td style="text-align: left"><b>Total</b></td><td style="text-align: right"><b>1,80 €</b></td></tr>
  </table>
</div>`;

const rawSample = 'Corvane: raw bytes\n\n';

/**
 * What each print button sends: the request (call), its params as the
 * editors hold them now, the client's method that prints them, the editors
 * whose changes redraw its preview, and the name of its preview.
 */
const jobs = {
  'print-ticket': {
    name: 'ticket',
    call: 'ticket',
    params: () => sampleTicket(selectedPrinter()),
    print: (params) => client.ticket(params),
    editors: ['ticket-title', 'ticket-items', 'ticket-footer'],
  },
  'print-picture': {
    name: 'picture',
    call: 'ticket',
    params: () => receipt({ printer: selectedPrinter(), job: 'Demo picture' }).image(drawPicture(), { dither: true }).feed(3),
    print: (params) => client.ticket(params),
    editors: [],
  },
  'print-html': {
    name: 'html',
    call: 'html',
    params: () => ({ printer: selectedPrinter(), html: $('html-source').value, widthDots: 384, job: 'Demo HTML' }),
    print: (params) => client.html(params),
    editors: ['html-source'],
  },
  'print-raw': {
    name: 'raw',
    call: 'print',
    params: () => ({ printer: selectedPrinter(), data: new TextEncoder().encode(`\x1b@${$('raw-text').value}`), job: 'Demo raw' }),
    print: (params) => client.print(params),
    editors: ['raw-text'],
  },
  'open-drawer': {
    name: 'drawer',
    call: 'openDrawer',
    params: () => ({ printer: selectedPrinter() }),
    print: (params) => client.openDrawer(params.printer),
    editors: [],
  },
};

function wireActions() {
  for (const [id, job] of Object.entries(jobs)) {
    $(id).addEventListener('click', () => attempt(async () => {
      $('last-job').textContent = 'Sending…';
      const summary = await job.print(job.params());
      $('last-job').textContent = `${id}: job ${summary.id} ${summary.state}${summary.error ? ` (${summary.error})` : ''}`;
      $('last-job').dataset.state = summary.state;
      log(`${id}: job ${summary.id} ${summary.state}`);
      await loadQueue();
    }));
    for (const editor of job.editors) $(editor).addEventListener('input', () => schedulePreview(id));
  }
  $('printer').addEventListener('change', () => scheduleAllPreviews());
}

// -- previews -------------------------------------------------------------

// Typing waits this long after the last key before a preview is asked for.
const previewDelayMs = 300;
// Per print button: its pending redraw, the number of its latest request, and
// the object URL of the PNG shown.
const panes = new Map(Object.keys(jobs).map((id) => [id, { timer: 0, asked: 0, url: '' }]));

function schedulePreview(id, delay = previewDelayMs) {
  const pane = panes.get(id);
  clearTimeout(pane.timer);
  pane.timer = setTimeout(() => drawPreview(id), delay);
}

function scheduleAllPreviews(delay) {
  for (const id of panes.keys()) schedulePreview(id, delay);
}

function figureOf(id) {
  return $(`preview-${jobs[id].name}`);
}

/** Asks Corvane to draw the job of a print button; only the answer to the latest request is shown. */
async function drawPreview(id) {
  const pane = panes.get(id);
  const asked = ++pane.asked;
  if (!client || client.state !== 'open' || client.access === 'refused') return;
  const job = jobs[id];
  figureOf(id).dataset.state = 'drawing';
  let preview = null;
  let error = null;
  try {
    preview = await client.preview(job.call, job.params());
  } catch (e) {
    error = e;
  }
  // A later request is on its way (the text changed meanwhile): its answer is the one to show.
  if (asked !== pane.asked) return;
  showPreview(id, preview, error);
}

function span(text, className = '') {
  return Object.assign(document.createElement('span'), { textContent: text, className });
}

function showPreview(id, preview, error) {
  const pane = panes.get(id);
  const figure = figureOf(id);
  const img = figure.querySelector('img');
  const caption = figure.querySelector('figcaption');
  if (pane.url) URL.revokeObjectURL(pane.url);
  pane.url = '';
  if (error) {
    figure.dataset.state = 'error';
    img.removeAttribute('src');
    caption.replaceChildren(span(`No preview: ${error.message}`, 'error'));
    return;
  }
  pane.url = URL.createObjectURL(preview.blob);
  img.src = pane.url;
  // Half size, about the paper's own on most screens.
  img.style.width = `${preview.width / 2}px`;
  img.dataset.width = preview.width;
  img.dataset.height = preview.height;
  const save = Object.assign(document.createElement('a'), {
    href: pane.url,
    download: `corvane-${jobs[id].name}-preview.png`,
    textContent: 'Save PNG',
    className: 'save',
  });
  caption.replaceChildren(span(`${preview.width} × ${preview.height} dots`), save);
  if (preview.notes.length) {
    const notes = document.createElement('ul');
    notes.className = 'notes';
    for (const text of preview.notes) notes.append(Object.assign(document.createElement('li'), { textContent: text }));
    caption.append(notes);
  }
  figure.dataset.state = 'shown';
}

// -- signed authentication -------------------------------------------------

async function backendSigner({ nonce, origin }) {
  const res = await fetch($('sign-url').value, {
    method: 'POST',
    headers: { 'Content-Type': 'application/json' },
    body: JSON.stringify({ nonce, origin }),
  });
  if (!res.ok) throw new Error(`the backend answered ${res.status}`);
  return res.json();
}

async function authenticate() {
  await attempt(async () => {
    $('auth-result').textContent = 'Asking the backend…';
    await client.authenticate(backendSigner);
    $('auth-result').textContent = 'Authenticated: this connection may print without a question.';
    $('auth-result').dataset.state = 'ok';
    log('auth: signature accepted');
  });
  if ($('auth-result').dataset.state !== 'ok') $('auth-result').textContent = 'Not authenticated.';
}

// -- connecting -----------------------------------------------------------

const accessTexts = {
  allowed: 'allowed',
  signed: 'let in by the signature of the backend',
  ask: 'Corvane will ask the till\'s user at the first request',
  refused: 'refused by the till\'s user',
  unknown: 'unknown (this Corvane cannot say)',
};

function showAccess(access) {
  badge($('access'), accessTexts[access] || access, access);
  $('access').dataset.access = access;
}

function showConnection(state = client ? client.state : 'not connected') {
  badge($('state'), state, client ? client.state : state === 'refused' ? 'refused' : 'closed');
  const ports = `${defaultPorts[0]}–${defaultPorts[defaultPorts.length - 1]}`;
  $('port').textContent = client && client.port ? `${client.port} (found among ${ports})` : '–';
  $('version').textContent = client && client.version ? client.version : '–';
  $('nonce').textContent = client && client.nonce ? client.nonce : '–';
  enable(Boolean(client && client.state === 'open'));
}

async function start() {
  if (client) client.close();
  client = null;
  badge($('state'), 'connecting…', 'reconnecting');
  // ?sign=URL: authenticate every connection through that backend before
  // anything else, so the site is never the subject of a permission question.
  const signUrl = new URLSearchParams(location.search).get('sign');
  if (signUrl) $('sign-url').value = signUrl;
  let refused = false;
  try {
    showProblem(null);
    // No `requires` here: it is checked with getVersion, which for a site
    // still to be asked would ask on connecting. The page says first where
    // the site stands, then checks the features below.
    client = await connect({ signer: signUrl ? backendSigner : undefined });
  } catch (e) {
    showProblem(e);
    log(`error: ${e.code || e.name}: ${e.message}`);
    // Refused on connecting: nobody was asked, and the client has ended.
    refused = e.code === 'site-refused';
    if (refused) showAccess('refused');
  }
  if (client && signUrl) {
    $('auth-result').textContent = 'Authenticated on connecting: this connection may print without a question.';
    $('auth-result').dataset.state = 'ok';
  }
  await showPermission();
  showConnection(refused ? 'refused' : undefined);
  if (!client) return;
  log(`connected to Corvane ${client.version}: found on port ${client.port}; this site: ${client.access}`);
  showAccess(client.access);
  client.on('state', (state) => {
    log(`connection ${state}`);
    showConnection();
  });
  client.on('access', (access) => {
    log(`this site: ${access}`);
    showAccess(access);
  });
  client.on('error', (e) => {
    showProblem(e);
    log(`error after reconnecting: ${e.code}: ${e.message}`);
  });
  client.on('reconnect', () => attempt(async () => {
    $('auth-result').textContent = 'The connection is new: authenticate again if needed.';
    delete $('auth-result').dataset.state;
    await loadPrinters();
    await loadQueue();
  }));
  client.on('job', (e) => {
    log(`job ${e.id}: ${e.state}${e.error ? ` (${e.error})` : ''}, attempt ${e.attempts}`);
    attempt(loadQueue);
  });
  client.on('printer.status', (e) => {
    log(`printer ${e.status.printer}: ${e.status.state}${e.status.warning ? ', ' + e.status.warning : ''}`);
    showStatus({ ...e.status, key: e.key });
  });
  const version = await attempt(async () => {
    const v = await client.getVersion();
    checkRequirements(v, { features: ['ticket', 'queue', 'status'] });
    return v;
  });
  if (version) $('features').textContent = version.features.join(', ');
  await attempt(loadPrinters);
  await attempt(loadQueue);
}

async function init() {
  $('origin').textContent = `${location.origin}${isSecureContext ? '' : ' (not a secure context)'}`;
  enable(false);
  drawPicture();
  $('ticket-items').value = sampleItems.join('\n');
  $('html-source').value = htmlReceipt;
  $('raw-text').value = rawSample;
  for (const figure of document.querySelectorAll('.preview figcaption')) figure.textContent = 'Connect to see the preview.';
  wireActions();
  $('connect').addEventListener('click', start);
  $('authenticate').addEventListener('click', authenticate);
  for (const baud of serialBauds) {
    const option = Object.assign(document.createElement('option'), { value: baud, textContent: baud });
    option.selected = baud === 9600;
    $('serial-baud').append(option);
  }
  $('add-net').addEventListener('click', () => attempt(async () => {
    const printer = networkPrinter($('net-printer').value.trim());
    if (!printer) {
      log('network printer: write host, host:port or [IPv6]:port');
      return;
    }
    await addPrinter(printer);
  }));
  $('add-serial').addEventListener('click', () => attempt(async () => {
    const printer = serialPrinter();
    if (!printer) {
      log('serial printer: write its port, COM3 or /dev/ttyUSB0');
      return;
    }
    await addPrinter(printer);
  }));
  $('add-usb').addEventListener('click', () => attempt(async () => {
    const id = $('usb-printer').value.trim();
    if (!id) {
      log('USB printer: write vendor:product, 04b8:0202, and perhaps :serial number');
      return;
    }
    await addPrinter({ usb: id });
  }));
  // Never ask on page load: connect by itself only when nothing would be asked.
  const state = await showPermission();
  if (state === 'granted' || state === 'unknown' || (state === 'prompt' && isLoopbackPage())) await start();
  else log(`local network permission is "${state}": click "Connect to Corvane"`);
}

init();
