// The web audio layer's clock, without a browser: src/audio/web/web_audio.js is loaded as emscripten
// would (its mergeInto call) and its pure parts are held against tables of engine reports: when the
// engine's stamp is used and when currentTime less the latency is; when a context counts as running and
// when it is given up; and, over a fake context that never runs, that the show falls back to the page's
// clock with one line and one note, from where it stood; and that when it runs after all (the viewer
// taps again, the output comes up) the sound joins the show at the silent clock's time, with no jump back.
'use strict';
const fs = require('fs');
const path = require('path');
const vm = require('vm');
const {check, finish, root} = require('./harness');

const library = {};
const sandbox = {
  mergeInto: (target, entries) => Object.assign(target, entries),
  LibraryManager: {library},
  console,
};
vm.runInNewContext(fs.readFileSync(path.join(root, 'src/audio/web/web_audio.js'), 'utf8'), sandbox);
const webAudio = library.$webAudio;
sandbox.webAudio = webAudio;  // as emscripten names it in the program

// heardAt(stamp, now ms, currentTime s, latency s, tolerance s)
const tolerance = webAudio.stampTolerance;
const heardCases = [
  {what: 'no stamp: currentTime less the latency', stamp: null, now: 5000, currentTime: 2.0, latency: 0.05,
   heard: 1.95, sane: false},
  {what: 'a stamp not yet filled in (performanceTime 0)', stamp: {contextTime: 0, performanceTime: 0}, now: 5000,
   currentTime: 0.2, latency: 0.04, heard: 0.16, sane: false},
  {what: 'a sane stamp, carried forward to now', stamp: {contextTime: 1.9, performanceTime: 4990}, now: 5000,
   currentTime: 1.96, latency: 0.05, heard: 1.91, sane: true},
  {what: 'a stamp ahead of the page clock (WebKit)', stamp: {contextTime: 1.9, performanceTime: 5200}, now: 5000,
   currentTime: 1.96, latency: 0.05, heard: 1.91, sane: false},
  {what: 'a stamp far from currentTime (it ran fast)', stamp: {contextTime: 3.5, performanceTime: 4990}, now: 5000,
   currentTime: 1.96, latency: 0.05, heard: 1.91, sane: false},
  {what: 'a stamp far behind currentTime', stamp: {contextTime: 1.2, performanceTime: 4990}, now: 5000,
   currentTime: 1.96, latency: 0.05, heard: 1.91, sane: false},
  {what: 'latency larger than currentTime: never below 0', stamp: null, now: 100, currentTime: 0.01, latency: 0.05,
   heard: 0, sane: false},
  {what: 'a sane stamp just before the start: never below 0', stamp: {contextTime: 0, performanceTime: 4999},
   now: 4999, currentTime: 0.012, latency: 0.04, heard: 0, sane: true},
  {what: 'a stamp carried on past currentTime (an old stamp over a stall of the output)',
   stamp: {contextTime: 1.95, performanceTime: 4922}, now: 5000, currentTime: 1.98, latency: 0.044, heard: 1.936,
   sane: false},
  {what: 'a stamp that only restates currentTime (Firefox): currentTime less the latency',
   stamp: {contextTime: 1.933, performanceTime: 4973}, now: 5000, currentTime: 1.96, latency: 0.046, heard: 1.914,
   sane: false},
];
for (const c of heardCases) {
  const got = webAudio.heardAt(c.stamp, c.now, c.currentTime, c.latency, tolerance);
  check(Math.abs(got.heard - c.heard) < 1e-9 && got.sane === c.sane,
        'heard: ' + c.what + ': ' + JSON.stringify(got) + ' (want ' + c.heard + ', sane ' + c.sane + ')');
}

