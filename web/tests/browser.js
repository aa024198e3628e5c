// Shared by the browser tests and the benchmark: a private static server for the site on 127.0.0.1, and
// Debian's browsers: chromium driven by puppeteer-core, headless on SwiftShader or headful on the
// display's GL (launch, openPage), and the three engines behind one small interface (openEngine).
'use strict';
const {spawn, spawnSync} = require('child_process');
const fs = require('fs');
const http = require('http');
const net = require('net');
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
      // Nothing is kept by the browser: a test may serve a file one way and then another.
      const fresh = {'Cache-Control': 'no-store'};
      if (replaced) {
        response.writeHead(replaced.status, {'Content-Type': 'text/plain', ...fresh});
        response.end(replaced.body || '');
        return;
      }
      const file = path.join(root, path.normalize(urlPath === '/' ? '/index.html' : urlPath));
      if (!file.startsWith(root) || !fs.existsSync(file) || fs.statSync(file).isDirectory()) {
        response.writeHead(404, {'Content-Type': 'text/plain', ...fresh});
        response.end('not found');
        return;
      }
      response.writeHead(200, {'Content-Type': types[path.extname(file)] || 'application/octet-stream', ...fresh});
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

// The three engines behind one interface, each headful on the display's GL (Mesa's llvmpipe under
// Xvfb). Two drivers are needed, as no protocol reaches all three of Debian's engines:
// - Chromium (CDP) and Firefox ESR (WebDriver BiDi, the only protocol its remote agent speaks; Debian has
//   no geckodriver for classic WebDriver) are driven by puppeteer-core.
// - WebKitGTK's MiniBrowser is driven by WebKitWebDriver, classic WebDriver over HTTP. Debian's WebKitGTK
//   is built without WebDriver BiDi: a new session asking for it ({webSocketUrl: true}) is refused with
//   "session not created: Failed to match capabilities", so there is no socket for puppeteer to connect to.
//   const browser = await openEngine('firefox', {env, phone, noFullscreen});   env: extra environment for
//       the browser; phone: WebKit draws 3 device pixels a CSS pixel (it must be known before the browser
//       starts); noFullscreen: pages are offered no full screen, as by Safari on the iPhone (WebKit
//       switches the feature off; Chromium and Firefox tell the page so before its scripts run); init: a
//       function run in each page before its scripts (Chromium and Firefox)
//   const tab = await browser.open(url, {width, height, phone});   phone: touch at 3x (Chromium; Firefox
//       and WebKit: the 3x screen, no touch)
//   await tab.waitFor(fn, timeoutMs, ...args); await tab.evaluate(fn, ...args); await tab.click('#play');
//   await tab.tap('#play'); await tab.tapAt(x, y); await tab.key('f'); await tab.key('Shift+Tab');
//   await tab.screenshot();
//   tab.messages(): console lines and page errors seen
const engines = ['chromium', 'firefox', 'webkit'];

// What the page says of itself, for a wait that timed out: its state, frames, music time, sound and the
// program's last lines on standard error. evaluate runs a function in the page.
async function pageSays(evaluate) {
  try {
    return JSON.stringify(await evaluate(() => {
      const page = window.marrowick || {};
      const says = {state: page.state, frames: page.frames, musicTime: page.musicTime, silent: page.silent,
                    soundBack: page.soundBack, errors: (page.errors || []).slice(-3)};
      // The sound layer's own state, where the program has it.
      if (typeof webAudio !== 'undefined') {
        const context = webAudio.context || webAudio.late;
        says.sound = {context: context ? context.state + ' at ' + context.currentTime.toFixed(3) + ' s' : null,
                      running: webAudio.running, givenUp: webAudio.givenUp,
                      sounds: webAudio.sounds.filter(Boolean).map((s) => s.buffer ? 'decoded' : s.failed ? 'failed' : 'decoding'),
                      channels: webAudio.channels.filter(Boolean).map((c) => c.state)};
      }
      return says;
    }));
  } catch (e) {
    return 'no answer (' + e.message + ')';
  }
}
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// Firefox's own settings: WebGL on llvmpipe, no first-run pages, full screen without its animation.
const firefoxPrefs = {
  'webgl.force-enabled': true,
  'webgl.disable-fail-if-major-performance-caveat': true,
  'gfx.webrender.software': false,
  'browser.shell.checkDefaultBrowser': false,
  'datareporting.policy.dataSubmissionEnabled': false,
  'toolkit.telemetry.reportingpolicy.firstRun': false,
  'app.update.enabled': false,
  'full-screen-api.transition-duration.enter': '0 0',
  'full-screen-api.transition-duration.leave': '0 0',
  'full-screen-api.warning.timeout': 0,
};

