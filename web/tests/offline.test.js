// The site kept for offline viewing, in Chromium with a private PulseAudio server as its sound device,
// served by scripts/web.sh's own server (web/serve.py) from a copy of the site: a first visit loads the
// show and keeps this release in the browser's cache storage, under the service worker; with the server
// stopped, a reload plays the show to a moving picture with sound, as it would on a train. Then a new
// release on the server (the copy's release changed, as a new version's build changes it): a visit
// while online replaces the kept release with the new one, whole, and with the server stopped again the
// new release plays offline.
//   MARROWICK_SHOTS=DIR keeps screenshots of the show played offline there.
'use strict';
const {spawn} = require('child_process');
const fs = require('fs');
const os = require('os');
const path = require('path');
const {openEngine, site, root, check, runChecks, startSoundServer, sleep, freePort} = require('./browser');

const shots = process.env.MARROWICK_SHOTS || null;

// web/serve.py on the given port (the same each time: the kept site belongs to its origin).
function startServer(folder, port) {
  return new Promise((resolve, reject) => {
    const server = spawn('python3', ['-u', path.join(root, 'web/serve.py'), '--port', String(port), folder],
                         {stdio: ['ignore', 'pipe', 'inherit']});
    let seen = '';
    server.stdout.on('data', (d) => {
      seen += d;
      if (seen.includes('http://127.0.0.1:')) resolve(server);
    });
    server.on('exit', (code) => reject(new Error('web/serve.py stopped (' + code + '): ' + seen)));
  });
}
function stopServer(server) {
  return new Promise((resolve) => {
    server.removeAllListeners('exit');
    server.on('exit', () => resolve());
    process.kill(server.pid);
  });
}
// Whether anything answers at url (the server is really gone).
const answers = (url) => fetch(url, {cache: 'no-store'}).then(() => true, () => false);

// Plays the page offline: the release it shows, the clock's rate over 3 s, whether the picture moved,
// and what it said.
async function playOffline(browser, url, name) {
  const tab = await browser.open(url);
  await tab.waitFor(() => window.marrowick.state === 'ready', 60000);
  const shown = await tab.evaluate(() => ({release, controlled: !!navigator.serviceWorker.controller}));
  await tab.click('#play');
  await tab.waitFor(() => window.marrowick.musicTime > 0.5, 60000);
  const first = await tab.evaluate(() => ({music: window.marrowick.musicTime, wall: window.marrowick.frameAt}));
  const pictureA = await tab.screenshot();
  await sleep(3000);
  const second = await tab.evaluate(() => ({music: window.marrowick.musicTime, wall: window.marrowick.frameAt,
                                             silent: window.marrowick.silent, errors: window.marrowick.errors}));
  const pictureB = await tab.screenshot();
  if (shots) {
    fs.mkdirSync(shots, {recursive: true});
    fs.writeFileSync(path.join(shots, 'chromium-offline-' + name + '.png'), pictureB);
  }
  await tab.close();
  return {...shown, rate: (second.music - first.music) / (second.wall - first.wall), moved: !pictureA.equals(pictureB),
          silent: second.silent, errors: second.errors};
}

runChecks(async () => {
  const copy = fs.mkdtempSync(path.join(os.tmpdir(), 'marrowick-offline-'));
  fs.cpSync(site, copy, {recursive: true});
  const port = await freePort();
  const url = 'http://127.0.0.1:' + port + '/';
  const sound = startSoundServer();
  let server = await startServer(copy, port);
  const release = /const release = '([^']+)'/.exec(fs.readFileSync(path.join(copy, 'site.js'), 'utf8'))[1];
  let browser = null;
  try {
    browser = await openEngine('chromium', {env: sound.env});
    console.log('chromium: ' + browser.version + '; web/serve.py at ' + url + ', release ' + release);
    {
      const tab = await browser.open(url);
      await tab.waitFor(() => window.marrowick.state === 'ready', 120000);
      await tab.waitFor(() => window.marrowick.kept !== null && navigator.serviceWorker.controller !== null, 30000)
          .catch(() => {});
      const kept = await tab.evaluate(async () => ({
        kept: window.marrowick.kept, error: window.marrowick.keptError || null,
        controlled: !!navigator.serviceWorker.controller, caches: await caches.keys(),
        files: (await (await caches.open('marrowick-' + release)).keys()).length,
      }));
      check(kept.kept === 'marrowick-' + release && kept.controlled && kept.caches.join() === 'marrowick-' + release,
            'a first complete load keeps release ' + release + ' under the service worker: ' + JSON.stringify(kept));
      await tab.close();
    }
    await stopServer(server);
    server = null;
    check(!await answers(url), 'the server is stopped: nothing answers at ' + url);
    const first = await playOffline(browser, url, 'first');
    check(first.release === release && first.controlled, 'offline, the page loads from the kept site: ' + JSON.stringify(first));
    check(first.rate > 0.98 && first.rate < 1.02 && first.moved,
          'offline, the show plays at real speed to a moving picture: ' + first.rate.toFixed(3) + ' s a second');
    check(!first.silent && first.errors.length === 0,
          'offline, the clock is the sound output\'s (the show plays with sound): ' + JSON.stringify(first.errors));

    // A new release on the server: its own build would write another version into these two files.
    const next = release + '-next';
    for (const name of ['site.js', 'service-worker.js']) {
      const file = path.join(copy, name);
      fs.writeFileSync(file, fs.readFileSync(file, 'utf8').replace("const release = '" + release + "'",
                                                                   "const release = '" + next + "'"));
      for (const packed of ['.gz', '.br']) fs.rmSync(file + packed, {force: true});
    }
    server = await startServer(copy, port);
    {
      const tab = await browser.open(url);
      await tab.waitFor(() => window.marrowick.state === 'ready', 120000);
      // The browser looks for a new service worker on the visit; the new release is fetched whole before
      // it takes over and the old one is deleted.
      await tab.waitFor(async (next) => {
        const names = await caches.keys();
        return names.join() === 'marrowick-' + next && !!(await (await caches.open(names[0])).match('complete'));
      }, 60000, next).catch(() => {});
      const replaced = await tab.evaluate(async () => ({caches: await caches.keys()}));
      check(replaced.caches.join() === 'marrowick-' + next,
            'a visit online after a new release replaces the kept release with it: ' + JSON.stringify(replaced));
      await tab.close();
    }
    await stopServer(server);
    server = null;
    const second = await playOffline(browser, url, 'new-release');
    check(second.release === next && second.rate > 0.98 && second.rate < 1.02 && second.moved && !second.silent,
          'offline again, the new release plays, with sound: ' + JSON.stringify(second));
  } finally {
    if (browser) await browser.close();
    if (server) await stopServer(server);
    sound.stop();
    fs.rmSync(copy, {recursive: true, force: true});
  }
});
