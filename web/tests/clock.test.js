// The web audio layer's clock, without a browser: src/audio/web/web_audio.js is loaded as emscripten
// would (its mergeInto call) and its pure parts are held against tables of engine reports: when the
// engine's stamp is used and when currentTime less the latency is; when a context counts as running and
// when it is given up; and, over a fake context that never runs, that the show falls back to the page's
// clock with one line and one note, from where it stood.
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
   now: 4999, currentTime: 0.0, latency: 0.0, heard: 0, sane: true},
];
for (const c of heardCases) {
  const got = webAudio.heardAt(c.stamp, c.now, c.currentTime, c.latency, tolerance);
  check(Math.abs(got.heard - c.heard) < 1e-9 && got.sane === c.sane,
        'heard: ' + c.what + ': ' + JSON.stringify(got) + ' (want ' + c.heard + ', sane ' + c.sane + ')');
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
  const context = {
    state: 'suspended', currentTime: 0, outputLatency: 0, destination: {},
    getOutputTimestamp: () => ({contextTime: 0, performanceTime: 0}),
    createBufferSource: () => ({connect() {}, start() {}, stop() {}, disconnect() {}}),
    resume: () => new Promise(() => {}),  // Firefox with no sound device: never settles
    close: () => { closed = true; return Promise.resolve(); },
  };
  Object.assign(sandbox, {
    webAudio,
    performance: {now: () => now},
    err: (line) => lines.push(line),
    Module: {onSilent: () => ++notes},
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
  check(webAudio.givenUp && channel.state === 'silent' && closed && webAudio.context === null,
        'after ' + limit + ' ms the context is given up and closed, and the channel plays in silence');
  check(lines.length === 1 && lines[0].includes('did not start') && lines[0].includes('silence'),
        'one line says so: ' + JSON.stringify(lines));
  check(notes === 1, 'the page is told once: ' + notes);
  const last = readings[readings.length - 1];
  const after = readings.filter((r) => r.now >= limit);
  check(Math.abs(last.position - (last.now - after[0].now)) <= 1 && after[0].position === 0,
        'from there the clock starts at 0 and runs with the page clock: ' + JSON.stringify(after.slice(-2)));
}

// A context that runs is watched no more, and plays from its own time.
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
  webAudio.stampTrusted = true;
  webAudio.stampFailures = 0;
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
  // A stamp that runs ahead of the page clock is dropped after three readings and not asked again.
  let asked = 0;
  context.getOutputTimestamp = () => {
    ++asked;
    return {contextTime: context.currentTime, performanceTime: now + 300};
  };
  for (let i = 0; i < 5; ++i) webAudio.heard();
  check(!webAudio.stampTrusted && asked === 3, 'a stamp ahead of the page clock is dropped after 3 readings: asked ' +
        asked + ' times');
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
  Object.assign(webAudio, {context, openedAt: 0, running: true, givenUp: false, stampTrusted: false});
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