async function puppeteerEngine(engine, options) {
  const env = {...process.env, ...(options.env || {})};
  let browser;
  if (engine === 'chromium') {
    const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'marrowick-chromium-'));
    browser = await puppeteer.launch({
      executablePath: process.env.CHROMIUM || '/usr/bin/chromium',
      headless: false,
      args: ['--no-sandbox', '--disable-background-networking', '--disable-component-update', '--disable-sync',
             '--no-first-run', '--disable-quic', '--no-default-browser-check', '--user-data-dir=' + profile,
             '--window-size=1280,720', '--disable-gpu-driver-bug-workarounds', '--use-angle=gl',
             '--ignore-gpu-blocklist'],
      defaultViewport: {width: 1280, height: 720},
      protocolTimeout: 600000,
      env,
    });
    browser.on('disconnected', () => {
      try {
        fs.rmSync(profile, {recursive: true, force: true, maxRetries: 5, retryDelay: 200});
      } catch (e) {
        // chromium's last writes may still be on their way; the folder is in the temporary directory
      }
    });
  } else {
    browser = await puppeteer.launch({
      browser: 'firefox',
      executablePath: process.env.FIREFOX || '/usr/bin/firefox-esr',
      headless: false,
      extraPrefsFirefox: firefoxPrefs,
      defaultViewport: {width: 1280, height: 720},
      // Firefox may stop answering altogether (web/tests/play.test.js): fail in two minutes, not ten.
      protocolTimeout: 120000,
      env,
    });
  }
  const version = await browser.version();
  return {
    engine,
    version,
    // the browser's own process, to be killed by its id when it stops answering
    pid: browser.process() ? browser.process().pid : null,
    async open(url, size) {
      const page = await browser.newPage();
      const seen = [];
      page.on('console', (message) => seen.push({type: message.type(), text: message.text()}));
      page.on('pageerror', (error) => seen.push({type: 'pageerror', text: String(error)}));
      if (size) await sizePuppeteer(page, engine, size);
      // A script of the test's own that runs in the page before any of the page's.
      if (options.init) await page.evaluateOnNewDocument(options.init);
      if (options.noFullscreen) {
        // The page is told, before any of its scripts runs, that it may not fill the screen.
        await page.evaluateOnNewDocument(() => {
          for (const name of ['fullscreenEnabled', 'webkitFullscreenEnabled']) {
            Object.defineProperty(Document.prototype, name, {get: () => false, configurable: true});
          }
        });
      }
      await page.goto(url);
      return {
        page,
        evaluate: (fn, ...args) => page.evaluate(fn, ...args),
        async waitFor(fn, timeout, ...args) {
          try {
            await page.waitForFunction(fn, {timeout, polling: 100}, ...args);
          } catch (e) {
            throw new Error(e.message + '; the page: ' + await pageSays((f) => page.evaluate(f)));
          }
        },
        click: (selector) => page.click(selector),
        tap: (selector) => page.tap(selector),
        tapAt: (x, y) => page.touchscreen.tap(x, y),
        // A key, or Shift with one ('Shift+Tab'); 'Space' is the space bar.
        async key(key) {
          const shifted = key.startsWith('Shift+');
          if (shifted) await page.keyboard.down('Shift');
          const name = shifted ? key.slice(6) : key;
          await page.keyboard.press(name === 'Space' ? ' ' : name);
          if (shifted) await page.keyboard.up('Shift');
        },
        moveMouse: (x, y) => page.mouse.move(x, y, {steps: 3}),
        screenshot: async () => Buffer.from(await page.screenshot()),
        async resize(next) { await sizePuppeteer(page, engine, next); },
        messages: () => seen,
        close: () => page.close(),
      };
    },
    close: () => browser.close(),
  };
}

