// The page played in one engine (node web/tests/play.test.js chromium|firefox|webkit), headful on the
// display's GL, with a private PulseAudio server as its sound device: the title card is painted before
// any show file is fetched, its progress bar drawn at most once a frame, and it comes up with Play once
// the files are in, with the desktop's hint; Play starts a clock that advances at real speed from
// the engine's own sound output and a picture that moves; while nothing moves the controls leave the
// picture, and a mouse move brings them back; F goes full screen and Escape leaves it, the button's
// label following; near the end of the show Play again comes up and starts the show anew.
//   MARROWICK_SHOTS=DIR keeps screenshots of the show playing there, untouched and after a mouse move.
'use strict';
const fs = require('fs');
const path = require('path');
const {serve, openEngine, site, check, runChecks, engineArgument, startSoundServer, sleep, recordFrameTimes, shotsKeeper} = require('./browser');

const engine = engineArgument();
const shot = shotsKeeper(engine + '-');
// The music time of the latest frame and the page's clock when it was drawn; and, read now, the sound
// output's own clock (currentTime) beside the page's.
const sample = (tab) => tab.evaluate(() => {
  const context = typeof webAudio !== 'undefined' ? webAudio.context : null;
  return {music: window.marrowick.musicTime, wall: window.marrowick.frameAt,
          output: context ? context.currentTime : null, now: performance.now() / 1000};
});
// The controls answer the pointer and are on the page; gone, they are transparent and let it through.
const controlsShown = (tab) => tab.evaluate(() => !document.body.classList.contains('idle') &&
                                                  getComputedStyle(document.getElementById('fullscreen')).pointerEvents !== 'none' &&
                                                  document.getElementById('fullscreen').offsetParent !== null);
const controlsGone = (tab) => tab.evaluate(() => document.body.classList.contains('idle') &&
                                                 getComputedStyle(document.getElementById('fullscreen')).pointerEvents === 'none' &&
                                                 Number(getComputedStyle(document.getElementById('controls')).opacity) < 0.05);

