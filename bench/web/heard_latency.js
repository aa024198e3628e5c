// The web edition's music clock against the sound really heard, in each browser engine that plays here
// (Debian's chromium, and firefox-esr driven over WebDriver BiDi), like the desktop's bench_heard_latency.
// A private PulseAudio server with a null sink is started (scripts/sound-server.sh, in a private
// runtime folder, stopped by its process ids). The browser's player (bench/web/heard_player.cpp, the
// web audio layer alone, built with the site) plays a click track and reads the position as the show
// does, every 2 ms, keeping every read with the page's clock; parecord records the sink's monitor.
//
// When a click is played: as in the desktop benchmark, parecord's chunks arrive as the sink renders
// them, and the earliest arrival of a chunk against its first sample (the lower envelope over half a
// second of chunks) fixes the sink's clock on this process' clock. The page's clock is tied to this
// process' by round trips (the one with the shortest trip counts), before Play and after the run. The
// error of a click is the position the player reported at the moment the click was played (linear
// between reads; clicks in a gap of more than 250 ms between reads are left out and counted) less the
// click's time in the track. Clicks come every 100 ms and each is matched with the click nearest to
// the time reported, so errors beyond +-50 ms fold. The track's click times are those of the track as
// the desktop decodes it (gapless, ffmpeg); how far the browser's own decoding puts them is printed
// beside ("decoder"). A browser that stops answering or reading is told, with the time after Play.
//
//   scripts/web.sh --bench-sound   (or, after scripts/web.sh --build, under a display:
//       node bench/web/heard_latency.js [SECONDS [ENGINE...]]; 12 s a run, engines chromium firefox)
'use strict';
const {execFileSync, spawn} = require('child_process');
const fs = require('fs');
const os = require('os');
const path = require('path');
const {serve, openPage, root, startSoundServer} = require('../../web/tests/browser');
const {launchEngine} = require('./engines');

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
const trackRate = 44100;     // the show's music is made at this rate
const recordRate = 48000;    // the null sink's rate
const firstClickMs = 500;
const clickEveryMs = 100;
const skipMs = 1500;         // clicks before this track time are left out (the stream settles)
// The player (bench/web/heard_player.cpp) and its page, built by scripts/web.sh --build.
const player = process.env.MARROWICK_HEARD_PLAYER || path.join(root, 'build-web/heard');

const args = process.argv.slice(2);
const seconds = args.length && !isNaN(Number(args[0])) ? Number(args.shift()) : 12;
const engines = args.length ? args : ['chromium', 'firefox'];

// Resolves with what the promise gives, or with fallback after ms.
function within(promise, ms, fallback) {
  return Promise.race([promise, sleep(ms).then(() => fallback)]).catch(() => fallback);
}

// Onsets: the first sample above the threshold after at least 20 ms below it.
function onsets(mono, rate, threshold = 0.25) {
  const found = [];
  let quiet = 0;
  for (let i = 0; i < mono.length; ++i) {
    if (Math.abs(mono[i]) > threshold) {
      if (quiet >= rate / 50) found.push(i);
      quiet = 0;
    } else {
      ++quiet;
    }
  }
  return found;
}