// A size for the page: {width, height} of CSS pixels, scale device pixels to one (1); phone adds touch, a mobile screen and 3
// device pixels to the CSS pixel (Firefox takes the size and the pixels; puppeteer asks it for touch,
// which it does not offer).
async function sizePuppeteer(page, engine, size) {
  const phone = !!size.phone;
  await page.setViewport({width: size.width, height: size.height, deviceScaleFactor: size.scale || (phone ? 3 : 1),
                          isMobile: phone, hasTouch: phone});
}

// Classic WebDriver over HTTP, enough for these tests.
async function webdriver(base, method, route, body) {
  const response = await fetch(base + route, {
    method,
    headers: {'Content-Type': 'application/json'},
    body: body === undefined ? undefined : JSON.stringify(body),
  });
  const reply = await response.json();
  if (!response.ok || (reply.value && reply.value.error)) {
    throw new Error(method + ' ' + route + ': ' + JSON.stringify(reply.value || reply).slice(0, 500));
  }
  return reply.value;
}

function findMiniBrowser() {
  for (const candidate of ['/usr/lib/x86_64-linux-gnu/webkit2gtk-4.1/MiniBrowser',
                           '/usr/lib/x86_64-linux-gnu/webkit2gtk-4.0/MiniBrowser',
                           '/usr/lib/x86_64-linux-gnu/webkitgtk-6.0/MiniBrowser']) {
    if (fs.existsSync(candidate)) return candidate;
  }
  throw new Error('no MiniBrowser: install webkit2gtk-driver');
}

// A port of 127.0.0.1 that no one listens on now.
function freePort() {
  return new Promise((resolve, reject) => {
    const probe = net.createServer();
    probe.on('error', reject);
    probe.listen(0, '127.0.0.1', () => {
      const port = probe.address().port;
      probe.close(() => resolve(port));
    });
  });
}