// latency(reading, step): the output latency plus the block handed to the output, which an engine that
// reports no baseLatency moves its currentTime in.
const latencyCases = [
  {what: 'Chromium: output and base latency', context: {outputLatency: 0.032, baseLatency: 0.0116}, step: 0.0116,
   want: 0.0436},
  {what: 'Firefox: no base latency, the step stands for it', context: {outputLatency: 0.027, baseLatency: 0},
   step: 0.0187, want: 0.0457},
  {what: 'Firefox reporting an output latency of two steps or more: the block is in it already',
   context: {outputLatency: 0.0484, baseLatency: 0}, step: 0.0187, want: 0.0484},
  {what: 'no step seen yet', context: {outputLatency: 0.027}, step: 0, want: 0.027},
  {what: 'an engine that reports nothing', context: {}, step: 0, want: 0},
  {what: 'not read (Firefox): blocks of the step', context: {outputLatency: null, baseLatency: 0}, step: 0.0187,
   want: webAudio.unreadBlocks * 0.0187},
  {what: 'not read yet, with a base latency', context: {outputLatency: null, baseLatency: 0.0116}, step: 0.01,
   want: 0.0116 + webAudio.unreadBlocks * 0.01},
];
for (const c of latencyCases) {
  const got = webAudio.latency(c.context, c.step);
  check(Math.abs(got - c.want) < 1e-9, 'latency: ' + c.what + ': ' + got + ' (want ' + c.want + ')');
}

// readingDue(reading, state, currentTime s, readSince s, now ms): the output's timing is read once the
// output has run for a while after it starts or changes state, and again now and then only while its
// stamp is a measurement of its own.
{
  const settled = webAudio.settle;
  const refresh = webAudio.refresh * 1000;
  const read = (stamp, at, stale) => ({outputLatency: 0.027, baseLatency: 0, stamp, at, stale: !!stale});
  const own = {contextTime: 1, performanceTime: 1000};
  const dueCases = [
    {what: 'not yet running', args: [null, 'suspended', 0, 0, 100], due: false},
    {what: 'running, its stream just opened', args: [null, 'running', settled / 2, 0, 100], due: false},
    {what: 'running for a while, never read', args: [null, 'running', settled, 0, 100], due: true},
    {what: 'read, its stamp not its own (Firefox)', args: [read(null, 1000), 'running', 100, 0, 1000 + 100 * refresh],
     due: false},
    {what: 'read, its own stamp, lately', args: [read(own, 1000), 'running', 5, 0, 1000 + refresh / 2], due: false},
    {what: 'read, its own stamp, a while ago', args: [read(own, 1000), 'running', 5, 0, 1000 + refresh], due: true},
    {what: 'its state changed, not settled since', args: [read(null, 1000, true), 'running', 10 + settled / 2, 10, 9000],
     due: false},
    {what: 'its state changed and it has settled', args: [read(null, 1000, true), 'running', 10 + settled, 10, 9000],
     due: true},
    {what: 'suspended after a reading', args: [read(own, 1000, true), 'suspended', 10, 5, 1000 + refresh], due: false},
  ];
  for (const c of dueCases) {
    const got = webAudio.readingDue(...c.args);
    check(got === c.due, 'reading due: ' + c.what + ': ' + got + ' (want ' + c.due + ')');
  }
}

// timingReadable(userAgent): every engine but Firefox.
const agents = [
  {name: 'Firefox ESR on Linux', agent: 'Mozilla/5.0 (X11; Linux x86_64; rv:128.0) Gecko/20100101 Firefox/128.0', readable: false},
  {name: 'Firefox on Android', agent: 'Mozilla/5.0 (Android 14; Mobile; rv:128.0) Gecko/128.0 Firefox/128.0', readable: false},
  {name: 'Chromium', agent: 'Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/156.0.0.0 Safari/537.36',
   readable: true},
  {name: 'WebKitGTK', agent: 'Mozilla/5.0 (X11; Ubuntu; Linux x86_64) AppleWebKit/605.1.15 (KHTML, like Gecko) Version/16.0 Safari/605.1.15',
   readable: true},
  {name: 'no user agent', agent: undefined, readable: true},
];
for (const a of agents) {
  const got = webAudio.timingReadable(a.agent);
  check(got === a.readable, 'output timing readable in ' + a.name + ': ' + got + ' (want ' + a.readable + ')');
}

