// Web edition benchmark: prints the site's size (each file, and gzipped), the time from page load to
// Play ready, and frames per second of each sequence (short stretches spread over it) in Chromium on the display's GL (headful; under
// Xvfb that is Mesa's llvmpipe) beside the desktop program's frame rates (bench_frame_cost) measured on
// the same display in the same run, before and after the browser. Goal: the browser's frame time
// within 1.3 times the desktop's.
//   scripts/web.sh --bench        (or: xvfb-run -a -s "-screen 0 1280x720x24" node bench/web/bench.js
//                                  after scripts/web.sh --build and a desktop build in build/)
'use strict';
const {execFileSync} = require('child_process');
const fs = require('fs');
const os = require('os');
const path = require('path');
const zlib = require('zlib');
const {serve, launch, openPage, root, site, desktopBuild} = require('../../web/tests/browser');

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
const loads = 3;
const seconds = 3;  // of frames counted from each start in the browser
// Spread over each sequence, as the desktop figures are spread over it.
const starts = {first: [8, 27, 46, 65, 84], second: [100, 111, 122, 133, 144]};

function siteFiles(dir, prefix = '') {
  return fs.readdirSync(dir, {withFileTypes: true}).flatMap((entry) => {
    const relative = prefix + entry.name;
    if (entry.isDirectory()) return siteFiles(path.join(dir, entry.name), relative + '/');
    const bytes = fs.readFileSync(path.join(dir, entry.name));
    return [{name: relative, size: bytes.length, gzipped: zlib.gzipSync(bytes, {level: 9}).length}];
  });
}

// The desktop program's frames per second of each sequence, drawn as the show draws them.
function desktopFps() {
  const out = execFileSync(path.join(desktopBuild, 'bench/frame_cost/bench_frame_cost'), ['30'], {cwd: root}).toString();
  const fps = (name) => Number(out.match(new RegExp('^  ' + name + '\\s+\\d+\\s+([\\d.]+)', 'm'))[1]);
  return {first: fps('first sequence'), second: fps('second sequence')};
}

async function browserFps(browser, url, from) {
  const {page} = await openPage(browser, url + '?from=' + from);
  await page.waitForFunction(() => window.marrowick.state === 'ready', {timeout: 120000});
  await page.click('#play');
  // Counted once the music runs (the track may still be decoding when Play is pressed).
  await page.waitForFunction((from) => window.marrowick.musicTime > from + 1, {timeout: 60000}, from);
  const a = await page.evaluate(() => ({frames: window.marrowick.frames, at: window.marrowick.frameAt,
                                        music: window.marrowick.musicTime}));
  await sleep(seconds * 1000);
  const b = await page.evaluate(() => ({frames: window.marrowick.frames, at: window.marrowick.frameAt,
                                        music: window.marrowick.musicTime}));
  await page.close();
  return {frames: b.frames - a.frames, time: b.at - a.at};
}

async function sequenceFps(browser, url, froms) {
  let frames = 0;
  let time = 0;
  for (const from of froms) {
    const part = await browserFps(browser, url, from);
    frames += part.frames;
    time += part.time;
  }
  return {fps: frames / time};
}

(async () => {
  const files = siteFiles(site).sort((x, y) => y.size - x.size);
  console.log('site ' + site);
  console.log('  ' + 'file'.padEnd(26) + 'bytes'.padStart(12) + 'gzipped'.padStart(12));
  for (const f of files) console.log('  ' + f.name.padEnd(26) + String(f.size).padStart(12) + String(f.gzipped).padStart(12));
  const sum = (key) => files.reduce((total, f) => total + f[key], 0);
  console.log('  ' + 'total'.padEnd(26) + String(sum('size')).padStart(12) + String(sum('gzipped')).padStart(12));

  const desktopBefore = desktopFps();
  const {server, url} = await serve(site);
  const browser = await launch('gl');
  const ready = [];
  let first, second, renderer;
  try {
    for (let i = 0; i < loads; ++i) {
      const {page} = await openPage(browser, url);
      await page.waitForFunction(() => window.marrowick.state === 'ready', {timeout: 120000});
      ready.push(await page.evaluate(() => window.marrowick.readyAt));
      if (i === 0) {
        renderer = await page.evaluate(() => {
          const gl = document.createElement('canvas').getContext('webgl2');
          const info = gl.getExtension('WEBGL_debug_renderer_info');
          return info ? gl.getParameter(info.UNMASKED_RENDERER_WEBGL) : gl.getParameter(gl.RENDERER);
        });
      }
      await page.close();
    }
    first = await sequenceFps(browser, url, starts.first);
    second = await sequenceFps(browser, url, starts.second);
  } finally {
    await browser.close();
    server.close();
  }
  const desktopAfter = desktopFps();

  ready.sort((x, y) => x - y);
  console.log('\npage load to Play ready (ms, ' + loads + ' loads from a local server): median ' +
              ready[Math.floor(loads / 2)].toFixed(0) + ', each ' + ready.map((r) => r.toFixed(0)).join(', '));
  console.log('\nframes per second, ' + os.cpus().length + ' cores, load average ' + os.loadavg()[0].toFixed(2));
  console.log('  browser renderer: ' + renderer);
  console.log('  ' + ''.padEnd(18) + 'desktop (before, after)'.padStart(26) + 'browser'.padStart(10) +
              'browser frame time / desktop'.padStart(31));
  for (const [name, web, before, after] of [['first sequence', first, desktopBefore.first, desktopAfter.first],
                                            ['second sequence', second, desktopBefore.second, desktopAfter.second]]) {
    const desktop = (before + after) / 2;
    console.log('  ' + name.padEnd(18) + (before.toFixed(2) + ', ' + after.toFixed(2)).padStart(26) +
                web.fps.toFixed(2).padStart(10) + (desktop / web.fps).toFixed(2).padStart(31));
  }
  console.log('browser: ' + seconds + ' s of frames from each of ' + starts.first.join(', ') + ' and ' +
              starts.second.join(', ') + ' s of music; desktop: bench_frame_cost 30 (times spread evenly)');
  console.log('goal: browser frame time within 1.3 times the desktop program\'s');
})().catch((e) => {
  console.error(e);
  process.exit(1);
});