// A phone's screen in WebKitGTK: GTK draws 3 device pixels a CSS pixel (GDK_SCALE), and MiniBrowser's
// --full-screen, with no window manager to make the window fill the screen, only takes its toolbar away,
// so that the window's size is the page's (the toolbar takes 38 CSS pixels of its height and keeps it at
// least 447 wide).
// It takes no touch screen: WebKitGTK has no touch emulation, and a touch pointer's actions reach the page
// as a mouse's.
async function webkitEngine(options) {
  const port = Number(process.env.MARROWICK_WEBDRIVER_PORT || await freePort());
  const env = {...process.env, ...(options.env || {}), ...(options.phone ? {GDK_SCALE: '3'} : {})};
  const driver = spawn(process.env.WEBKIT_WEBDRIVER || '/usr/bin/WebKitWebDriver', ['--port=' + port],
                       {env, stdio: ['ignore', 'ignore', 'pipe']});
  let driverLog = '';
  driver.stderr.on('data', (d) => { driverLog += d; });
  const base = 'http://127.0.0.1:' + port;
  for (let i = 0; ; ++i) {
    try {
      await webdriver(base, 'GET', '/status');
      break;
    } catch (e) {
      if (i > 100) {
        driver.kill();
        throw new Error('WebKitWebDriver did not answer on port ' + port + ': ' + driverLog);
      }
      await sleep(100);
    }
  }
  let session;
  try {
    const args = ['--automation'].concat(options.phone ? ['--full-screen'] : [],
                                         options.noFullscreen ? ['--features=-FullScreen'] : []);
    // WebDriver BiDi is asked for first, so that the version line says whether this WebKit offers it.
    session = await webdriver(base, 'POST', '/session', {capabilities: {
      alwaysMatch: {'webkitgtk:browserOptions': {binary: findMiniBrowser(), args}},
      firstMatch: [{webSocketUrl: true}, {}],
    }});
  } catch (e) {
    driver.kill();
    throw e;
  }
  const route = '/session/' + session.sessionId;
  const call = (method, what, body) => webdriver(base, method, route + what, body);
  const evaluate = (fn, ...args) => call('POST', '/execute/async', {
    script: 'var done = arguments[arguments.length - 1];' +
            'Promise.resolve().then(() => (' + fn.toString() + ').apply(null, Array.prototype.slice.call(arguments, 0, -1)))' +
            '.then((v) => done({value: v === undefined ? null : v}), (e) => done({error: String(e)}));',
    args,
  }).then((r) => {
    if (r && r.error) throw new Error(r.error);
    return r ? r.value : null;
  });
  await call('POST', '/timeouts', {script: 600000, pageLoad: 120000});
  const version = session.capabilities.browserVersion;
  const keyOf = {Escape: '\uE00C', Enter: '\uE007', Tab: '\uE004', Space: ' ', Shift: '\uE008'};
  const elementKey = 'element-6066-11e4-a52e-4f735466cecf';
  const find = async (selector) => (await call('POST', '/element', {using: 'css selector', value: selector}))[elementKey];
  // A finger's tap: a touch pointer down and up at a point of the page or at an element's middle.
  const tap = async (where) => {
    const move = where.selector ? {type: 'pointerMove', origin: {[elementKey]: await find(where.selector)}, x: 0, y: 0}
                                : {type: 'pointerMove', x: Math.round(where.x), y: Math.round(where.y)};
    await call('POST', '/actions', {actions: [{type: 'pointer', id: 'finger', parameters: {pointerType: 'touch'},
      actions: [move, {type: 'pointerDown', button: 0}, {type: 'pointerUp', button: 0}]}]});
    await call('DELETE', '/actions');
  };
  // What the browser's bars take of the window (measured as a page opens), and the window's rect that
  // gives a page of size.
  let bars = {width: 0, height: 0};
  const outside = (size) => ({width: size.width + bars.width, height: size.height + bars.height});
  return {
    engine: 'webkit',
    version: 'MiniBrowser (WebKitGTK ' + version + ', ' +
             (session.capabilities.webSocketUrl ? 'WebDriver BiDi at ' + session.capabilities.webSocketUrl : 'no WebDriver BiDi') + ')',
    async open(url, size) {
      // The window's rect is its outside, the browser's own bars included: it is made as much larger
      // as those take, on a blank page first, so that the page itself gets the size asked for.
      const want = {width: (size && size.width) || 1280, height: (size && size.height) || 720};
      await call('POST', '/window/rect', want);
      await call('POST', '/url', {url: 'about:blank'});
      const inner = await evaluate(() => [window.innerWidth, window.innerHeight]);
      bars = {width: Math.max(0, want.width - inner[0]), height: Math.max(0, want.height - inner[1])};
      if (bars.width || bars.height) await call('POST', '/window/rect', outside(want));
      await call('POST', '/url', {url});
      return {
        evaluate,
        async waitFor(fn, timeout, ...args) {
          const until = Date.now() + timeout;
          for (;;) {
            if (await evaluate(fn, ...args)) return;
            if (Date.now() > until) {
              throw new Error('waited ' + timeout + ' ms for ' + fn.toString().slice(0, 200) + '; the page: ' +
                              await pageSays(evaluate));
            }
            await sleep(100);
          }
        },
        async click(selector) {
          await call('POST', '/element/' + await find(selector) + '/click', {});
        },
        tap: (selector) => tap({selector}),
        tapAt: (x, y) => tap({x, y}),
        async key(key) {
          const shifted = key.startsWith('Shift+');
          const value = keyOf[shifted ? key.slice(6) : key] || key;
          const press = [{type: 'keyDown', value}, {type: 'keyUp', value}];
          await call('POST', '/actions', {actions: [{type: 'key', id: 'keys', actions: shifted ?
            [{type: 'keyDown', value: keyOf.Shift}, ...press, {type: 'keyUp', value: keyOf.Shift}] : press}]});
          await call('DELETE', '/actions');
        },
        async moveMouse(x, y) {
          await call('POST', '/actions', {actions: [{type: 'pointer', id: 'mouse', parameters: {pointerType: 'mouse'},
            actions: [{type: 'pointerMove', x: Math.round(x), y: Math.round(y), duration: 100}]}]});
        },
        screenshot: async () => Buffer.from(await call('GET', '/screenshot'), 'base64'),
        async resize(next) { await call('POST', '/window/rect', outside(next)); },
        messages: () => [],  // classic WebDriver does not hear the console; the page keeps its own errors
        close: async () => {},
      };
    },
    async close() {
      try {
        await webdriver(base, 'DELETE', route);
      } finally {
        driver.kill();
      }
    },
  };
}