// step(steps): the median step, so that a reading that sees two steps at once, or a short one, is outvoted.
const stepCases = [
  {steps: [], want: 0},
  {steps: [0.0187, 0.0187, 0.0373, 0.0187, 0.0053], want: 0.0187},
  {steps: [0.0116, 0.0232, 0.0116], want: 0.0116},
];
for (const c of stepCases) {
  const got = webAudio.step(c.steps);
  check(got === c.want, 'step of ' + JSON.stringify(c.steps) + ': ' + got + ' (want ' + c.want + ')');
}

// smooth(clock, heard s, now ms): readings that move in blocks give a clock that runs with the page's
// clock through their middle, never backward; a jump (an output that fell behind) is followed at once.
{
  const clock = webAudio.newClock();
  const block = 0.0187;
  const errors = [];
  let previous = 0;
  let backward = false;
  // The context's time moves in blocks of 18.7 ms, read every 5 ms; what is heard is 0.1 s behind
  // the page's clock, and the readings lag it by 0 to one block.
  for (let now = 1000; now < 5000; now += 5) {
    const rendered = Math.floor((now / 1000 - 0.1) / block) * block;
    const got = webAudio.smooth(clock, rendered, now);
    if (got < previous) backward = true;
    previous = got;
    if (now > 2000) errors.push(got - (now / 1000 - 0.1 - block / 2));
  }
  const worst = Math.max(...errors.map(Math.abs));
  check(!backward && worst < 0.003, 'a clock read in blocks runs smooth through their middle, never backward: worst ' +
        (worst * 1000).toFixed(2) + ' ms');
  // The output falls 150 ms behind: the clock stands until the page's clock has caught up with it.
  const at = previous;
  const held = webAudio.smooth(clock, at - 0.15 + 0.005, 5005);
  const after = webAudio.smooth(clock, at - 0.15 + 0.2, 5200);
  check(held === at && Math.abs(after - (at + 0.05)) < 1e-9,
        'an output that falls behind: the clock stands, then follows at once: ' + [held - at, after - at].join(', '));
  // The page and the output stall together: the readings stand while the page's clock runs on; the
  // clock runs on no further than a little ahead of them.
  const reading = after - 0.005;
  const stalled = [5230, 5260, 5300].map((now) => webAudio.smooth(clock, reading, now));
  check(stalled.every((got) => got <= reading + webAudio.lead + 1e-9),
        'while the readings stand the clock keeps within ' + webAudio.lead * 1000 + ' ms of them: ' +
        stalled.map((got) => ((got - reading) * 1000).toFixed(1)).join(', '));
}

// verdict(state, currentTime, now ms, openedAt ms, startLimit ms)
const limit = webAudio.startLimit;
check(limit >= 500 && limit <= 3000, 'a context is given up between 0.5 and 3 s after it is made: ' + limit + ' ms');
const verdictCases = [
  {state: 'running', currentTime: 0.02, now: 1100, want: 'running'},
  {state: 'running', currentTime: 0, now: 1100, want: 'wait'},
  {state: 'running', currentTime: 0, now: 1000 + limit, want: 'give up'},  // WebKit with no output: time stands
  {state: 'suspended', currentTime: 0, now: 1000 + limit - 1, want: 'wait'},
  {state: 'suspended', currentTime: 0, now: 1000 + limit, want: 'give up'},  // Firefox with no sound device
  {state: 'interrupted', currentTime: 0.5, now: 1000 + limit, want: 'give up'},
];
for (const c of verdictCases) {
  const got = webAudio.verdict(c.state, c.currentTime, c.now, 1000, limit);
  check(got === c.want, 'verdict: ' + c.state + ' at ' + c.currentTime + ' s, ' + (c.now - 1000) + ' ms after it was made: ' +
        got + ' (want ' + c.want + ')');
}