// The click track as an MP3 made by ffmpeg's LAME (as the show's music is made by LAME): a 1 ms burst
// every 100 ms, stereo. Gives the file and the clicks' times (ms) in the track as ffmpeg decodes it.
function makeTrack(dir, length) {
  const frames = Math.round(length * trackRate);
  const wav = Buffer.alloc(44 + frames * 4);
  wav.write('RIFF', 0);
  wav.writeUInt32LE(36 + frames * 4, 4);
  wav.write('WAVEfmt ', 8);
  wav.writeUInt32LE(16, 16);
  wav.writeUInt16LE(1, 20);
  wav.writeUInt16LE(2, 22);
  wav.writeUInt32LE(trackRate, 24);
  wav.writeUInt32LE(trackRate * 4, 28);
  wav.writeUInt16LE(4, 32);
  wav.writeUInt16LE(16, 34);
  wav.write('data', 36);
  wav.writeUInt32LE(frames * 4, 40);
  const burst = Math.round(trackRate / 1000);
  for (let at = firstClickMs; at < length * 1000 - 100; at += clickEveryMs) {
    const first = Math.round(at * trackRate / 1000);
    for (let i = 0; i < burst; ++i) {
      const v = Math.round(0.9 * Math.sin(Math.PI * i / burst) * 32767);
      wav.writeInt16LE(v, 44 + (first + i) * 4);
      wav.writeInt16LE(v, 44 + (first + i) * 4 + 2);
    }
  }
  const wavPath = path.join(dir, 'clicks.wav');
  const mp3Path = path.join(dir, 'clicks.mp3');
  fs.writeFileSync(wavPath, wav);
  execFileSync('ffmpeg', ['-v', 'error', '-y', '-i', wavPath, '-c:a', 'libmp3lame', '-b:a', '192k', mp3Path]);
  const decoded = execFileSync('ffmpeg', ['-v', 'error', '-i', mp3Path, '-f', 'f32le', '-ac', '1', '-ar',
                                          String(trackRate), '-'], {maxBuffer: 1 << 28});
  const mono = new Float32Array(decoded.buffer, decoded.byteOffset, decoded.length / 4);
  return {mp3: fs.readFileSync(mp3Path), clicksMs: onsets(mono, trackRate).map((s) => s * 1000 / trackRate)};
}

// parecord of the sink's monitor; every chunk's arrival on this process' clock and its first frame.
function startRecording() {
  const recorder = spawn('parecord', ['--raw', '--format=float32le', '--rate=' + recordRate, '--channels=1',
                                      '--latency=4096', '-d', '@DEFAULT_MONITOR@'], {stdio: ['ignore', 'pipe', 'inherit']});
  const recording = {recorder, parts: [], chunks: [], bytes: 0};
  recorder.stdout.on('data', (data) => {
    const now = performance.now();
    recording.chunks.push({arrival: now, firstFrame: Math.floor(recording.bytes / 4)});
    recording.parts.push(data);
    recording.bytes += data.length;
  });
  recording.ended = new Promise((resolve) => recorder.on('close', resolve));
  return recording;
}

async function stopRecording(recording) {
  recording.recorder.kill('SIGTERM');
  await within(recording.ended, 5000, null);
  const all = Buffer.concat(recording.parts);
  const samples = Math.floor(all.length / 4);
  recording.mono = new Float32Array(samples);
  for (let i = 0; i < samples; ++i) recording.mono[i] = all.readFloatLE(i * 4);
}

// The page's clock less this process' clock (ms), from the round trip that took the least time.
async function clockOffset(page) {
  let best = null;
  for (let i = 0; i < 25; ++i) {
    const before = performance.now();
    const there = await within(page.evaluate(() => performance.now()), 3000, null);
    const after = performance.now();
    if (there === null) return best;
    if (!best || after - before < best.trip) best = {trip: after - before, offset: there - (before + after) / 2};
  }
  return best;
}

// What a browser that stopped answering still does: whether it answers as a whole, and its processes.
async function stallEvidence(browser) {
  const answers = await within(browser.version().then(() => 'yes'), 3000, 'no');
  const fresh = await within(browser.newPage().then((p) => p.evaluate(() => 1 + 1)), 5000, null);
  let processes = '';
  const child = browser.process();
  if (child) {
    try {
      processes = execFileSync('ps', ['-o', 'pid,stat,pcpu,etime,args', '--ppid', String(child.pid), '-p',
                                      String(child.pid)]).toString().trim().split('\n').map((line) => line.slice(0, 110))
                      .join(' / ');
    } catch (e) {
      processes = 'ps failed';
    }
  }
  return 'the browser answers a version query: ' + answers + '; a new page evaluates: ' + (fresh === 2 ? 'yes' : 'no') +
         '; processes: ' + processes;
}

