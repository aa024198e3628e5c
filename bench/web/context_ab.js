// The show's frame time in the browser with different WebGL context attributes, side by side in one
// run: each set of attributes is given to the page's canvas before the program makes its context (the
// program's own request then returns that context), and the sets take turns, start after start, so that
// the load of a shared machine falls on all of them alike. Prints, per engine, sequence and set: frames
// per second and the browser's processor time a frame (all its processes), with the desktop program's
// figures (bench_frame_cost) measured before and after in the same run.
//   xvfb-run -a -s "-screen 0 1280x720x24" node bench/web/context_ab.js [ROUNDS [ENGINE...]]
// after scripts/web.sh --build and a desktop build in build/ (the music plays on a private PulseAudio
// server, as in bench/web/bench.js).
'use strict';
const {execFileSync} = require('child_process');
const fs = require('fs');
const os = require('os');
const path = require('path');
const {serve, openPage, root, site, desktopBuild} = require('../../web/tests/browser');
const {launchEngine, browserCpuMs} = require('./engines');

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
const seconds = 3;
const starts = {first: [27, 65], second: [111, 144]};
// null: the program's own request (emscripten's GLFW: no alpha, depth and stencil, no antialiasing).
const sets = {
  'program': null,
  'no depth/stencil': {alpha: false, depth: false, stencil: false, antialias: false},
  'desynchronized': {alpha: false, depth: false, stencil: false, antialias: false, desynchronized: true},
};
const args = process.argv.slice(2);
const rounds = args.length && !isNaN(Number(args[0])) ? Number(args.shift()) : 2;
const engines = args.length ? args : ['chromium', 'firefox'];

function desktopFps() {
  const out = execFileSync(path.join(desktopBuild, 'bench/frame_cost/bench_frame_cost'), ['20'], {cwd: root}).toString();
  const figures = (name) => {
    const m = out.match(new RegExp('^  ' + name + '\\s+\\d+\\s+([\\d.]+)\\s+[\\d.]+\\s+[\\d.]+\\s+([\\d.]+)', 'm'));
    return {fps: Number(m[1]), cpu: Number(m[2])};
  };
  return {first: figures('first sequence'), second: figures('second sequence')};
}

async function measure(browser, url, from, attributes) {
  const {page} = await openPage(browser, url + '?from=' + from);
  if (attributes) {
    await page.evaluate((attributes) => {
      window.marrowickContext = document.getElementById('canvas').getContext('webgl2', attributes);
    }, attributes);
  }
  await page.waitForFunction(() => window.marrowick.state === 'ready', {timeout: 120000});
  await page.click('#play');
  await page.waitForFunction((from) => window.marrowick.musicTime > from + 1, {timeout: 60000}, from);
  const got = await page.evaluate(() => {
    const gl = document.getElementById('canvas').getContext('webgl2');
    return JSON.stringify(gl.getContextAttributes());
  });
  const a = await page.evaluate(() => ({frames: window.marrowick.frames, at: window.marrowick.frameAt}));
  const cpuA = browserCpuMs(browser);
  await sleep(seconds * 1000);
  const b = await page.evaluate(() => ({frames: window.marrowick.frames, at: window.marrowick.frameAt}));
  const cpuB = browserCpuMs(browser);
  await page.close();
  return {frames: b.frames - a.frames, time: b.at - a.at, cpu: cpuB - cpuA, got};
}

(async () => {
  const soundDir = fs.mkdtempSync(path.join(os.tmpdir(), 'marrowick-ab-sound-'));
  const out = execFileSync(path.join(root, 'scripts/sound-server.sh'), ['start', 'pulse', soundDir]).toString();
  for (const line of out.trim().split('\n')) {
    const eq = line.indexOf('=');
    if (eq > 0) process.env[line.slice(0, eq)] = line.slice(eq + 1);
  }
  const desktop = [desktopFps()];
  const {server, url} = await serve(site);
  const totals = {};
  const loads = [os.loadavg()[0]];
  try {
    for (const engine of engines) {
      const browser = await launchEngine(engine);
      try {
        for (let round = 0; round < rounds; ++round) {
          for (const name of ['first', 'second']) {
            for (const from of starts[name]) {
              for (const [set, attributes] of Object.entries(sets)) {
                const key = engine + '|' + name + '|' + set;
                const total = totals[key] || (totals[key] = {frames: 0, time: 0, cpu: 0});
                try {
                  const part = await measure(browser, url, from, attributes);
                  total.frames += part.frames;
                  total.time += part.time;
                  total.cpu += part.cpu;
                  total.got = part.got;
                  console.error(key + ' from ' + from + ' s: ' + (1000 * part.time / part.frames).toFixed(1) + ' ms a frame, cpu ' +
                                (part.cpu / part.frames).toFixed(1) + ' ms, load ' + os.loadavg()[0].toFixed(1));
                } catch (e) {
                  total.failure = String(e).split('\n')[0];
                  console.error(key + ' from ' + from + ' s: ' + total.failure);
                }
              }
            }
          }
          loads.push(os.loadavg()[0]);
        }
      } finally {
        await browser.close();
      }
    }
  } finally {
    server.close();
    execFileSync(path.join(root, 'scripts/sound-server.sh'), ['stop', soundDir]);
    fs.rmSync(soundDir, {recursive: true, force: true});
  }
  desktop.push(desktopFps());
  console.log('frame time by WebGL context attributes, ' + rounds + ' rounds of ' + seconds + ' s from each of ' +
              starts.first.join(', ') + ' and ' + starts.second.join(', ') + ' s; 1-minute load average ' +
              loads.map((l) => l.toFixed(1)).join(', ') + ' (' + os.cpus().length + ' cores)');
  for (const name of ['first', 'second']) {
    const fps = (desktop[0][name].fps + desktop[1][name].fps) / 2;
    const cpu = (desktop[0][name].cpu + desktop[1][name].cpu) / 2;
    console.log('  ' + name + ' sequence: desktop ' + (1000 / fps).toFixed(1) + ' ms a frame (fps ' +
                desktop[0][name].fps.toFixed(2) + ', ' + desktop[1][name].fps.toFixed(2) + '), cpu ' + cpu.toFixed(1) + ' ms a frame');
    for (const key of Object.keys(totals).filter((k) => k.split('|')[1] === name)) {
      const [engine, , set] = key.split('|');
      const t = totals[key];
      const ms = 1000 * t.time / t.frames;
      console.log('    ' + engine.padEnd(9) + set.padEnd(18) + (ms.toFixed(1) + ' ms').padStart(10) +
                  ('x' + (ms * fps / 1000).toFixed(2)).padStart(7) + ('cpu ' + (t.cpu / t.frames).toFixed(1) + ' ms').padStart(15) +
                  ('x' + (t.cpu / t.frames / cpu).toFixed(2)).padStart(7) + '  ' + t.frames + ' frames' +
                  (t.failure ? '  failed: ' + t.failure : ''));
    }
  }
  for (const key of Object.keys(totals).filter((k) => k.split('|')[1] === 'first')) console.log('  ' + key + ': ' + totals[key].got);
})().catch((e) => {
  console.error(e);
  process.exit(1);
});