// A context that never runs: the channel waits for it at 0, then plays in silence on the page's clock.
{
  let now = 0;
  const lines = [];
  let notes = 0;
  let closed = false;
  let resumes = 0;
  const started = [];  // each source's start(when, offset)
  const context = {
    state: 'suspended', currentTime: 0, outputLatency: 0, destination: {},
    getOutputTimestamp: () => ({contextTime: 0, performanceTime: 0}),
    createBufferSource: () => ({connect() {}, start(when, offset) { started.push({when, offset}); }, stop() {},
                                disconnect() {}}),
    resume: () => {  // Firefox with no sound device: never settles
      ++resumes;
      return new Promise(() => {});
    },
    close: () => { closed = true; return Promise.resolve(); },
  };
  let back = 0;
  Object.assign(sandbox, {
    webAudio,
    performance: {now: () => now},
    err: (line) => lines.push(line),
    Module: {onSilent: () => ++notes, onSoundBack: () => ++back},
  });
  webAudio.context = context;
  webAudio.openedAt = 0;
  webAudio.running = false;
  webAudio.givenUp = false;
  webAudio.sounds.push({path: 'data/whathappened.mp3', buffer: {duration: 155.5}, failed: false, waiting: []});
  const channel = {sound: 1, base: 0, state: 'paused', started: 0, source: null};
  webAudio.channels.push(channel);
  webAudio.start(channel);
  const readings = [];
  for (now = 0; now <= limit + 3000; now += 250) {
    webAudio.watch();
    readings.push({now, position: webAudio.position(channel)});
  }
  const before = readings.filter((r) => r.now < limit);
  check(before.every((r) => r.position === 0), 'before it is given up the clock stands at 0');
  check(webAudio.givenUp && channel.state === 'silent' && !closed && webAudio.context === null &&
            webAudio.late === context,
        'after ' + limit + ' ms the context is given up (kept, not closed, in case it runs later), and the channel ' +
            'plays in silence');
  check(lines.length === 1 && lines[0].includes('did not start') && lines[0].includes('silence'),
        'one line says so: ' + JSON.stringify(lines));
  check(notes === 1, 'the page is told once: ' + notes);
  const last = readings[readings.length - 1];
  const after = readings.filter((r) => r.now >= limit);
  check(Math.abs(last.position - (last.now - after[0].now)) <= 1 && after[0].position === 0,
        'from there the clock starts at 0 and runs with the page clock: ' + JSON.stringify(after.slice(-2)));

  // The viewer taps again: the page asks the context given up to resume.
  webAudio.retry();
  check(resumes === 1, 'a tap while the show is silent asks the context to resume again: ' + resumes + ' resume()');
  // Its output comes up: from the next update on the channel plays on it, from the silent clock's time,
  // and the clock holds there for the output's latency rather than going back, then runs on with it.
  // An output that has rendered a block and stands is not joined yet: the silent clock goes on.
  context.state = 'running';
  context.outputLatency = 0.04;
  context.currentTime = 0.0116;
  webAudio.watch();
  now += 500;
  webAudio.watch();
  check(channel.state === 'silent' && webAudio.late === context,
        'a context that runs but has rendered only a block is not joined yet: ' + channel.state);
  const silentAt = webAudio.position(channel);
  context.currentTime = 0.12;
  webAudio.watch();
  const joined = {state: channel.state, context: webAudio.context === context, late: webAudio.late, givenUp: webAudio.givenUp,
                  back, start: started[started.length - 1]};
  check(joined.state === 'playing' && joined.context && joined.late === null && !joined.givenUp && back === 1,
        'when the context runs after all, the channel plays on it and the page is told: ' + JSON.stringify(joined));
  check(joined.start && Math.abs(joined.start.offset * 1000 - silentAt) < 1e-6 && joined.start.when === 0.12,
        'its sound starts at the silent clock\'s time, ' + silentAt + ' ms: ' + JSON.stringify(joined.start));
  const positions = [];
  // Two seconds of it: the output's timing is first read once it has run half a second, and the clock
  // then settles on it.
  for (let step = 1; step <= 200; ++step) {
    now += 10;
    context.currentTime += 0.01;
    webAudio.watch();
    positions.push(webAudio.position(channel));
  }
  check(positions.every((p, i) => p >= (i ? positions[i - 1] : silentAt)) && positions[0] >= silentAt,
        'the clock never goes back from there: ' + [silentAt].concat(positions.slice(0, 6)).map(Math.round).join(', '));
  const rate = (positions[199] - positions[179]) / 200;
  check(Math.abs(rate - 1) < 0.02 && Math.abs(positions[199] - (silentAt + 2000 - 40 - 20)) < 25,
        'and then runs with the output, its latency behind: ' + rate.toFixed(3) + ' ms a ms, at ' +
        Math.round(positions[199] - silentAt) + ' ms after the join');
  check(lines.length === 1, 'nothing more is said: ' + JSON.stringify(lines));
}

