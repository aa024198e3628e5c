// The page in one engine (node web/tests/failures.test.js chromium|firefox|webkit) with no sound device
// and with files missing or broken: with no sound device the show still plays, at real speed; without
// the music it plays in silence after one line naming the file; a missing or broken mesh, picture or
// camera path stops the show with one clear message on the page instead of a blank canvas, and so does
// a time in the address that is not a music time; opened as a file, the page says in one sentence how
// to serve it.
'use strict';
const path = require('path');
const {serve, openEngine, site, check, runChecks, engineArgument, noSoundEnv, sleep} = require('./browser');

const engine = engineArgument();
const sample = (tab) => tab.evaluate(() => ({music: window.marrowick.musicTime, wall: window.marrowick.frameAt}));

// What the server gives instead of a file: a status and a body. The other engines try the two kinds
// (missing, broken) on one file each; the readers' messages are the program's own, the same everywhere.
const allCases = [
  {file: '/data/floor.obj', status: 404, body: '', message: 'data/floor.obj: cannot open'},
  {file: '/data/columns.obj', status: 200, body: 'v 0 0 0\nf 1 2 3\n', message: 'data/columns.obj:2:'},
  {file: '/data/logo.png', status: 200, body: 'not a picture', message: 'data/logo.png:'},
  {file: '/data/cameraposrot.txt', status: 200, body: '1 2 3\n', message: 'data/cameraposrot.txt:1:'},
];
const cases = engine === 'chromium' ? allCases : allCases.filter((c) => c.file.endsWith('.obj'));

// Plays from the title card and gives the clock's rate over four seconds.
async function playAndTime(tab) {
  await tab.waitFor(() => window.marrowick.state === 'ready', 120000);
  await tab.click('#play');
  await tab.waitFor(() => window.marrowick.musicTime > 0.5, 60000);
  const first = await sample(tab);
  await sleep(4000);
  const second = await sample(tab);
  return (second.music - first.music) / (second.wall - first.wall);
}

runChecks(async () => {
  let replaced = null;
  const {server, url} = await serve(site, (urlPath) => (replaced && urlPath === replaced.file ? replaced : null));
  // No sound device at all: no sound server to reach.
  const browser = await openEngine(engine, {env: noSoundEnv});
  console.log(engine + ': ' + browser.version);
  try {
    {
      const tab = await browser.open(url);
      const rate = await playAndTime(tab);
      check(rate > 0.98 && rate < 1.02, 'with no sound device the clock runs at real speed: ' + rate.toFixed(3));
      const heard = await tab.evaluate(() => ({silent: window.marrowick.silent, errors: window.marrowick.errors,
                                               note: document.getElementById('note').hidden ? '' : document.getElementById('note').textContent,
                                               state: window.marrowick.state}));
      check(heard.state === 'playing', 'with no sound device the show plays');
      // Chromium plays into an output of its own when it finds no device; the others are given up.
      if (heard.silent) {
        check(heard.errors.length === 1 && heard.errors[0].includes('did not start') && heard.note.includes('silence'),
              'the silent fallback says so in one line and a note on the page: ' + JSON.stringify(heard));
      } else {
        check(heard.errors.length === 0, 'the engine plays without a device, with nothing to say: ' + JSON.stringify(heard));
      }
      console.log('       (' + engine + ' with no sound device: ' + (heard.silent ? 'the silent fallback' : 'its own output') + ')');
      await tab.close();
    }
    replaced = {file: '/data/whathappened.mp3', status: 404, body: ''};
    {
      const tab = await browser.open(url);
      const rate = await playAndTime(tab);
      check(rate > 0.98 && rate < 1.02, 'without the music the clock runs at real speed: ' + rate.toFixed(3));
      const errors = await tab.evaluate(() => window.marrowick.errors);
      check(errors.length === 1 && errors[0].includes('"data/whathappened.mp3"') && errors[0].includes('silence'),
            'one line names the missing music: ' + JSON.stringify(errors));
      check(await tab.evaluate(() => window.marrowick.state === 'playing'), 'the show goes on');
      await tab.close();
    }
    replaced = {file: '/data/whathappened.mp3', status: 200, body: 'ID3 but no MPEG frames at all'};
    {
      const tab = await browser.open(url);
      await tab.waitFor(() => window.marrowick.state === 'ready', 120000);
      await tab.click('#play');
      await tab.waitFor(() => window.marrowick.musicTime > 1, 60000);
      const errors = await tab.evaluate(() => window.marrowick.errors);
      check(errors.length === 1 && (errors[0].includes('cannot decode') || errors[0].includes('did not start')),
            'an MP3 that does not decode plays as silence, after one line: ' + JSON.stringify(errors));
      await tab.close();
    }
    for (const c of cases) {
      replaced = c;
      const tab = await browser.open(url);
      await tab.waitFor(() => window.marrowick.state === 'ready', 120000);
      await tab.click('#play');
      await tab.waitFor(() => window.marrowick.state === 'failed', 60000);
      const shown = await tab.evaluate(() => (document.getElementById('failure').hidden ? '' :
                                             document.getElementById('failure').innerText));
      check(shown.includes(c.message), c.file + ' (' + c.status + '): the page says "' + shown.replace(/\n+/g, ' / ') + '"');
      await tab.close();
    }
    replaced = null;
    for (const address of engine === 'chromium' ? ['?still=abc', '?still=155.244', '?from=-1'] : ['?from=-1']) {
      const tab = await browser.open(url + address);
      await tab.waitFor(() => window.marrowick.state === 'failed', 60000);
      const shown = await tab.evaluate(() => (document.getElementById('failure').hidden ? '' :
                                             document.getElementById('failure').innerText));
      check(shown.includes('is not a music time'), address + ': the page says "' + shown.replace(/\n+/g, ' / ') + '"');
      await tab.close();
    }
    {
      const tab = await browser.open('file://' + path.join(site, 'index.html'));
      await tab.waitFor(() => window.marrowick && window.marrowick.state === 'failed', 30000);
      const shown = await tab.evaluate(() => ({text: document.getElementById('failure').innerText,
                                               visible: !document.getElementById('failure').hidden,
                                               errors: window.marrowick.errors}));
      check(shown.visible && shown.text.includes('served over HTTP') && shown.text.includes('python3 -m http.server') &&
                shown.text.includes('scripts/web.sh') && !/wasm|ProgressEvent/.test(shown.text),
            'opened as a file the page says how to serve it: "' + shown.text.replace(/\n+/g, ' / ') + '"');
      await tab.close();
    }
  } finally {
    await browser.close();
    server.close();
  }
});