// The position the player reported at page time t: linear between reads; NaN outside them or in a
// gap of more than 250 ms.
function reportedAt(reads, t) {
  let lo = 0;
  let hi = reads.length;
  while (lo < hi) {
    const mid = (lo + hi) >> 1;
    if (reads[mid][0] < t) lo = mid + 1;
    else hi = mid;
  }
  if (lo === 0 || lo === reads.length) return NaN;
  const [ta, ma] = reads[lo - 1];
  const [tb, mb] = reads[lo];
  if (tb - ta > 250) return NaN;
  return ma + (mb - ma) * (t - ta) / (tb - ta);
}

async function run(engine, track, url) {
  const row = {engine, version: '', clicks: 0, notes: []};
  let browser;
  const recording = startRecording();
  try {
    browser = await launchEngine(engine);
    row.version = (await browser.version()).replace(/^HeadlessChrome/, 'Chromium');
    await sleep(500);
    const {page, console: log} = await openPage(browser, url);
    await page.waitForFunction(() => window.player && window.player.state === 'ready', {timeout: 120000});
    // The browser's own decoding of the track: where it puts the first clicks.
    row.decoded = await page.evaluate(async () => {
      const bytes = await (await fetch('data/whathappened.mp3')).arrayBuffer();
      const buffer = await new OfflineAudioContext(1, 1, 44100).decodeAudioData(bytes);
      const data = buffer.getChannelData(0);
      let quiet = 0;
      for (let i = 0; i < data.length; ++i) {
        if (Math.abs(data[i]) > 0.25) {
          if (quiet >= buffer.sampleRate / 50) return i * 1000 / buffer.sampleRate;
          quiet = 0;
        } else {
          ++quiet;
        }
      }
      return null;
    });
    if (row.decoded !== null) row.decoderShift = row.decoded - track.clicksMs[0];
    const syncBefore = await clockOffset(page);
    await page.click('#play');
    // Watches the page answer and draw: a browser that stops updating is told, not waited for.
    const start = performance.now();
    let lastFrames = -1;
    let stalledAt = null;
    while (performance.now() - start < seconds * 1000) {
      await sleep(500);
      const frames = await within(page.evaluate(() => window.player.reads.length), 3000, null);
      const at = ((performance.now() - start) / 1000).toFixed(1);
      if (frames === null) {
        row.notes.push('the page stopped answering ' + at + ' s after Play (' + lastFrames + ' reads by then)');
        row.notes.push(await stallEvidence(browser));
        stalledAt = at;
        break;
      }
      if (frames === lastFrames && frames > 0 && stalledAt === null) {
        stalledAt = at;
        row.notes.push('no read in the 0.5 s before ' + at + ' s after Play');
      }
      lastFrames = frames;
    }
    const state = await within(page.evaluate(() => ({
      reads: window.player.reads,
      audio: typeof webAudio !== 'undefined' && webAudio.context ? webAudio.context.state : 'none',
      latency: typeof webAudio !== 'undefined' && webAudio.context ?
          [webAudio.context.baseLatency || 0, webAudio.context.outputLatency || 0] : [],
    })), 10000, null);
    const syncAfter = state ? await clockOffset(page) : null;
    if (!state) {
      row.notes.push('the page gave no reads back');
      return row;
    }
    row.reads = state.reads;
    row.audioState = state.audio;
    row.latency = state.latency.map((s) => (s * 1000).toFixed(1)).join('+');
    row.sync = [syncBefore, syncAfter];
    row.errors = log.filter((m) => m.type === 'error' || m.type === 'pageerror').map((m) => m.text);
    await within(page.close(), 5000, null);
  } catch (e) {
    row.notes.push('failed: ' + String(e).split('\n')[0]);
  } finally {
    if (browser) await within(browser.close(), 15000, null);
    await sleep(300);
    await stopRecording(recording);
  }
  return analyse(row, recording, track);
}