// A context that runs is kept, and plays from its own time.
{
  let now = 0;
  const context = {
    state: 'running', currentTime: 0, outputLatency: 0.02, destination: {},
    getOutputTimestamp: () => ({contextTime: 0, performanceTime: 0}),
    createBufferSource: () => ({connect() {}, start() {}, stop() {}, disconnect() {}}),
    close: () => Promise.resolve(),
  };
  const lines = [];
  Object.assign(sandbox, {performance: {now: () => now}, err: (line) => lines.push(line)});
  webAudio.context = context;
  webAudio.openedAt = 0;
  webAudio.running = false;
  webAudio.givenUp = false;
  webAudio.output = null;
  webAudio.readSince = 0;
  webAudio.clock = null;
  const channel = {sound: 1, base: 0, state: 'paused', started: 0, source: null};
  webAudio.channels.push(channel);
  webAudio.start(channel);
  for (now = 0; now <= limit + 3000; now += 250) {
    context.currentTime = now / 1000;
    webAudio.watch();
  }
  check(webAudio.running && !webAudio.givenUp && lines.length === 0 && channel.state === 'playing',
        'a running context is kept: ' + JSON.stringify(lines));
  check(Math.abs(webAudio.position(channel) - (now - 250 - 20)) < 1e-6,
        'its position is currentTime less the latency: ' + webAudio.position(channel));
}

// A context that runs from time 0, whose sources' start(when, offset) are kept in started.
function runningContext(started) {
  return {
    state: 'running', currentTime: 0, outputLatency: 0, destination: {},
    createBufferSource: () => ({connect() {}, start(when, offset) { started.push({when, offset}); }, stop() {},
                                disconnect() {}}),
    resume: () => Promise.resolve(),
    close: () => Promise.resolve(),
    addEventListener: () => {},
  };
}

// A context that runs and then stands (its output stalled, or the system suspended it): after
// startLimit of frames in a row the show goes on in silence from where it stood, with one line and the
// page told; frames far apart (the page hidden) start the count afresh, and a shorter stand is waited
// out. When the context runs again the sound joins the show at the silent clock's time.
{
  let now = 0;
  const lines = [];
  const notes = [];
  let back = 0;
  const started = [];
  const context = runningContext(started);
  Object.assign(sandbox, {performance: {now: () => now}, err: (line) => lines.push(line),
                          navigator: {userAgent: agents[0].agent},
                          Module: {onSilent: (stopped) => notes.push(stopped), onSoundBack: () => ++back}});
  webAudio.prepared = context;
  library.web_audio_open();
  webAudio.channels.splice(1);
  const channel = {sound: 1, base: 0, state: 'paused', started: 0, source: null};
  webAudio.channels.push(channel);
  webAudio.start(channel);
  // Frames every 20 ms from page time from to to, as the program draws them (the output watched, the
  // position read), the context's time moving with them when moves.
  const frames = (from, to, moves) => {
    for (now = from; now < to; now += 20) {
      if (moves) context.currentTime += 0.02;
      webAudio.watch();
      webAudio.position(channel);
    }
  };
  frames(0, 2000, true);
  frames(2000, 2000 + webAudio.startLimit - 500, false);
  check(!webAudio.givenUp && channel.state === 'playing',
        'a context that stands for less than ' + webAudio.startLimit + ' ms of frames is kept: ' + JSON.stringify(lines));
  frames(now, now + 1000, true);
  // The page is hidden for 10 s (no frames), and comes back to a context that stands for a moment.
  frames(now + 10000, now + 10000 + webAudio.startLimit - 500, false);
  check(!webAudio.givenUp && lines.length === 0,
        'frames ' + webAudio.frameGap + ' ms or more apart start the count afresh: ' + JSON.stringify(lines));
  frames(now, now + 1000, true);
  const stoodAt = webAudio.position(channel);
  const standFrom = now;
  frames(now, now + webAudio.startLimit + 100, false);
  const silentFrom = now;
  check(webAudio.givenUp && channel.state === 'silent' && webAudio.late === context && webAudio.context === null,
        'after ' + webAudio.startLimit + ' ms of frames with its time standing the context is given up, and the ' +
            'channel plays in silence: ' + channel.state);
  check(lines.length === 1 && /stopped/.test(lines[0]) && /silence/.test(lines[0]) && notes.join() === 'true',
        'one line says the output stopped, and the page is told so: ' + JSON.stringify({lines, notes}));
  const silentAt = webAudio.position(channel);
  check(channel.base >= stoodAt && channel.base - stoodAt <= webAudio.lead * 1000 &&
            Math.abs(channel.started * 1000 - (standFrom + webAudio.startLimit)) <= 20,
        'the silent clock goes on from where the picture stood (' + stoodAt.toFixed(1) + ' ms when the time stopped), ' +
            'from ' + (channel.started * 1000 - standFrom).toFixed(0) + ' ms after it stopped: ' + channel.base.toFixed(1) + ' ms');
  frames(now, now + 1000, false);
  check(Math.abs(webAudio.position(channel) - silentAt - 1000) < 1e-6,
        'and runs with the page clock: ' + (webAudio.position(channel) - silentAt) + ' ms in 1000 ms');
  const joinAt = webAudio.position(channel);
  frames(now, now + 200, true);
  check(webAudio.context === context && channel.state === 'playing' && back === 1 && started.length === 2 &&
            Math.abs(started[1].offset * 1000 - joinAt) <= 200,
        'when its time moves again the sound joins the show at the silent clock\'s time: ' +
            JSON.stringify({started, joinAt, back}));
}

