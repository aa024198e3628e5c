// Web edition benchmark: prints the site's size (each file, and gzipped), the time from page load to
// Play ready, and frames per second of each sequence (short stretches spread over it) in each engine
// (chromium, and firefox-esr over WebDriver BiDi) on the display's GL (headful; under Xvfb that is
// Mesa's llvmpipe) beside the desktop program (marrowick --from S) over the same stretches, each
// stretch in turn in the browser and in the desktop program, on the same display in the same run.
// Also, before and after the browsers, bench_frame_cost's figures (frames drawn back to back at times
// spread over each sequence). Beside each frame rate: the processor time a
// frame takes, of the whole browser (all its processes) or of the desktop program (its driver's
// threads included), a steadier figure than the frame rate on a machine that others share.
// Each engine plays either on a private PulseAudio server (ENGINE:sound) or with no sound device at all
// (ENGINE:silent). With no sound device Firefox's audio never starts and the show runs on its silent
// real-time clock, which still draws the frames at the music's real speed; Chromium runs its audio on a
// stand-in output. The desktop figures have no sound output either.
// Chromium plays with sound unless told; Firefox without, because Firefox ESR here stops answering a few
// seconds after Play in some runs when it has a sound server (web/CMakeLists.txt). The output says which.
// Goal: the browser's frame time within 1.2 times the desktop's.
//   scripts/web.sh --bench        (or: xvfb-run -a -s "-screen 0 1280x720x24" node bench/web/bench.js
//                                  [ENGINE[:sound|:silent]...] after scripts/web.sh --build and a desktop
//                                  build in build/)
'use strict';
const {execFileSync, spawn} = require('child_process');
const fs = require('fs');
const os = require('os');
const path = require('path');
const zlib = require('zlib');
const {serve, openPage, root, site, desktopBuild, noSoundEnv, startSoundServer} = require('../../web/tests/browser');
const {launchEngine, browserCpuMs, processTreeCpuMs} = require('./engines');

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

// The desktop program's frames per second of each sequence, drawn as the show draws them, and its
// processor time a frame.
function desktopFps() {
  const out = execFileSync(path.join(desktopBuild, 'bench/frame_cost/bench_frame_cost'), ['30'], {cwd: root}).toString();
  const figures = (name) => {
    const m = out.match(new RegExp('^  ' + name + '\\s+\\d+\\s+([\\d.]+)\\s+[\\d.]+\\s+[\\d.]+\\s+([\\d.]+)', 'm'));
    return {fps: Number(m[1]), cpu: Number(m[2])};
  };
  return {first: figures('first sequence'), second: figures('second sequence')};
}

// The desktop program itself over the same stretch of music as a browser start: "marrowick --from S"
// with no sound device (its silent clock runs at real speed), from a second after its first frame, for
// the same number of seconds. Mesa's gallium HUD (not drawn) writes a line to a file at every frame;
// the lines counted between two readings of the program's processor time are its frames.
async function desktopStretch(from) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'marrowick-hud-'));
  const env = {...process.env, ...noSoundEnv, GALLIUM_HUD: 'fps', GALLIUM_HUD_VISIBLE: 'false',
               GALLIUM_HUD_DUMP_DIR: dir, GALLIUM_HUD_PERIOD: '0'};
  const program = spawn(path.join(desktopBuild, 'marrowick'), ['--from', String(from)], {cwd: root, env, stdio: 'ignore'});
  const ended = new Promise((resolve) => program.on('exit', resolve));
  const frameCount = () => {
    try {
      return fs.readFileSync(path.join(dir, 'fps'), 'utf8').split('\n').length - 1;
    } catch (e) {
      return 0;  // no frame yet
    }
  };
  const until = async (test, what) => {
    const start = Date.now();
    while (!test()) {
      if (program.exitCode !== null) throw new Error('the desktop program ended (' + program.exitCode + ') ' + what);
      if (Date.now() - start > 60000) throw new Error('the desktop program drew no frames for a minute ' + what);
      await sleep(5);
    }
  };
  try {
    await until(() => frameCount() > 0, 'before its first frame (is the display\'s GL Mesa\'s?)');
    await sleep(1000);
    const framesA = frameCount();
    const cpuA = processTreeCpuMs(program.pid);
    const at = Date.now();
    await sleep(seconds * 1000);
    // Read on a frame's line, as the browser's figures are read on a frame's music time.
    const next = frameCount() + 1;
    await until(() => frameCount() >= next, 'while it was measured');
    const time = (Date.now() - at) / 1000;
    const frames = frameCount() - framesA;
    return {frames, time, cpu: processTreeCpuMs(program.pid) - cpuA};
  } finally {
    program.kill();
    await ended;
    fs.rmSync(dir, {recursive: true, force: true});
  }
}

