// Shared by the browser tests and the benchmark: a private static server for the site on 127.0.0.1, and
// Debian's chromium driven by puppeteer-core, headless on SwiftShader or headful on the display's GL.
'use strict';
const fs = require('fs');
const http = require('http');
const os = require('os');
const path = require('path');
const puppeteer = require('puppeteer-core');

const types = {
  '.html': 'text/html', '.js': 'text/javascript', '.css': 'text/css', '.wasm': 'application/wasm',
  '.txt': 'text/plain', '.png': 'image/png', '.mp3': 'audio/mpeg', '.obj': 'text/plain',
  '.vs': 'text/plain', '.fs': 'text/plain',
};

// Serves root on a free port of 127.0.0.1. override(urlPath) may give {status, body} instead of the file.
function serve(root, override) {
  return new Promise((resolve) => {
    const server = http.createServer((request, response) => {
      const urlPath = decodeURIComponent(new URL(request.url, 'http://x').pathname);
      const replaced = override ? override(urlPath) : null;
      if (replaced) {
        response.writeHead(replaced.status, {'Content-Type': 'text/plain'});
        response.end(replaced.body || '');
        return;
      }
      const file = path.join(root, path.normalize(urlPath === '/' ? '/index.html' : urlPath));
      if (!file.startsWith(root) || !fs.existsSync(file) || fs.statSync(file).isDirectory()) {
        response.writeHead(404, {'Content-Type': 'text/plain'});
        response.end('not found');
        return;
      }
      response.writeHead(200, {'Content-Type': types[path.extname(file)] || 'application/octet-stream'});
      fs.createReadStream(file).pipe(response);
    });
    // A port of one's own may be given (MARROWICK_WEB_PORT); else any free one.
    server.listen(Number(process.env.MARROWICK_WEB_PORT || 0), '127.0.0.1', () => resolve({server, url: 'http://127.0.0.1:' + server.address().port + '/'}));
  });
}

// gpu: 'swiftshader' (headless, no display needed) or 'gl' (headful, on the display's GL: llvmpipe
// under Xvfb).
async function launch(gpu) {
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'marrowick-chromium-'));
  const args = [
    '--no-sandbox', '--disable-background-networking', '--disable-component-update', '--disable-sync',
    '--no-first-run', '--disable-quic', '--no-default-browser-check', '--user-data-dir=' + profile,
    '--window-size=1280,720', '--disable-gpu-driver-bug-workarounds',
  ];
  if (gpu === 'gl') {
    args.push('--use-angle=gl', '--ignore-gpu-blocklist', '--enable-unsafe-swiftshader');
  } else {
    args.push('--headless=new', '--use-angle=swiftshader', '--enable-unsafe-swiftshader');
  }
  const browser = await puppeteer.launch({
    executablePath: process.env.CHROMIUM || '/usr/bin/chromium',
    headless: false,  // the flags above say how
    args,
    defaultViewport: {width: 1280, height: 720},
    protocolTimeout: 600000,
  });
  browser.on('disconnected', () => {
    try {
      fs.rmSync(profile, {recursive: true, force: true, maxRetries: 5, retryDelay: 200});
    } catch (e) {
      // chromium's last writes may still be on their way; the folder is in the temporary directory
    }
  });
  return browser;
}

// A page that records what goes to the console and every page error.
async function openPage(browser, url) {
  const page = await browser.newPage();
  const console_ = [];
  page.on('console', (message) => console_.push({type: message.type(), text: message.text()}));
  page.on('pageerror', (error) => console_.push({type: 'pageerror', text: String(error)}));
  page.on('requestfailed', (request) => console_.push({type: 'requestfailed', text: request.url()}));
  await page.goto(url);
  return {page, console: console_};
}

// Holds the page's still (window.marrowick.still) against a PNG: the number of pixels whose red, green
// or blue differ by more than tolerance, how many of those match no pixel next to them in the PNG either
// (an edge one pixel further along is matched), the largest channel difference, and with diff a PNG data URL
// that shows the differing pixels in red over the PNG, dimmed.
function compareStill(page, png, tolerance, diff) {
  return page.evaluate(async (pngBase64, tolerance, diff) => {
    const bytes = Uint8Array.from(atob(pngBase64), (c) => c.charCodeAt(0));
    const bitmap = await createImageBitmap(new Blob([bytes], {type: 'image/png'}),
                                           {colorSpaceConversion: 'none', premultiplyAlpha: 'none'});
    const still = window.marrowick.still;
    if (bitmap.width !== still.width || bitmap.height !== still.height) {
      return {differing: still.width * still.height, unmatched: still.width * still.height, largest: 255};
    }
    const canvas = new OffscreenCanvas(bitmap.width, bitmap.height);
    const context = canvas.getContext('2d', {willReadFrequently: true});
    context.drawImage(bitmap, 0, 0);
    const image = context.getImageData(0, 0, bitmap.width, bitmap.height);
    const other = image.data;
    const width = bitmap.width;
    const height = bitmap.height;
    const distance = (i, j) => Math.max(Math.abs(other[j] - still.rgba[i]), Math.abs(other[j + 1] - still.rgba[i + 1]),
                                        Math.abs(other[j + 2] - still.rgba[i + 2]));
    let differing = 0;
    let unmatched = 0;
    let largest = 0;
    const worsts = new Uint8Array(width * height);
    for (let p = 0; p < width * height; ++p) {
      const i = p * 4;
      const worst = distance(i, i);
      worsts[p] = worst;
      largest = Math.max(largest, worst);
      if (worst <= tolerance) continue;
      ++differing;
      // An edge that one rasteriser puts a pixel further along: some pixel next to it in the PNG matches.
      const x = p % width;
      const y = (p - x) / width;
      let matched = false;
      for (let dy = -1; dy <= 1 && !matched; ++dy) {
        for (let dx = -1; dx <= 1 && !matched; ++dx) {
          const nx = x + dx;
          const ny = y + dy;
          if (nx < 0 || ny < 0 || nx >= width || ny >= height) continue;
          if (distance(i, (ny * width + nx) * 4) <= tolerance) matched = true;
        }
      }
      if (!matched) ++unmatched;
    }
    for (let i = 0; i < other.length; i += 4) {
      const worst = worsts[i / 4];
      if (diff) {
        for (let c = 0; c < 3; ++c) other[i + c] = worst > tolerance ? (c === 0 ? 255 : 0) : other[i + c] >> 2;
      }
    }
    let url = null;
    if (diff) {
      context.putImageData(image, 0, 0);
      const blob = await canvas.convertToBlob({type: 'image/png'});
      url = await new Promise((resolve) => {
        const reader = new FileReader();
        reader.onload = () => resolve(reader.result);
        reader.readAsDataURL(blob);
      });
    }
    return {differing, unmatched, largest, diff: url};
  }, png.toString('base64'), tolerance, !!diff);
}

// The site built by scripts/web.sh --build, and the desktop build that holds the frame renderer.
const root = path.resolve(__dirname, '../..');
const site = process.env.MARROWICK_SITE || path.join(root, 'build-web/site');
const desktopBuild = process.env.MARROWICK_DESKTOP_BUILD || path.join(root, 'build');

// Checks of one test program: each failure is printed, and the exit status says whether any failed.
const failures = [];
function check(ok, what) {
  console.log((ok ? 'ok     ' : 'FAILED ') + what);
  if (!ok) failures.push(what);
}
function finish() {
  console.log(failures.length ? failures.length + ' check(s) failed' : 'all checks passed');
  process.exit(failures.length ? 1 : 0);
}

module.exports = {serve, launch, openPage, compareStill, root, site, desktopBuild, check, finish};