// A track that takes long to decode, on a context that runs: the channel waits for it at 0 for
// decodeLimit of frames in a row, then the show goes on in silence, with one line and no note on the page;
// once the track is decoded its sound joins the show at the silent clock's time.
{
  let now = 0;
  const lines = [];
  const notes = [];
  const started = [];
  const context = runningContext(started);
  Object.assign(sandbox, {performance: {now: () => now}, err: (line) => lines.push(line),
                          Module: {onSilent: (stopped) => notes.push(stopped), onSoundBack: () => {}}});
  webAudio.prepared = context;
  library.web_audio_open();
  const sound = {path: 'data/whathappened.mp3', buffer: null, failed: false, waiting: []};
  const soundId = webAudio.sounds.push(sound) - 1;
  webAudio.channels.splice(1);
  const id = library.web_audio_play(soundId, 0);
  const channel = webAudio.channels[id];
  const positions = [];
  for (now = 0; now < webAudio.decodeLimit + 2000; now += 20) {
    context.currentTime += 0.02;
    library.web_audio_update();
    positions.push({now, position: webAudio.position(channel), state: channel.state});
  }
  const waited = positions.filter((p) => p.state === 'waiting');
  const last = waited[waited.length - 1];
  check(waited.every((p) => p.position === 0) && last.now >= webAudio.decodeLimit - 40 && last.now < webAudio.decodeLimit + 40,
        'the channel waits for the decoder at 0 for ' + webAudio.decodeLimit + ' ms: until ' + last.now + ' ms');
  const silentAt = webAudio.position(channel);
  check(channel.state === 'silent' && Math.abs(silentAt - (now - last.now - 20)) <= 20 && sound.waiting.length === 0,
        'then it plays in silence with the page clock: ' + JSON.stringify({state: channel.state, silentAt}));
  check(lines.length === 1 && /still being decoded/.test(lines[0]) && notes.length === 0 && !webAudio.givenUp,
        'one line says so, the page shows no note, and the output is kept: ' + JSON.stringify({lines, notes}));
  webAudio.trackDecoded(sound, {duration: 155.5});
  check(channel.state === 'playing' && started.length === 1 && Math.abs(started[0].offset * 1000 - silentAt) < 1e-6,
        'once decoded, its sound joins the show at the silent clock\'s time: ' + JSON.stringify(started));
}