// ENGINE or ENGINE:sound or ENGINE:silent.
function engineSetting(argument) {
  const [engine, sound] = argument.split(':');
  if (sound && sound !== 'sound' && sound !== 'silent') throw new Error('unknown sound setting ' + argument);
  return {engine, sound: sound ? sound === 'sound' : engine !== 'firefox'};
}

async function browserFps(browser, url, from) {
  const {page} = await openPage(browser, url + '?from=' + from);
  await page.waitForFunction(() => window.marrowick.state === 'ready', {timeout: 120000});
  await page.click('#play');
  // Counted once the music runs (the track may still be decoding when Play is pressed).
  await page.waitForFunction((from) => window.marrowick.musicTime > from + 1, {timeout: 60000}, from).catch(async (e) => {
    const seen = await Promise.race([page.evaluate(() => ({frames: window.marrowick.frames, music: window.marrowick.musicTime})),
                                     sleep(5000).then(() => 'the page does not answer')]).catch(() => 'the page does not answer');
    throw new Error('the music did not pass ' + (from + 1) + ' s within 60 s of Play (from ' + from + ' s): ' +
                    JSON.stringify(seen));
  });
  const a = await page.evaluate(() => ({frames: window.marrowick.frames, at: window.marrowick.frameAt,
                                        music: window.marrowick.musicTime}));
  const cpuA = browserCpuMs(browser);
  await sleep(seconds * 1000);
  const b = await page.evaluate(() => ({frames: window.marrowick.frames, at: window.marrowick.frameAt,
                                        music: window.marrowick.musicTime, silent: window.marrowick.silent}));
  const cpuB = browserCpuMs(browser);
  await page.close();
  return {frames: b.frames - a.frames, time: b.at - a.at, cpu: cpuB - cpuA, rate: (b.music - a.music) / (b.at - a.at),
          silent: b.silent};
}

// Each start in the browser beside the desktop program over the same stretch, taking turns at going
// first.
async function sequenceFps(browser, url, froms) {
  let frames = 0;
  let time = 0;
  let cpu = 0;
  let music = 0;
  const desktop = {frames: 0, time: 0, cpu: 0};
  const clocks = new Set();
  for (const [i, from] of froms.entries()) {
    const desktopFirst = i % 2 === 1;
    const desktopPart = desktopFirst ? await desktopStretch(from) : null;
    const part = await browserFps(browser, url, from);
    const pair = desktopPart || await desktopStretch(from);
    frames += part.frames;
    time += part.time;
    cpu += part.cpu;
    music += part.rate * part.time;
    clocks.add(part.silent ? 'the silent real-time clock' : 'the browser\'s audio clock');
    for (const key of ['frames', 'time', 'cpu']) desktop[key] += pair[key];
  }
  return {fps: frames / time, cpu: cpu / frames, rate: music / time, clock: [...clocks].join(' and '),
          desktop: {fps: desktop.frames / desktop.time, cpu: desktop.cpu / desktop.frames}};
}

