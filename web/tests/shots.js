// Screenshots of the page for looking at: loading, the title card, playing (untouched, then after a
// mouse move), opened as a file, a still of each sequence, the end, a narrow window (black bars) and
// the message of a missing mesh. (web/tests/phone.test.js keeps a phone's with MARROWICK_SHOTS=DIR.)
//   xvfb-run -a -s "-screen 0 1280x720x24" node web/tests/shots.js OUT_DIR    (after scripts/web.sh --build)
'use strict';
const path = require('path');
const {serve, launch, openPage, site} = require('./browser');

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

(async () => {
  const out = process.argv[2] || '/tmp/web-shots';
  let missing = null;
  const {server, url} = await serve(site, (p) => (p === missing ? {status: 404} : null));
  const browser = await launch('gl');
  const shot = async (page, name) => {
    await page.screenshot({path: path.join(out, name + '.png')});
    console.log(path.join(out, name + '.png'));
  };
  try {
    {
      // A slow line, so that the progress bar is seen part way.
      const page = await browser.newPage();
      const cdp = await page.createCDPSession();
      await cdp.send('Network.enable');
      await cdp.send('Network.emulateNetworkConditions',
                     {offline: false, latency: 20, downloadThroughput: 700000, uploadThroughput: 100000});
      await page.goto(url);
      await page.waitForFunction(() => window.marrowick.state === 'loading' &&
                                     parseFloat(document.getElementById('progress-bar').style.width) > 25);
      await shot(page, 'page-loading');
      await page.close();
    }
    const {page} = await openPage(browser, url);
    await page.waitForFunction(() => window.marrowick.state === 'ready');
    await shot(page, 'page-title');
    await page.click('#play');
    await page.waitForFunction(() => window.marrowick.musicTime > 6, {timeout: 60000});
    await page.waitForFunction(() => Number(getComputedStyle(document.getElementById('controls')).opacity) < 0.05);
    await shot(page, 'page-playing');
    await page.mouse.move(900, 500, {steps: 4});
    await page.waitForFunction(() => Number(getComputedStyle(document.getElementById('controls')).opacity) > 0.95);
    await shot(page, 'page-playing-mouse-moved');
    await page.close();

    // The page opened as a file.
    const file = await browser.newPage();
    await file.goto('file://' + path.join(site, 'index.html'));
    await file.waitForFunction(() => window.marrowick.state === 'failed');
    await shot(file, 'page-opened-as-file');
    await file.close();

    for (const t of ['49.3', '120']) {
      const still = await openPage(browser, url + '?still=' + t);
      await still.page.waitForFunction((t) => document.title === 'still ' + t + ' ready', {timeout: 120000}, t);
      await shot(still.page, 'page-still-' + t);
      await still.page.close();
    }

    const end = await openPage(browser, url + '?from=153.5');
    await end.page.waitForFunction(() => window.marrowick.state === 'ready');
    await end.page.click('#play');
    await end.page.waitForFunction(() => window.marrowick.state === 'ended', {timeout: 60000});
    await shot(end.page, 'page-end');
    await end.page.close();

    const narrow = await openPage(browser, url + '?still=110');
    await narrow.page.setViewport({width: 900, height: 700});
    await narrow.page.waitForFunction(() => document.title === 'still 110 ready', {timeout: 120000});
    await shot(narrow.page, 'page-narrow-window');
    await narrow.page.close();

    missing = '/data/floor.obj';
    const failed = await openPage(browser, url);
    await failed.page.waitForFunction(() => window.marrowick.state === 'ready');
    await failed.page.click('#play');
    await failed.page.waitForFunction(() => window.marrowick.state === 'failed', {timeout: 60000});
    await shot(failed.page, 'page-missing-mesh');
    await failed.page.close();
  } finally {
    await browser.close();
    server.close();
  }
})().catch((e) => {
  console.error(e);
  process.exit(1);
});
