// A shop's till page, as a web developer writes it against the client
// installed from its npm tarball; package.test.js bundles it with esbuild and
// drives it in Chromium through window.till.
import { CorvaneError, PictureError, SiteRefusedError, connect, receipt, targetKey } from 'corvane';

let client = null;

/** A solid black picture: on paper, a band of the given width in dots. */
function blackCanvas(width, height = 8) {
  const canvas = document.createElement('canvas');
  canvas.width = width;
  canvas.height = height;
  const g = canvas.getContext('2d');
  g.fillStyle = '#000';
  g.fillRect(0, 0, width, height);
  return canvas;
}

function blackOffscreen(width, height = 8) {
  const canvas = new OffscreenCanvas(width, height);
  const g = canvas.getContext('2d');
  g.fillStyle = '#000';
  g.fillRect(0, 0, width, height);
  return canvas;
}

const blackBlob = (width, type = 'image/png') => blackOffscreen(width).convertToBlob({ type });

function loadedImage(src) {
  const img = new Image();
  img.src = src;
  return img;
}

function described(e) {
  return {
    name: e.name,
    code: e.code,
    message: e.message,
    corvane: e instanceof CorvaneError,
    refused: e instanceof SiteRefusedError,
    picture: e instanceof PictureError,
  };
}

window.till = {
  async connect() {
    try {
      client = await connect({ reconnect: false });
      return { state: client.state, access: client.access, port: client.port };
    } catch (e) {
      return { error: described(e) };
    }
  },

  /** One ticket with a picture of every kind, each its own width: 40, 48, ... 96 dots. */
  async printPictures(printer) {
    const sources = [
      blackCanvas(40),
      blackOffscreen(48),
      await blackBlob(56),
      new File([await blackBlob(64)], 'logo.png', { type: 'image/png' }),
      loadedImage(URL.createObjectURL(await blackBlob(72))),
      await createImageBitmap(blackCanvas(80)),
      '/pictures/black-88.png',
      await blackBlob(96, 'image/webp'),
    ];
    const r = sources.reduce((t, source) => t.image(source), receipt({ printer, job: 'Pictures' }));
    const job = await client.ticket(r.feed(1));
    return { state: job.state, printer: job.printer, key: targetKey(printer) };
  },

  /** A ticket whose only picture cannot be read: what the page is told. */
  async brokenPicture(printer, kind) {
    const sources = {
      missing: () => '/pictures/missing.png',
      unreachable: () => 'http://127.0.0.1:9/logo.png',
      broken: () => '/pictures/broken.png',
      'not-a-picture': () => new Blob(['hola'], { type: 'text/plain' }),
      'img-404': () => loadedImage('/pictures/missing.png'),
    };
    try {
      const job = await client.ticket(receipt({ printer }).image(sources[kind]()).feed(1));
      return { printed: job.state };
    } catch (e) {
      return described(e);
    }
  },
};
