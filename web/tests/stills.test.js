// The browser's stills against the desktop frame renderer's at the same music times: both sequences, a
// cross-fade, each overlay (texts, logo, zero, credits) and each composite mode (plain, graded, accent),
// in one engine: node web/tests/stills.test.js chromium|firefox|webkit.
// A pixel differs when one of its channels differs by more than channel_tolerance; a still passes with
// at most pixel_tolerance such pixels. Controls that must not pass: each still against the desktop
// still one camera step (40 ms) later, and stills drawn from files altered the way a fault would alter
// the picture: another overlay picture, the columns mesh gone to one triangle, the composite blind to
// its mode.
'use strict';
const {execFileSync} = require('child_process');
const fs = require('fs');
const os = require('os');
const path = require('path');
const {serve, openEngine, compareStill, root, site, desktopBuild, check, runChecks, engineArgument} = require('./browser');

const engine = engineArgument();
const channel_tolerance = 2;
const pixel_tolerance = 20;  // of 921,600
const stills = [
  {t: '5', what: 'first sequence, texts overlay, plain mode'},
  {t: '17', what: 'logo overlay'},
  {t: '33.5', what: 'cross-fade half way (camera 2 to 0), graded mode, zero overlay'},
  {t: '49.3', what: 'beat accent mode'},
  {t: '90', what: 'last plain stretch of the first sequence'},
  {t: '120', what: 'second sequence, zero overlay'},
  {t: '150', what: 'second sequence, credits overlay'},
];
// The other engines draw a few that cover both sequences, every mode and three overlays (each still
// costs a start-up of the program); Chromium draws them all and the faults. MARROWICK_STILLS=all asks
// for everything in any engine.
const everything = engine === 'chromium' || process.env.MARROWICK_STILLS === 'all';
const drawn = everything ? stills : stills.filter((s) => ['17', '33.5', '49.3', '150'].includes(s.t));
const postFs = fs.readFileSync(path.join(site, 'shaders/post.fs'), 'utf8');
const texts = fs.readFileSync(path.join(site, 'data/texts.png'));
const faults = [
  {t: '17', what: 'the texts picture as the logo (a wrong overlay)', file: '/data/logo.png', body: texts},
  {t: '5', what: 'the columns mesh as one triangle (a missing mesh)', file: '/data/columns.obj',
   body: 'v 0 0 0\nv 0.001 0 0\nv 0 0.001 0\nf 1 2 3\n'},
  {t: '33.5', what: 'a composite blind to "selector" (a wrong mode)', file: '/shaders/post.fs',
   body: postFs.replace(/selector == /g, 'selector == 100 + ')},
];
// MARROWICK_STILL_DIFFS=DIR keeps the browser's stills and pictures of where they differ.
const diffDir = process.env.MARROWICK_STILL_DIFFS || null;
const later = (t) => (Number(t) + 0.04).toFixed(3);

runChecks(async () => {
  if (faults.some((f) => typeof f.body === 'string' && f.file.endsWith('post.fs') && f.body === postFs)) {
    throw new Error('shaders/post.fs no longer tests "selector" as the fault expects');
  }
  const reference = fs.mkdtempSync(path.join(os.tmpdir(), 'marrowick-stills-'));
  const times = drawn.flatMap((s) => [s.t, later(s.t)]);
  execFileSync(path.join(desktopBuild, 'tools/frames/marrowick-frames'), [...times, '--out', reference],
               {cwd: root, stdio: ['ignore', 'ignore', 'inherit']});
  const png = (t) => fs.readFileSync(path.join(reference, 'frame-' + Number(t).toFixed(3).padStart(7, '0') + '.png'));

  let fault = null;
  const {server, url} = await serve(site, (p) => (fault && p === fault.file ? {status: 200, body: fault.body} : null));
  const browser = await openEngine(engine);
  console.log(engine + ': ' + browser.version);
  const rows = [];
  const drawStill = async (t) => {
    const tab = await browser.open(url + 'index.html?still=' + t);
    await tab.waitFor((t) => document.title === 'still ' + t + ' ready' || window.marrowick.state === 'failed',
                      300000, t);
    return tab;
  };
  try {
    for (const still of drawn) {
      const tab = await drawStill(still.t);
      const state = await tab.evaluate(() => ({state: window.marrowick.state, errors: window.marrowick.errors}));
      check(state.state === 'still', 'still ' + still.t + ' drawn ' + JSON.stringify(state));
      if (state.state !== 'still') continue;
      const same = await compareStill(tab, png(still.t), channel_tolerance, diffDir);
      const next = await compareStill(tab, png(later(still.t)), channel_tolerance);
      if (diffDir) {
        fs.writeFileSync(path.join(diffDir, engine + '-diff-' + still.t + '.png'), Buffer.from(same.diff.split(',')[1], 'base64'));
        fs.writeFileSync(path.join(diffDir, engine + '-still-' + still.t + '.png'), await tab.screenshot());
      }
      rows.push({t: still.t, differing: same.differing, largest: same.largest, control: next.differing, what: still.what});
      check(same.differing <= pixel_tolerance, 'still ' + still.t + ' (' + still.what + ') matches the desktop: ' +
            same.differing + ' differing pixels');
      check(next.differing > pixel_tolerance, 'still ' + still.t + ' does not pass as the frame 40 ms later: ' +
            next.differing + ' differing pixels');
      const errors = tab.messages().filter((m) => m.type === 'error' || m.type === 'pageerror');
      check(errors.length === 0 && state.errors.length === 0,
            'still ' + still.t + ': no errors ' + JSON.stringify(errors) + ' ' + JSON.stringify(state.errors));
      await tab.close();
    }
    for (const f of everything ? faults : []) {
      fault = f;
      const tab = await drawStill(f.t);
      const isStill = await tab.evaluate(() => window.marrowick.state === 'still');
      const same = isStill ? await compareStill(tab, png(f.t), channel_tolerance) : {differing: -1};
      rows.push({t: f.t, differing: same.differing, largest: same.largest, control: '', what: 'fault: ' + f.what});
      check(isStill && same.differing > pixel_tolerance, 'still ' + f.t + ' with ' + f.what + ' does not pass: ' +
            same.differing + ' differing pixels');
      await tab.close();
      fault = null;
    }
  } finally {
    await browser.close();
    server.close();
    fs.rmSync(reference, {recursive: true, force: true});
  }
  console.log('\n  ' + browser.version + ' on llvmpipe against the desktop frame renderer on llvmpipe');
  console.log('  time    differing pixels   largest channel difference   (40 ms later: differing)');
  for (const r of rows) {
    console.log('  ' + r.t.padEnd(7) + String(r.differing).padStart(17) + String(r.largest).padStart(29) +
                String(r.control).padStart(26) + '   ' + r.what);
  }
  console.log('  (of 1280 x 720 = 921,600 pixels; a pixel differs when a channel differs by more than ' +
              channel_tolerance + ')\n');
});