(async () => {
  const files = siteFiles(site).sort((x, y) => y.size - x.size);
  console.log('site ' + site);
  console.log('  ' + 'file'.padEnd(26) + 'bytes'.padStart(12) + 'gzipped'.padStart(12));
  for (const f of files) console.log('  ' + f.name.padEnd(26) + String(f.size).padStart(12) + String(f.gzipped).padStart(12));
  const sum = (key) => files.reduce((total, f) => total + f[key], 0);
  console.log('  ' + 'total'.padEnd(26) + String(sum('size')).padStart(12) + String(sum('gzipped')).padStart(12));

  const engines = (process.argv.length > 2 ? process.argv.slice(2) : ['chromium', 'firefox']).map(engineSetting);
  const results = [];
  const desktopBefore = desktopFps();
  const {server, url} = await serve(site);
  const privateSound = startSoundServer();
  const soundEnv = privateSound.env;
  try {
    for (const {engine, sound} of engines) {
      const browser = await launchEngine(engine, sound ? soundEnv : noSoundEnv);
      const result = {engine: engine + (sound ? ' (sound)' : ' (no sound)'), version: await browser.version(), ready: []};
      try {
        for (let i = 0; i < loads; ++i) {
          const {page} = await openPage(browser, url);
          await page.waitForFunction(() => window.marrowick.state === 'ready', {timeout: 120000});
          result.ready.push(await page.evaluate(() => window.marrowick.readyAt));
          if (i === 0) {
            result.renderer = await page.evaluate(() => {
              const gl = document.createElement('canvas').getContext('webgl2');
              const info = gl.getExtension('WEBGL_debug_renderer_info');
              return info ? gl.getParameter(info.UNMASKED_RENDERER_WEBGL) : gl.getParameter(gl.RENDERER);
            });
          }
          await page.close();
        }
        result.first = await sequenceFps(browser, url, starts.first);
        result.second = await sequenceFps(browser, url, starts.second);
      } catch (e) {
        result.failure = String(e).split('\n')[0];
      } finally {
        await browser.close();
      }
      results.push(result);
    }
  } finally {
    server.close();
    privateSound.stop();
  }
  const desktopAfter = desktopFps();

  console.log('\npage load to Play ready (ms, ' + loads + ' loads from a local server):');
  for (const r of results) {
    const ready = r.ready.slice().sort((x, y) => x - y);
    if (ready.length) {
      console.log('  ' + r.engine.padEnd(20) + 'median ' + ready[Math.floor(ready.length / 2)].toFixed(0) + ', each ' +
                  r.ready.map((x) => x.toFixed(0)).join(', '));
    }
  }
  console.log('\nframes per second and processor ms a frame, ' + os.cpus().length + ' cores, load average ' +
              os.loadavg().map((l) => l.toFixed(2)).join(' '));
  const pair = (x, y) => (x.toFixed(2) + ', ' + y.toFixed(2));
  for (const name of ['first', 'second']) {
    const before = desktopBefore[name];
    const after = desktopAfter[name];
    const desktop = {fps: (before.fps + after.fps) / 2, cpu: (before.cpu + after.cpu) / 2};
    console.log('  ' + name + ' sequence');
    console.log('    ' + 'bench_frame_cost (before, after)'.padEnd(36) + ('fps ' + pair(before.fps, after.fps)).padStart(16) +
                ('cpu ms ' + pair(before.cpu, after.cpu)).padStart(22) + '  frames drawn back to back over the sequence');
    for (const r of results) {
      if (!r[name]) {
        console.log('    ' + r.engine.padEnd(36) + '  no figures: ' + (r.failure || 'not measured'));
        continue;
      }
      const web = r[name];
      console.log('    ' + ('desktop program beside ' + r.engine).padEnd(36) + ('fps ' + web.desktop.fps.toFixed(2)).padStart(16) +
                  ('cpu ms ' + web.desktop.cpu.toFixed(1)).padStart(22) + '  the same stretches, silent clock');
      console.log('    ' + r.engine.padEnd(36) + ('fps ' + web.fps.toFixed(2)).padStart(16) +
                  ('cpu ms ' + web.cpu.toFixed(1)).padStart(22) +
                  ('  frame time x' + (web.desktop.fps / web.fps).toFixed(2)) + (', cpu x' + (web.cpu / web.desktop.cpu).toFixed(2)) +
                  ' the desktop program\'s; x' + (desktop.fps / web.fps).toFixed(2) + ', x' + (web.cpu / desktop.cpu).toFixed(2) +
                  ' bench_frame_cost\'s; music ' + web.rate.toFixed(3) + ' s a second on ' + web.clock);
    }
  }
  for (const r of results) console.log('  ' + r.engine + ': ' + r.version + ', renderer ' + r.renderer);
  console.log('browser: ' + seconds + ' s of frames from each of ' + starts.first.join(', ') + ' and ' +
              starts.second.join(', ') + ' s of music; desktop: bench_frame_cost 30 (times spread evenly)');
  console.log('goal: browser frame time within 1.2 times the desktop program\'s');
})().catch((e) => {
  console.error(e);
  process.exit(1);
});