runChecks(async () => {
  const sound = startSoundServer();
  const {server, url} = await serve(site);
  let browser = null;
  try {
    browser = await openEngine(engine, {env: sound.env});
    console.log(engine + ': ' + browser.version);
    const tab = await browser.open(url);
    await tab.waitFor(() => window.marrowick.state === 'ready', 120000);
    check(await tab.evaluate(() => !document.getElementById('play').disabled &&
                                   document.getElementById('play').offsetParent !== null), 'the title card shows an enabled Play');
    // The release on the title card is the project's version, as the other editions give it.
    const project = /^project\(marrowick VERSION ([0-9.]+)/m.exec(
        fs.readFileSync(path.join(__dirname, '../../CMakeLists.txt'), 'utf8'))[1];
    const shownRelease = await tab.evaluate(() => document.getElementById('release').textContent);
    check(shownRelease.endsWith(' ' + project), 'the title card names release ' + project + ': "' + shownRelease + '"');
    check(await tab.evaluate(() => document.getElementById('canvas').width === 1280 &&
                                   document.getElementById('canvas').height === 720), 'the drawing buffer is 1280x720');
    // The title card is on the screen before any show file is fetched, and the progress bar is drawn at
    // most once a frame, however many pieces of the files came in.
    const loading = await tab.evaluate(() => {
      const paint = performance.getEntriesByName('first-contentful-paint')[0];
      const files = performance.getEntriesByType('resource').filter((r) => /\/(data|shaders)\//.test(r.name));
      return {paint: paint ? paint.startTime : null, firstFile: Math.min(...files.map((r) => r.startTime)),
              files: files.length, updates: window.marrowick.progressUpdates, draws: window.marrowick.progressDraws,
              frames: (window.marrowick.readyAt - (paint ? paint.startTime : 0)) / (1000 / 60)};
    });
    check(loading.paint !== null && loading.files > 20 && loading.paint <= loading.firstFile,
          'the title card is painted before any show file is fetched: ' + JSON.stringify(loading));
    check(loading.draws < loading.updates && loading.draws <= Math.ceil(loading.frames) + 2,
          'the progress bar is drawn at most once a frame: ' + loading.draws + ' draws for ' + loading.updates + ' updates');
    const hint = await tab.evaluate(() => document.getElementById('hint').textContent);
    check(/\bF\b/.test(hint) && !/tap/i.test(hint), 'a desktop is told of keys: "' + hint + '"');

    // Every frame's music time, from the first frame on.
    await recordFrameTimes(tab);
    await tab.click('#play');
    const started = await tab.waitFor(() => window.marrowick.musicTime > 0.5, 60000).then(() => true, () => false);
    if (!started) {
      // What the page and its sound output were doing, as evidence.
      const seen = await tab.evaluate(() => {
        const c = typeof webAudio !== 'undefined' ? webAudio.context : null;
        return {frames: window.marrowick.frames, musicTime: window.marrowick.musicTime, errors: window.marrowick.errors,
                silent: window.marrowick.silent, context: c && {state: c.state, currentTime: c.currentTime},
                channels: typeof webAudio !== 'undefined' ? webAudio.channels.filter((x) => x).map((x) => x.state) : null};
      });
      check(false, 'Play starts the clock within 60 s: ' + JSON.stringify(seen));
      throw new Error('the show did not play, so the other checks cannot be made');
    }
    const first = await sample(tab);
    const pictureA = await tab.screenshot();
    await sleep(4000);
    const second = await sample(tab);
    const pictureB = await tab.screenshot();
    const rate = (second.music - first.music) / (second.wall - first.wall);
    // Where the sound output itself falls behind real time (its thread starved on a loaded machine), the
    // music follows it, as it should: the message says so.
    const outputRate = first.output === null ? NaN : (second.output - first.output) / (second.now - first.now);
    check(rate > 0.98 && rate < 1.02, 'the music clock runs at real speed: ' + rate.toFixed(3) + ' s of music a second; ' +
          'the sound output\'s own clock ' + outputRate.toFixed(3) + ' (' + JSON.stringify([first, second]) + ')');
    check(!pictureA.equals(pictureB), 'the picture moves');
    const played = await tab.evaluate(() => ({silent: window.marrowick.silent, errors: window.marrowick.errors,
                                              times: window.frameTimes}));
    check(!played.silent && played.errors.length === 0,
          'the clock is the engine\'s sound output, not the silent fallback: ' + JSON.stringify(played.errors));
    const times = played.times;
    check(times[0] === 0, 'the first frame is drawn at music time 0: ' + times[0]);
    check(times.every((t, i) => i === 0 || t >= times[i - 1]) &&
              times.every((t) => Math.abs(t * 1000 - Math.round(t * 1000)) < 1e-6),
          'the clock moves in whole milliseconds and never backward over ' + times.length + ' frames');
    check(await tab.evaluate(() => document.getElementById('title').hidden), 'the title card is gone while playing');
    // Nothing has moved since Play: nothing is over the picture.
    await tab.waitFor(() => Number(getComputedStyle(document.getElementById('controls')).opacity) < 0.05, 5000).catch(() => {});
    check(await controlsGone(tab), 'while the show plays untouched the controls are gone');
    await shot(tab, 'desktop-playing');
    await tab.moveMouse(600, 300);
    await tab.moveMouse(640, 360);
    await tab.waitFor(() => !document.body.classList.contains('idle'), 5000).catch(() => {});
    check(await controlsShown(tab), 'a mouse move brings the controls back');
    await shot(tab, 'desktop-playing-mouse-moved');
    await tab.waitFor(() => Number(getComputedStyle(document.getElementById('controls')).opacity) < 0.05, 10000).catch(() => {});
    check(await controlsGone(tab), 'and they leave again after a moment');

    await tab.key('f');
    await tab.waitFor(() => !!(document.fullscreenElement || document.webkitFullscreenElement) &&
                            document.getElementById('fullscreen').textContent !== 'Full screen', 5000).catch(() => {});
    const full = await tab.evaluate(() => ({element: (document.fullscreenElement || document.webkitFullscreenElement || {}).id || null,
                                           label: document.getElementById('fullscreen').textContent,
                                           pressed: document.getElementById('fullscreen').getAttribute('aria-pressed'),
                                           w: canvas.width, h: canvas.height, cw: canvas.clientWidth, ch: canvas.clientHeight,
                                           ratio: devicePixelRatio}));
    check(full.element === 'stage', 'F puts the picture in full screen: ' + JSON.stringify(full));
    check(full.label === 'Leave full screen' && full.pressed === 'true', 'in full screen the button says how to leave it');
    check(Math.abs(full.w - full.cw * full.ratio) <= 1 && Math.abs(full.h - full.ch * full.ratio) <= 1 &&
              Math.abs(full.cw / full.ch - 16 / 9) < 0.01,
          'in full screen the drawing buffer is the picture\'s size in device pixels, and the picture 16:9: ' +
              JSON.stringify(full));
    await tab.key('Escape');
    await tab.waitFor(() => !(document.fullscreenElement || document.webkitFullscreenElement) &&
                            document.getElementById('fullscreen').textContent === 'Full screen', 5000).catch(() => {});
    const left = await tab.evaluate(() => ({element: document.fullscreenElement || document.webkitFullscreenElement || null,
                                           label: document.getElementById('fullscreen').textContent,
                                           state: window.marrowick.state}));
    check(left.element === null && left.label === 'Full screen', 'Escape leaves full screen and the label follows: ' +
          JSON.stringify(left));
    check(left.state === 'playing', 'the show goes on after Escape');
    const errors = tab.messages().filter((m) => m.type === 'error' || m.type === 'pageerror' || m.type === 'warning' ||
                                                m.type === 'warn');
    check(errors.length === 0, 'no errors or warnings in the console: ' + JSON.stringify(errors));
    await tab.close();

    // The end: from 153 s of music the show closes at 155.244 s.
    const end = await browser.open(url + '?from=153');
    await end.waitFor(() => window.marrowick.state === 'ready', 120000);
    await end.click('#play');
    await end.waitFor(() => window.marrowick.state === 'ended', 60000);
    const last = await end.evaluate(() => window.marrowick.musicTime);
    check(last >= 153 && last < 155.244, 'the last frame drawn is before 155.244 s: ' + last);
    check(await end.evaluate(() => document.getElementById('again').offsetParent !== null), 'the end shows Play again');
    await end.click('#again');
    await end.waitFor(() => window.marrowick.frames > 10, 60000);
    const again = await end.evaluate(() => window.marrowick.musicTime);
    check(again < 5, 'Play again starts the show from the beginning: ' + again + ' s');
    await end.close();
  } finally {
    if (browser) await browser.close();
    server.close();
    sound.stop();
  }
});
