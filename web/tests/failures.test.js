// The page when a file is missing or broken: without the music the show still plays, in silence, at
// real speed, after one line naming the file; a missing or broken mesh, picture or camera path stops
// the show with one clear message on the page instead of a blank canvas, and so does a time in the
// address that is not a music time.
'use strict';
const {serve, launch, openPage, site, check, finish} = require('./browser');

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
const sample = (page) => page.evaluate(() => ({music: window.marrowick.musicTime, wall: window.marrowick.frameAt}));

// What the server gives instead of a file: a status and a body.
const cases = [
  {file: '/data/floor.obj', status: 404, body: '', message: 'data/floor.obj: cannot open'},
  {file: '/data/columns.obj', status: 200, body: 'v 0 0 0\nf 1 2 3\n', message: 'data/columns.obj:2:'},
  {file: '/data/logo.png', status: 200, body: 'not a picture', message: 'data/logo.png:'},
  {file: '/data/cameraposrot.txt', status: 200, body: '1 2 3\n', message: 'data/cameraposrot.txt:1:'},
];

(async () => {
  let replaced = null;
  const {server, url} = await serve(site, (urlPath) => (replaced && urlPath === replaced.file ? replaced : null));
  const browser = await launch('gl');
  try {
    replaced = {file: '/data/whathappened.mp3', status: 404, body: ''};
    {
      const {page} = await openPage(browser, url);
      await page.waitForFunction(() => window.marrowick.state === 'ready', {timeout: 120000});
      await page.click('#play');
      await page.waitForFunction(() => window.marrowick.musicTime > 0.5, {timeout: 60000});
      const first = await sample(page);
      await sleep(4000);
      const second = await sample(page);
      const rate = (second.music - first.music) / (second.wall - first.wall);
      check(rate > 0.98 && rate < 1.02, 'without the music the clock runs at real speed: ' + rate.toFixed(3));
      const errors = await page.evaluate(() => window.marrowick.errors);
      check(errors.length === 1 && errors[0].includes('"data/whathappened.mp3"') && errors[0].includes('silence'),
            'one line names the missing music: ' + JSON.stringify(errors));
      check(await page.evaluate(() => window.marrowick.state === 'playing'), 'the show goes on');
      await page.close();
    }
    replaced = {file: '/data/whathappened.mp3', status: 200, body: 'ID3 but no MPEG frames at all'};
    {
      const {page} = await openPage(browser, url);
      await page.waitForFunction(() => window.marrowick.state === 'ready', {timeout: 120000});
      await page.click('#play');
      await page.waitForFunction(() => window.marrowick.musicTime > 1, {timeout: 60000});
      const errors = await page.evaluate(() => window.marrowick.errors);
      check(errors.length === 1 && errors[0].includes('cannot decode'), 'an MP3 that does not decode plays as silence: ' +
            JSON.stringify(errors));
      await page.close();
    }
    for (const c of cases) {
      replaced = c;
      const {page} = await openPage(browser, url);
      await page.waitForFunction(() => window.marrowick.state === 'ready', {timeout: 120000});
      await page.click('#play');
      await page.waitForFunction(() => window.marrowick.state === 'failed', {timeout: 60000});
      const shown = await page.$eval('#failure', (e) => (e.hidden ? '' : e.innerText));
      check(shown.includes(c.message), c.file + ' (' + c.status + '): the page says "' + shown.replace(/\n+/g, ' / ') + '"');
      await page.close();
    }
    replaced = null;
    for (const address of ['?still=abc', '?still=155.244', '?from=-1']) {
      const {page} = await openPage(browser, url + address);
      await page.waitForFunction(() => window.marrowick.state === 'failed', {timeout: 60000});
      const shown = await page.$eval('#failure', (e) => (e.hidden ? '' : e.innerText));
      check(shown.includes('is not a music time'), address + ': the page says "' + shown.replace(/\n+/g, ' / ') + '"');
      await page.close();
    }
  } finally {
    await browser.close();
    server.close();
  }
  finish();
})().catch((e) => {
  console.error(e);
  process.exit(1);
});
