// The canvas's drawing buffer at the page's device pixels, in Chromium's device emulation: a still at
// devicePixelRatio 2 and 3 is drawn at the canvas's CSS size times the ratio (a 4K monitor's 2560x1440
// for a 1280x720 box, a phone's 3), at most 3840x2160, and again at each new size as the page is
// resized or turned; the picture fills the buffer. Back at 1280x720 device pixels the still matches the
// desktop frame renderer's, as the stills test asks. node web/tests/canvas.test.js
'use strict';
const {execFileSync} = require('child_process');
const fs = require('fs');
const os = require('os');
const path = require('path');
const {serve, openEngine, compareStill, root, site, desktopBuild, check, runChecks, sleep} = require('./browser');

const t = '120';
const steps = [
  {size: {width: 1280, height: 720, scale: 2}, buffer: [2560, 1440], what: 'a 1280x720 box at 2 device pixels'},
  {size: {width: 1280, height: 720, scale: 3}, buffer: [3840, 2160], what: 'the same box at 3'},
  {size: {width: 1440, height: 810, scale: 3}, buffer: [3840, 2160], what: '4320x2430 device pixels, capped'},
  {size: {width: 390, height: 844, scale: 3}, buffer: [1170, 658], what: 'a phone upright'},
  {size: {width: 844, height: 390, scale: 3}, buffer: [2080, 1170], what: 'the phone turned'},
  {size: {width: 640, height: 360, scale: 2}, buffer: [1280, 720], what: '640x360 at 2: the show\'s own size'},
];

runChecks(async () => {
  const reference = fs.mkdtempSync(path.join(os.tmpdir(), 'marrowick-canvas-'));
  execFileSync(path.join(desktopBuild, 'tools/frames/marrowick-frames'), [t, '--out', reference],
               {cwd: root, stdio: ['ignore', 'ignore', 'inherit']});
  const png = fs.readFileSync(path.join(reference, 'frame-120.000.png'));
  const {server, url} = await serve(site);
  const browser = await openEngine('chromium');
  try {
    const tab = await browser.open(url + 'index.html?still=' + t, steps[0].size);
    await tab.waitFor((t) => document.title === 'still ' + t + ' ready' || window.marrowick.state === 'failed', 300000, t);
    for (const step of steps) {
      await tab.resize(step.size);
      const [width, height] = step.buffer;
      // The still is drawn again once the program sees the new size.
      const until = Date.now() + 60000;
      let seen;
      for (;;) {
        seen = await tab.evaluate(() => {
          const still = window.marrowick.still;
          const canvas = document.getElementById('canvas');
          // The share of lit pixels in each quarter of the still: the picture fills the whole buffer.
          const quarters = [0, 0, 0, 0];
          if (still) {
            for (let y = 0; y < still.height; y += 7) {
              for (let x = 0; x < still.width; x += 7) {
                const i = (y * still.width + x) * 4;
                const q = (y < still.height / 2 ? 0 : 2) + (x < still.width / 2 ? 0 : 1);
                if (still.rgba[i] + still.rgba[i + 1] + still.rgba[i + 2] > 30) quarters[q] += 1;
              }
            }
            const each = Math.ceil(still.width / 14) * Math.ceil(still.height / 14);
            for (let q = 0; q < 4; ++q) quarters[q] /= each;
          }
          return {canvas: [canvas.width, canvas.height], still: still ? [still.width, still.height] : null,
                  ratio: devicePixelRatio, quarters, state: window.marrowick.state};
        });
        if ((seen.still && seen.still[0] === width && seen.still[1] === height) || Date.now() > until) break;
        await sleep(100);
      }
      const label = step.what + ' (' + step.size.width + 'x' + step.size.height + ' CSS pixels at ' + seen.ratio + ')';
      check(seen.canvas[0] === width && seen.canvas[1] === height,
            label + ': drawing buffer ' + seen.canvas.join('x') + ', wanted ' + width + 'x' + height);
      check(seen.still && seen.still[0] === width && seen.still[1] === height,
            label + ': still drawn at ' + (seen.still || ['none']).join('x'));
      check(seen.quarters.every((share) => share > 0.3),
            label + ': the picture fills the buffer (lit share of each quarter ' +
            seen.quarters.map((s) => s.toFixed(2)).join(' ') + ')');
    }
    const same = await compareStill(tab, png, 2);
    check(same.differing <= 20, 'at 1280x720 device pixels the still matches the desktop: ' + same.differing +
          ' pixels differ by more than 2');
  } finally {
    await browser.close();
    server.close();
    fs.rmSync(reference, {recursive: true, force: true});
  }
});