function analyse(row, recording, track) {
  const heard = recording.mono ? onsets(recording.mono, recordRate) : [];
  row.notes.push(heard.length + ' clicks recorded' + (heard.length ? ', the last ' +
                 (heard[heard.length - 1] / recordRate).toFixed(1) + ' s into the recording' : '') +
                 ' (' + ((recording.mono ? recording.mono.length : 0) / recordRate).toFixed(1) + ' s long)');
  if (!row.reads || row.reads.length < 2 || !recording.chunks.length) {
    row.notes.push('no reads or no recording');
    return row;
  }
  const reads = row.reads;
  row.frames = reads.length;
  row.fps = (reads.length - 1) / ((reads[reads.length - 1][0] - reads[0][0]) / 1000);
  row.longestGap = 0;
  for (let i = 1; i < reads.length; ++i) row.longestGap = Math.max(row.longestGap, reads[i][0] - reads[i - 1][0]);
  const syncs = row.sync.filter((s) => s);
  const offset = syncs.reduce((sum, s) => sum + s.offset, 0) / syncs.length;
  row.trip = Math.max(...syncs.map((s) => s.trip));
  row.drift = syncs.length === 2 ? syncs[1].offset - syncs[0].offset : NaN;
  const chunks = recording.chunks;
  const offsets = chunks.map((c) => c.arrival - c.firstFrame * 1000 / recordRate);
  let peak = 0;
  for (const v of recording.mono) peak = Math.max(peak, Math.abs(v));
  row.peak = peak;
  const played = [];  // on the page's clock
  let chunk = 0;
  for (const s of onsets(recording.mono, recordRate)) {
    while (chunk + 1 < chunks.length && chunks[chunk + 1].firstFrame <= s) ++chunk;
    let origin = offsets[chunk];
    for (let j = chunk; j < chunks.length && chunks[j].arrival < chunks[chunk].arrival + 500; ++j) {
      origin = Math.min(origin, offsets[j]);
    }
    played.push(origin + s * 1000 / recordRate + offset);
  }
  Object.assign(row, errorFigures(row, reads, played, track, process.env.HEARD_LATENCY_CLICKS));
  // HEARD_LATENCY_KEEP=DIR keeps each engine's reads and the page times the clicks were played at.
  if (process.env.HEARD_LATENCY_KEEP) {
    fs.writeFileSync(path.join(process.env.HEARD_LATENCY_KEEP, row.engine + '.json'),
                     JSON.stringify({reads, played, clicksMs: track.clicksMs, latency: row.latency}));
  }
  // The same clicks against other readings of the same context (not what the layer reports).
  row.others = [];
  const raw = reads.filter((r) => r[2] && r[2][5] !== null);
  if (raw.length > 1) {
    for (const [name, heard] of otherClocks) {
      const alternative = raw.map((r) => [r[0], (heard(r[0], r[2]) - r[2][5]) * 1000]);
      if (alternative.some((r) => Number.isNaN(r[1]))) continue;
      row.others.push(Object.assign({name}, errorFigures(row, alternative, played, track, false)));
    }
  }
  return row;
}

// Ways of telling the context time being heard from the readings [currentTime, baseLatency,
// outputLatency, stamp's contextTime, stamp's performanceTime] taken at page time at.
const otherClocks = [
  ['stamp, carried on to the read', (at, c) => c[3] + (at - c[4]) / 1000],
  ['stamp alone', (at, c) => c[3]],
  ['currentTime', (at, c) => c[0]],
  ['currentTime - outputLatency', (at, c) => c[0] - c[2]],
  ['currentTime - base - output', (at, c) => c[0] - c[1] - c[2]],
];

// Errors of the clicks played at the given page times against the positions reported in reads.
function errorFigures(row, reads, played, track, each) {
  const errors = [];
  let inGaps = 0;
  for (const t of played) {
    const reported = reportedAt(reads, t);
    if (Number.isNaN(reported)) {
      if (t > reads[0][0] && t < reads[reads.length - 1][0]) ++inGaps;
      continue;
    }
    let nearest = track.clicksMs[0];
    for (const c of track.clicksMs) if (Math.abs(c - reported) < Math.abs(nearest - reported)) nearest = c;
    if (nearest < skipMs) continue;
    errors.push(reported - nearest);
    if (each) {
      console.error('  ' + row.engine + ': click at ' + nearest.toFixed(0) + ' ms of track: ' +
                    (reported - nearest).toFixed(2) + ' ms');
    }
  }
  const figures = {clicks: errors.length, inGaps};
  if (!errors.length) return figures;
  figures.mean = errors.reduce((a, b) => a + b, 0) / errors.length;
  figures.spread = Math.sqrt(errors.reduce((a, e) => a + (e - figures.mean) ** 2, 0) / errors.length);
  figures.worst = Math.max(...errors.map(Math.abs));
  figures.within5 = 100 * errors.filter((e) => Math.abs(e) <= 5).length / errors.length;
  figures.within10 = 100 * errors.filter((e) => Math.abs(e) <= 10).length / errors.length;
  return figures;
}

