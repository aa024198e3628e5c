// The page as an app on a phone's home screen, in Chromium: the web app manifest parses with no error
// and names the show, its full-screen display, landscape and black theme, and icons that are PNGs of the
// sizes they say (192 and 512, a maskable 512, and the iPhone's 180 apple-touch-icon); the page links
// them and has Safari's home-screen tags and viewport-fit=cover; Chromium finds the page installable
// (its installability check: no errors). On an iPhone (Safari's user agent, a touch screen and no
// full screen for the page) the title card says to add the show to the home screen, and the page asks
// for the sound to play as "playback", which the silent switch does not mute (a stand-in for Safari's
// navigator.audioSession). Opened as an app (chromium --app: display-mode standalone, no browser bars)
// in a phone's landscape screen, the hint is gone, and Play plays the show with nothing over the picture.
// What this cannot show: Safari's own home-screen launch (WebKitGTK has no display-mode standalone nor
// navigator.standalone), nor an iPhone's notch: the safe areas are all 0 here.
//   MARROWICK_SHOTS=DIR keeps screenshots of the app window there.
'use strict';
const fs = require('fs');
const os = require('os');
const path = require('path');
const puppeteer = require('puppeteer-core');
const {serve, site, check, runChecks, noSoundEnv, sleep} = require('./browser');

const shots = process.env.MARROWICK_SHOTS || null;
const iPhoneAgent = 'Mozilla/5.0 (iPhone; CPU iPhone OS 17_5 like Mac OS X) AppleWebKit/605.1.15 (KHTML, like Gecko) ' +
                    'Version/17.5 Mobile/15E148 Safari/604.1';

// A PNG's width and height, from its header.
function pngSize(bytes) {
  const signature = '89504e470d0a1a0a';
  if (bytes.length < 24 || bytes.subarray(0, 8).toString('hex') !== signature) return null;
  return [bytes.readUInt32BE(16), bytes.readUInt32BE(20)];
}