async function openEngine(engine, options = {}) {
  if (!engines.includes(engine)) throw new Error('unknown engine ' + engine + ' (' + engines.join(', ') + ')');
  return engine === 'webkit' ? webkitEngine(options) : puppeteerEngine(engine, options);
}

// From now on, window.frameTimes in the page holds the music time of every frame drawn.
function recordFrameTimes(tab) {
  return tab.evaluate(() => {
    const drawn = Module.onFrameDrawn;
    window.frameTimes = [];
    Module.onFrameDrawn = (t) => {
      window.frameTimes.push(t);
      drawn(t);
    };
  });
}

// Every process now, from /proc: pid -> {parent, ticks}, ticks being its processor time so far (user
// and system, in clock ticks of 1/100 s).
function processTable() {
  const table = new Map();
  for (const entry of fs.readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    let stat;
    try {
      stat = fs.readFileSync('/proc/' + entry + '/stat', 'utf8');
    } catch (e) {
      continue;  // gone meanwhile
    }
    const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
    table.set(Number(entry), {parent: Number(fields[1]), ticks: Number(fields[11]) + Number(fields[12])});
  }
  return table;
}

// A private sound server with a null sink (scripts/sound-server.sh; kind 'pulse' or 'pipewire'): {env, stop()}.
function startSoundServer(kind = 'pulse') {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'marrowick-sound-'));
  const started = spawnSync(path.join(root, 'scripts/sound-server.sh'), ['start', kind, dir], {encoding: 'utf8'});
  if (started.status !== 0) throw new Error('no private ' + kind + ' sound server: ' + started.stderr);
  const env = {};
  for (const line of started.stdout.trim().split('\n')) {
    const eq = line.indexOf('=');
    if (eq > 0) env[line.slice(0, eq)] = line.slice(eq + 1);
  }
  return {
    env,
    stop() {
      spawnSync(path.join(root, 'scripts/sound-server.sh'), ['stop', dir]);
      fs.rmSync(dir, {recursive: true, force: true});
    },
  };
}

// No sound device at all: no sound server to reach, no ALSA card.
const noSoundEnv = {PULSE_SERVER: 'unix:/nonexistent/marrowick-no-sound', PIPEWIRE_REMOTE: '/nonexistent/marrowick-no-sound',
                    ALSA_CONFIG_PATH: '/dev/null'};

// The engine named by the test's first argument (chromium by default).
const engineArgument = () => process.argv[2] || 'chromium';

// Keeps screenshots when MARROWICK_SHOTS names a folder: shot(tab, name) writes PREFIX + name + '.png'
// there, and does nothing otherwise.
function shotsKeeper(prefix) {
  const folder = process.env.MARROWICK_SHOTS || null;
  return async (tab, name) => {
    if (!folder) return;
    fs.mkdirSync(folder, {recursive: true});
    fs.writeFileSync(path.join(folder, prefix + name + '.png'), await tab.screenshot());
  };
}

// The site built by scripts/web.sh --build, and the desktop build that holds the frame renderer.
const root = path.resolve(__dirname, '../..');
const site = process.env.MARROWICK_SITE || path.join(root, 'build-web/site');
const desktopBuild = process.env.MARROWICK_DESKTOP_BUILD || path.join(root, 'build');
const {check, finish, runChecks} = require('./harness');

module.exports = {serve, launch, openPage, compareStill, root, site, desktopBuild, check, finish, runChecks, engines,
                  openEngine, startSoundServer, noSoundEnv, engineArgument, sleep, processTable, recordFrameTimes, freePort,
                  shotsKeeper};