(async () => {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'marrowick-heard-'));
  let server = null;
  const rows = [];
  let sound = null;
  try {
    if (!fs.existsSync(path.join(player, 'heard_player.js'))) throw new Error('no player in ' + player + ': scripts/web.sh --build makes it');
    const track = makeTrack(dir, seconds + 4);
    sound = startSoundServer();
    Object.assign(process.env, sound.env);
    let url;
    ({server, url} = await serve(player, (urlPath) =>
      urlPath === '/data/whathappened.mp3' ? {status: 200, body: track.mp3} : null));
    for (const engine of engines) {
      console.error(engine + '...');
      rows.push(await run(engine, track, url));
    }
  } finally {
    if (server) server.close();
    if (sound) sound.stop();
    fs.rmSync(dir, {recursive: true, force: true});
  }

  const f = (v, digits = 2, sign = false) => v === undefined || Number.isNaN(v) ? '-' :
      (sign && v >= 0 ? '+' : '') + v.toFixed(digits);
  console.log('reported music time - time the click is heard, per click, in ms (runs of ' + seconds +
              ' s, a click every ' + clickEveryMs + ' ms, from ' + skipMs / 1000 + ' s of track on)');
  console.log('load average ' + os.loadavg().map((l) => l.toFixed(2)).join(' ') + ', ' + os.cpus().length + ' cores');
  console.log('engine    clicks     mean  spread   worst  <=5 ms %  <=10 ms %   reads/s  longest gap  decoder  latency');
  for (const r of rows) {
    console.log(r.engine.padEnd(9) + String(r.clicks).padStart(7) + f(r.mean, 2, true).padStart(9) +
                f(r.spread).padStart(8) + f(r.worst).padStart(8) + f(r.within5, 1).padStart(10) +
                f(r.within10, 1).padStart(11) + f(r.fps, 1).padStart(10) +
                (r.longestGap === undefined ? '-' : r.longestGap.toFixed(0) + ' ms').padStart(13) +
                (r.decoderShift === undefined ? '-' : f(r.decoderShift, 1, true) + ' ms').padStart(9) +
                '  ' + (r.latency ? r.latency + ' ms' : '-'));
  }
  console.log('the same clicks against other readings of the same context, for comparison:');
  for (const r of rows) {
    for (const o of r.others || []) {
      console.log('  ' + (r.engine + ': ' + o.name).padEnd(46) + String(o.clicks).padStart(5) + f(o.mean, 2, true).padStart(9) +
                  f(o.spread).padStart(8) + f(o.worst).padStart(8) + f(o.within5, 1).padStart(8) + f(o.within10, 1).padStart(8));
    }
  }
  for (const r of rows) {
    const details = [r.version];
    if (r.trip !== undefined) details.push('clock tie: round trip ' + r.trip.toFixed(1) + ' ms, drift ' + f(r.drift, 1) + ' ms');
    if (r.peak !== undefined) details.push('recorded peak ' + r.peak.toFixed(2));
    if (r.audioState) details.push('AudioContext ' + r.audioState);
    if (r.inGaps) details.push(r.inGaps + ' clicks in gaps between reads left out');
    if (r.errors && r.errors.length) details.push('page errors: ' + r.errors.join(' | '));
    console.log('  ' + r.engine + ': ' + details.concat(r.notes).join('; '));
  }
  console.log('decoder: where the browser\'s own decoding puts the first click, less where it is in the track');
  console.log('goal: |mean| <= 5 ms and at least 90 % within 10 ms in each engine');
})().catch((e) => {
  console.error(e);
  process.exit(1);
});
