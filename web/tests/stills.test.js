// The browser's stills against the desktop frame renderer's at the same music times: both sequences, a
// cross-fade, each overlay (texts, logo, zero, credits) and each composite mode (plain, graded, accent).
// A pixel differs when one of its channels differs by more than channel_tolerance. On Mesa's llvmpipe
// (headful chromium under Xvfb, ANGLE on GL: the default) a still passes with at most pixel_tolerance
// such pixels, and as a control each browser still is also held against the desktop still one camera
// step (40 ms) later, which must not pass. On SwiftShader (MARROWICK_GPU=swiftshader) the two
// rasterisers put many edges a pixel apart, the more the denser the scene, so there a still passes
// when its pixels that match no neighbour either are under a tenth of the control's.
'use strict';
const {execFileSync} = require('child_process');
const fs = require('fs');
const os = require('os');
const path = require('path');
const {serve, launch, openPage, compareStill, root, site, desktopBuild, check, finish} = require('./browser');

const gpu = process.env.MARROWICK_GPU || 'gl';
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
// MARROWICK_STILL_DIFFS=DIR keeps the browser's stills and pictures of where they differ.
const diffDir = process.env.MARROWICK_STILL_DIFFS || null;
const later = (t) => (Number(t) + 0.04).toFixed(3);

(async () => {
  const reference = fs.mkdtempSync(path.join(os.tmpdir(), 'marrowick-stills-'));
  const times = stills.flatMap((s) => [s.t, later(s.t)]);
  execFileSync(path.join(desktopBuild, 'tools/frames/marrowick-frames'), [...times, '--out', reference],
               {cwd: root, stdio: ['ignore', 'ignore', 'inherit']});
  const png = (t) => fs.readFileSync(path.join(reference, 'frame-' + Number(t).toFixed(3).padStart(7, '0') + '.png'))
                         ;

  const {server, url} = await serve(site);
  const browser = await launch(gpu);
  const rows = [];
  try {
    for (const still of stills) {
      const {page, console: log} = await openPage(browser, url + 'index.html?still=' + still.t);
      await page.waitForFunction((t) => document.title === 'still ' + t + ' ready' || window.marrowick.state === 'failed',
                                 {timeout: 300000}, still.t);
      check(await page.evaluate(() => window.marrowick.state === 'still'), 'still ' + still.t + ' drawn');
      const same = await compareStill(page, png(still.t), channel_tolerance, diffDir);
      const next = await compareStill(page, png(later(still.t)), channel_tolerance);
      if (diffDir) {
        fs.writeFileSync(path.join(diffDir, 'diff-' + still.t + '.png'), Buffer.from(same.diff.split(',')[1], 'base64'));
        await page.screenshot({path: path.join(diffDir, 'web-still-' + still.t + '.png')});
      }
      rows.push({t: still.t, differing: same.differing, unmatched: same.unmatched, controlUnmatched: next.unmatched, largest: same.largest, control: next.differing, what: still.what});
      if (gpu === 'gl') {
        check(same.differing <= pixel_tolerance, 'still ' + still.t + ' (' + still.what + ') matches the desktop: ' +
              same.differing + ' differing pixels');
        check(next.differing > pixel_tolerance, 'still ' + still.t + ' does not pass as the frame 40 ms later: ' +
              next.differing + ' differing pixels');
      } else {
        check(same.unmatched * 10 < next.unmatched, 'still ' + still.t + ' (' + still.what + ') is nearer the desktop ' +
              'still than the frame 40 ms later is: ' + same.unmatched + ' against ' + next.unmatched + ' unmatched pixels');
      }
      check(log.filter((m) => m.type === 'error' || m.type === 'pageerror').length === 0,
            'still ' + still.t + ': no errors in the console ' + JSON.stringify(log));
      await page.close();
    }
  } finally {
    await browser.close();
    server.close();
    fs.rmSync(reference, {recursive: true, force: true});
  }
  console.log('\n  ' + (gpu === 'gl' ? 'Chromium on llvmpipe' : 'Chromium on SwiftShader') +
              ' against the desktop frame renderer on llvmpipe');
  console.log('  time    differing pixels   largest channel difference   (40 ms later: differing)' +
              '   unmatched: same / 40 ms later');
  for (const r of rows) {
    console.log('  ' + r.t.padEnd(7) + String(r.differing).padStart(17) + String(r.largest).padStart(29) +
                String(r.control).padStart(26) + String(r.unmatched).padStart(15) + ' / ' + r.controlUnmatched + '   ' + r.what);
  }
  console.log('  (of 1280 x 720 = 921,600 pixels; a pixel differs when a channel differs by more than ' +
              channel_tolerance + ')\n');
  finish();
})().catch((e) => {
  console.error(e);
  process.exit(1);
});