// The output's timing read over 30 s of frames at 100 a second, with a suspension from 10 s to 11 s, in
// four engines' ways: the stamp is the output's own (Chromium: 43 ms behind currentTime), runs ahead of
// the page's clock (WebKit), restates currentTime (an engine like Firefox but not Firefox), and Firefox,
// whose timing is not read. Each read of outputLatency or getOutputTimestamp is counted, with the page's
// time and the context's.
let rendered = 0;  // what the output has been handed (s); currentTime moves in its blocks of 10 ms
for (const engine of [
  {name: 'Chromium', stamp: (c, now) => ({contextTime: rendered - 0.043, performanceTime: now}), own: true,
   agent: agents[2].agent},
  {name: 'WebKit', stamp: (c, now) => ({contextTime: c.currentTime, performanceTime: now + 300}), own: false,
   agent: agents[3].agent},
  {name: 'a stamp that restates currentTime', stamp: (c, now) => ({contextTime: c.currentTime - 0.027, performanceTime: now - 27}),
   own: false, agent: undefined},
  {name: 'Firefox', stamp: (c, now) => ({contextTime: c.currentTime - 0.027, performanceTime: now - 27}), own: false,
   agent: agents[0].agent, unread: true},
]) {
  let now = 1000;
  let resumedAt = null;  // context time
  const reads = [];
  const listeners = [];
  const context = {
    state: 'suspended', currentTime: 0, baseLatency: 0, destination: {},
    addEventListener: (type, listener) => { if (type === 'statechange') listeners.push(listener); },
    getOutputTimestamp: () => {
      reads.push({what: 'stamp', now, currentTime: context.currentTime});
      return engine.stamp(context, now);
    },
    createBufferSource: () => ({connect() {}, start() {}, stop() {}, disconnect() {}}),
    close: () => Promise.resolve(),
  };
  Object.defineProperty(context, 'outputLatency', {get: () => {
    reads.push({what: 'latency', now, currentTime: context.currentTime});
    return 0.027;
  }});
  const setState = (state) => {
    context.state = state;
    listeners.forEach((listener) => listener());
  };
  Object.assign(sandbox, {performance: {now: () => now}, navigator: {userAgent: engine.agent}});
  webAudio.prepared = context;
  library.web_audio_open();
  setState('running');
  const block = 0.01;
  rendered = 0;
  const errors = [];
  for (; now < 31000; now += 10) {
    if (now >= 11000 && context.state === 'suspended') {
      resumedAt = context.currentTime;
      setState('running');
    }
    else if (now >= 10000 && now < 11000 && context.state === 'running') setState('suspended');
    if (context.state === 'running') rendered += 0.01;
    context.currentTime = Math.floor(rendered / block) * block;
    const heard = webAudio.heard();
    if (engine.own && context.state === 'running' && now > 13000) errors.push(heard - (rendered - 0.043));
  }
  const readings = reads.filter((r) => r.what === 'stamp');
  const early = reads.filter((r) => r.currentTime < webAudio.settle ||
                                    (r.now >= 10000 && r.currentTime < resumedAt + webAudio.settle));
  check(reads.length === 2 * readings.length && early.length === 0,
        engine.name + ': the output\'s timing is read only once it has run for ' + webAudio.settle + ' s after each change ' +
        'of state, its latency and stamp together: ' + JSON.stringify(reads.slice(0, 4)));
  if (engine.unread) {
    check(reads.length === 0 && Math.abs(library.web_audio_latency_ms() - webAudio.unreadBlocks * block * 1000) < 1e-6,
          engine.name + ': the output\'s timing is never read; its latency is taken as ' + webAudio.unreadBlocks +
          ' blocks: ' + reads.length + ' reads, ' + library.web_audio_latency_ms() + ' ms');
    continue;
  }
  if (engine.own) {
    const gaps = readings.slice(1).map((r, i) => r.now - readings[i].now)
        .filter((gap, i) => readings[i].now > 11000 || readings[i + 1].now < 10000);  // not across the suspension
    check(readings.length > 10 && gaps.every((gap) => gap >= webAudio.refresh * 1000 && gap < webAudio.refresh * 1000 + 1500),
          engine.name + ': a stamp of its own is read again every ' + webAudio.refresh + ' s: ' + readings.length +
          ' readings, gaps ' + gaps.map((g) => g.toFixed(0)).join(' '));
    const worst = Math.max(...errors.map(Math.abs));
    check(worst < 0.002, engine.name + ': the clock is its stamp carried on: worst ' + (worst * 1000).toFixed(2) + ' ms');
  } else {
    check(readings.length === 2 && webAudio.output.stamp === null,
          engine.name + ': a stamp not its own is not used, and read again only after a change of state: ' +
          readings.length + ' readings, at ' + readings.map((r) => r.currentTime.toFixed(2) + ' s').join(', '));
  }
  check(Math.abs(library.web_audio_latency_ms() - 27) < 1e-9 && reads.length === 2 * readings.length,
        engine.name + ': the latency the program is told is the latest reading\'s, read no more for it: ' +
        library.web_audio_latency_ms());
}