async function launch(extra) {
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'marrowick-chromium-'));
  const browser = await puppeteer.launch({
    executablePath: process.env.CHROMIUM || '/usr/bin/chromium',
    headless: false,
    args: ['--no-sandbox', '--disable-background-networking', '--disable-component-update', '--disable-sync',
           '--no-first-run', '--no-default-browser-check', '--user-data-dir=' + profile, '--use-angle=gl',
           '--ignore-gpu-blocklist', '--disable-gpu-driver-bug-workarounds'].concat(extra),
    defaultViewport: null,
    protocolTimeout: 600000,
    env: {...process.env, ...noSoundEnv},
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

// As Safari on an iPhone has it: its user agent, a touch screen, no full screen for the page, and an
// audioSession whose type the page may set.
async function likeAnIPhone(page, size) {
  await page.setUserAgent(iPhoneAgent);
  await page.setViewport({...size, deviceScaleFactor: 3, isMobile: true, hasTouch: true});
  await page.evaluateOnNewDocument(() => {
    for (const name of ['fullscreenEnabled', 'webkitFullscreenEnabled']) {
      Object.defineProperty(Document.prototype, name, {get: () => false, configurable: true});
    }
    Object.defineProperty(navigator, 'audioSession', {value: {type: 'auto'}, configurable: true});
  });
}

runChecks(async () => {
  const {server, url} = await serve(site);
  try {
    {
      const browser = await launch(['--window-size=1280,720']);
      console.log('chromium: ' + await browser.version());
      try {
        const page = (await browser.pages())[0] || await browser.newPage();
        await page.goto(url);
        await page.waitForFunction(() => window.marrowick.state === 'ready', {timeout: 120000});
        const cdp = await page.createCDPSession();
        const manifest = await cdp.send('Page.getAppManifest');
        const parsed = JSON.parse(manifest.data || '{}');
        check(manifest.errors.length === 0 && manifest.url.endsWith('/manifest.webmanifest'),
              'the manifest parses with no error: ' + manifest.url + ' ' + JSON.stringify(manifest.errors));
        check(parsed.name === 'Marrowick' && parsed.display === 'fullscreen' && parsed.orientation === 'landscape' &&
                  parsed.theme_color === '#000000' && parsed.background_color === '#000000' && parsed.start_url,
              'it names the show, full screen, landscape and the black theme: ' +
                  JSON.stringify({name: parsed.name, display: parsed.display, orientation: parsed.orientation}));
        const wanted = [['192x192', 'any'], ['512x512', 'any'], ['512x512', 'maskable'], ['180x180', 'any']];
        for (const [sizes, purpose] of wanted) {
          const icon = (parsed.icons || []).find((i) => i.sizes === sizes && (i.purpose || 'any') === purpose);
          const bytes = icon ? Buffer.from(await (await fetch(new URL(icon.src, manifest.url))).arrayBuffer()) : null;
          const size = bytes ? pngSize(bytes) : null;
          check(icon && icon.type === 'image/png' && size && size.join('x') === sizes,
                'an icon of ' + sizes + ' for purpose ' + purpose + ': ' + (icon ? icon.src + ' is a PNG of ' + size : 'none'));
        }
        const tags = await page.evaluate(() => ({
          capable: (document.querySelector('meta[name="apple-mobile-web-app-capable"]') || {}).content,
          touchIcon: (document.querySelector('link[rel="apple-touch-icon"]') || {}).href,
          viewport: document.querySelector('meta[name="viewport"]').content,
          description: (document.querySelector('meta[name="description"]') || {}).content || '',
        }));
        const touchIcon = tags.touchIcon ? pngSize(Buffer.from(await (await fetch(tags.touchIcon)).arrayBuffer())) : null;
        check(tags.capable === 'yes' && touchIcon && touchIcon.join('x') === '180x180' && /viewport-fit=cover/.test(tags.viewport),
              'Safari\'s home-screen tags: apple-mobile-web-app-capable, a 180x180 apple-touch-icon, viewport-fit=cover: ' +
                  JSON.stringify({...tags, touchIcon}));
        check(tags.description.length > 50, 'a meta description: "' + tags.description + '"');
        const installable = await cdp.send('Page.getInstallabilityErrors');
        check(installable.installabilityErrors.length === 0,
              'Chromium finds the page installable: ' + JSON.stringify(installable.installabilityErrors));

        const phone = await browser.newPage();
        await likeAnIPhone(phone, {width: 390, height: 844});
        await phone.goto(url);
        await phone.waitForFunction(() => window.marrowick.state === 'ready', {timeout: 120000});
        const card = await phone.evaluate(() => ({
          hint: document.getElementById('home-screen').offsetParent !== null ? document.getElementById('home-screen').textContent : '',
          button: document.getElementById('fullscreen').offsetParent !== null,
          session: navigator.audioSession.type,
          inside: (() => {
            const r = document.getElementById('home-screen').getBoundingClientRect();
            return r.left >= 0 && r.right <= innerWidth && r.bottom <= innerHeight;
          })(),
        }));
        check(/Home Screen/.test(card.hint) && card.inside && !card.button,
              'on an iPhone the title card says to add the show to the home screen: ' + JSON.stringify(card));
        check(card.session === 'playback', 'and the page asks for its sound to play as "playback": ' + card.session);
        if (shots) {
          fs.mkdirSync(shots, {recursive: true});
          fs.writeFileSync(path.join(shots, 'chromium-iphone-title.png'), await phone.screenshot());
        }
      } finally {
        await browser.close();
      }
    }
    {
      // An app window, as the show opened from the home screen is.
      const browser = await launch(['--app=' + url, '--window-size=844,390']);
      try {
        let page = null;
        for (let i = 0; i < 100 && !page; ++i) {
          page = (await browser.pages()).find((p) => p.url().startsWith(url)) || null;
          if (!page) await sleep(100);
        }
        await likeAnIPhone(page, {width: 844, height: 390});
        await page.reload();
        await page.waitForFunction(() => window.marrowick.state === 'ready', {timeout: 120000});
        const app = await page.evaluate(() => ({
          standalone: matchMedia('(display-mode: standalone)').matches, homeScreen: window.marrowick.homeScreen,
          hint: document.getElementById('home-screen').offsetParent !== null,
          text: document.getElementById('hint').textContent,
        }));
        check(app.standalone && app.homeScreen && !app.hint,
              'opened as an app the page knows it, and gives no home-screen hint: ' + JSON.stringify(app));
        if (shots) fs.writeFileSync(path.join(shots, 'chromium-app-title.png'), await page.screenshot());
        await page.tap('#play');
        await page.waitForFunction(() => window.marrowick.musicTime > 1 && document.body.classList.contains('idle') &&
                                         Number(getComputedStyle(document.getElementById('controls')).opacity) < 0.05,
                                   {timeout: 60000}).catch(() => {});
        const playing = await page.evaluate(() => {
          const picture = document.getElementById('canvas').getBoundingClientRect();
          // Whatever the page shows over the middle and the corners of the picture.
          const over = [[0.5, 0.5], [0.02, 0.02], [0.98, 0.02], [0.02, 0.98], [0.98, 0.98]].map(([x, y]) =>
            document.elementFromPoint(picture.left + x * picture.width, picture.top + y * picture.height).id);
          return {music: window.marrowick.musicTime, over, height: picture.height, screen: innerHeight,
                  opacity: Number(getComputedStyle(document.getElementById('controls')).opacity)};
        });
        check(playing.music > 1 && playing.over.every((id) => id === 'canvas') && playing.opacity < 0.05 &&
                  Math.abs(playing.height - playing.screen) <= 1,
              'Play plays the show on the whole screen\'s height, with nothing but the picture: ' + JSON.stringify(playing));
        if (shots) fs.writeFileSync(path.join(shots, 'chromium-app-playing.png'), await page.screenshot());
      } finally {
        await browser.close();
      }
    }
  } finally {
    server.close();
  }
});
