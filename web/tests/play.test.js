// The page played in Chromium (headful on the display's GL): the title card comes up with Play once the
// files are in; Play starts a clock that advances at real speed and a picture that moves, with no
// errors in the console; F goes full screen and Escape leaves it; near the end of the show Play again
// comes up and starts the show anew.
'use strict';
const {serve, launch, openPage, site, check, finish} = require('./browser');

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// The music time of the latest frame and the page's clock when it was drawn.
const sample = (page) => page.evaluate(() => ({music: window.marrowick.musicTime, wall: window.marrowick.frameAt}));

(async () => {
  const {server, url} = await serve(site);
  const browser = await launch('gl');
  try {
    const {page, console: log} = await openPage(browser, url);
    await page.waitForFunction(() => window.marrowick.state === 'ready', {timeout: 120000});
    check(await page.$eval('#play', (b) => !b.disabled && b.offsetParent !== null), 'the title card shows an enabled Play');
    check(await page.$eval('#canvas', (c) => c.width === 1280 && c.height === 720), 'the drawing buffer is 1280x720');

    // Every frame's music time, from the first frame on.
    await page.evaluate(() => {
      const drawn = Module.onFrameDrawn;
      window.frameTimes = [];
      Module.onFrameDrawn = (t) => {
        window.frameTimes.push(t);
        drawn(t);
      };
    });
    await page.click('#play');
    await page.waitForFunction(() => window.marrowick.musicTime > 0.5, {timeout: 60000});
    const first = await sample(page);
    const pictureA = await page.screenshot();
    await sleep(4000);
    const second = await sample(page);
    const pictureB = await page.screenshot();
    const rate = (second.music - first.music) / (second.wall - first.wall);
    check(rate > 0.98 && rate < 1.02, 'the music clock runs at real speed: ' + rate.toFixed(3) + ' s of music a second');
    check(!pictureA.equals(pictureB), 'the picture moves');
    const times = await page.evaluate(() => window.frameTimes);
    check(times[0] === 0, 'the first frame is drawn at music time 0: ' + times[0]);
    check(times.every((t, i) => i === 0 || t >= times[i - 1]) &&
              times.every((t) => Math.abs(t * 1000 - Math.round(t * 1000)) < 1e-6),
          'the clock moves in whole milliseconds and never backward over ' + times.length + ' frames');
    check(await page.$eval('#title', (e) => e.hidden), 'the title card is gone while playing');
    await page.keyboard.press('f');
    await page.waitForFunction(() => document.fullscreenElement !== null, {timeout: 5000}).catch(() => {});
    check(await page.evaluate(() => document.fullscreenElement && document.fullscreenElement.id === 'stage'),
          'F puts the picture in full screen');
    const box = await page.$eval('#canvas', (c) => ({w: c.width, h: c.height, cw: c.clientWidth, ch: c.clientHeight}));
    check(box.w === 1280 && box.h === 720 && Math.abs(box.cw / box.ch - 16 / 9) < 0.01,
          'in full screen the drawing buffer stays 1280x720 and the picture 16:9: ' + JSON.stringify(box));
    await page.keyboard.press('Escape');
    await page.waitForFunction(() => document.fullscreenElement === null, {timeout: 5000}).catch(() => {});
    check(await page.evaluate(() => document.fullscreenElement === null), 'Escape leaves full screen');
    check(await page.evaluate(() => window.marrowick.state === 'playing'), 'the show goes on after Escape');
    const errors = log.filter((m) => m.type === 'error' || m.type === 'pageerror' || m.type === 'warning');
    check(errors.length === 0, 'no errors or warnings in the console: ' + JSON.stringify(errors));
    await page.close();

    // The end: from 153 s of music the show closes at 155.244 s.
    const end = await openPage(browser, url + '?from=153');
    await end.page.waitForFunction(() => window.marrowick.state === 'ready', {timeout: 120000});
    await end.page.click('#play');
    await end.page.waitForFunction(() => window.marrowick.state === 'ended', {timeout: 30000});
    const last = await end.page.evaluate(() => window.marrowick.musicTime);
    check(last >= 153 && last < 155.244, 'the last frame drawn is before 155.244 s: ' + last);
    check(await end.page.$eval('#again', (b) => b.offsetParent !== null), 'the end shows Play again');
    await end.page.click('#again');
    await end.page.waitForFunction(() => window.marrowick.frames > 10, {timeout: 30000});
    const again = await end.page.evaluate(() => window.marrowick.musicTime);
    check(again < 5, 'Play again starts the show from the beginning: ' + again + ' s');
    await end.page.close();
  } finally {
    await browser.close();
    server.close();
  }
  finish();
})().catch((e) => {
  console.error(e);
  process.exit(1);
});