// An engine whose timing is read and reports as Firefox did: currentTime moves in blocks of 896 frames at
// 48 kHz, its stamp restates currentTime, it reports an output latency and no base latency. The clock is
// currentTime less the latency and one block, smoothed: within a couple of milliseconds of the sound
// heard, never backward.
{
  let now = 0;
  const block = 896 / 48000;
  const context = {
    state: 'running', currentTime: 0, outputLatency: 0.027, baseLatency: 0, destination: {},
    createBufferSource: () => ({connect() {}, start() {}, stop() {}, disconnect() {}}),
    close: () => Promise.resolve(),
  };
  context.getOutputTimestamp = () => ({contextTime: context.currentTime - context.outputLatency,
                                       performanceTime: now - context.outputLatency * 1000});
  Object.assign(sandbox, {performance: {now: () => now}});
  Object.assign(webAudio, {context, openedAt: 0, running: true, givenUp: false, output: null, readSince: 0, readable: true,
                           clock: null});
  const readings = [];
  const started = 2000;  // the context started at page time 2 s
  for (now = 2000; now < 8000; now += 7) {
    // what the output has been handed: the blocks rendered, the last of them at most a block ago
    context.currentTime = Math.floor((now - started) / 1000 / block) * block + block;
    const heardNow = (now - started) / 1000 - context.outputLatency;  // what is heard by the sink
    readings.push({now, heard: webAudio.heard(), truth: heardNow - block / 2});
  }
  const late = readings.filter((r) => r.now > 4000);
  const worst = Math.max(...late.map((r) => Math.abs(r.heard - r.truth)));
  const backward = readings.some((r, i) => i && r.heard < readings[i - 1].heard);
  check(worst < 0.002 && !backward && webAudio.output.stamp === null,
        'a report like Firefox\'s: currentTime less the latency and one block, smoothed: worst ' + (worst * 1000).toFixed(2) +
        ' ms, never backward, its stamp set aside');
}
// A sound played starts with the next update, so the frame that reads the position next is drawn at 0.
{
  let now = 1000;
  const context = {
    state: 'running', currentTime: 5, outputLatency: 0, destination: {},
    createBufferSource: () => ({connect() {}, start() {}, stop() {}, disconnect() {}}),
    close: () => Promise.resolve(),
  };
  Object.assign(sandbox, {performance: {now: () => now}});
  Object.assign(webAudio, {context, openedAt: 0, running: true, givenUp: false, output: null, readSince: 0, clock: null});
  const id = library.web_audio_play(1, 0);
  const channel = webAudio.channels[id];
  context.currentTime = 5.2;  // the browser's next animation frame comes 200 ms later
  const before = [channel.state, webAudio.position(channel)];
  library.web_audio_update();
  const at = webAudio.position(channel);
  context.currentTime = 5.5;
  const later = webAudio.position(channel);
  check(before[0] === 'starting' && before[1] === 0 && channel.state === 'playing' && at === 0 && Math.abs(later - 300) < 1e-6,
        'a sound played starts at the next update: ' + JSON.stringify({before, at, later}));
}
finish();
