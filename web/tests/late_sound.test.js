// A sound output that starts late, in Chromium with a private PulseAudio server: the page's context is
// held suspended, its resume() never settling, as a browser whose output does not come up does; 3 s after
// Play the show goes on in silence on the page's clock, with its note. Then the output comes up and the
// viewer clicks the picture: the show's sound starts on the output from the silent clock's time (the
// source's start offset), the note goes, the clock never goes back over the join and runs on at real
// speed with the output's own clock. Later the output stops while the show plays: the show goes on in
// silence from where it stood, and the sound joins it again when the output runs again. Last, a track
// whose decoder is slow: the show goes on in silence meanwhile, and its sound joins once decoded.
'use strict';
const {serve, openEngine, site, check, runChecks, startSoundServer, sleep, recordFrameTimes} = require('./browser');

// Every context is held suspended until the test lets the output come up (window.outputUp); each
// source's start(when, offset) is recorded.
function holdTheOutput() {
  const RealContext = window.AudioContext;
  const realResume = RealContext.prototype.resume;
  window.outputUp = false;
  window.AudioContext = class extends RealContext {
    constructor(...args) {
      super(...args);
      this.suspend();
    }
    resume() {
      return window.outputUp ? realResume.call(this) : new Promise(() => {});
    }
  };
  recordSourceStarts();
}

// Each source's start(when, offset) is recorded, with the music times of the frames drawn before it
// (at, whose time was read at page time atWall, s) and after it (next), and the page time of the start
// (wall, s).
function recordSourceStarts() {
  window.sourceStarts = [];
  const realStart = AudioBufferSourceNode.prototype.start;
  AudioBufferSourceNode.prototype.start = function(when, offset) {
    const page = window.marrowick || {};
    const start = {when, offset, at: page.musicTime, atWall: page.frameAt, wall: performance.now() / 1000, next: null};
    window.sourceStarts.push(start);
    if (window.Module && Module.onFrameDrawn) {
      const drawn = Module.onFrameDrawn;
      Module.onFrameDrawn = (t) => {
        if (start.next === null) start.next = t;
        drawn(t);
      };
    }
    return realStart.apply(this, arguments);
  };
}

// Whether a source started at the silent clock's time: the frame before it plus the page time since
// (the silent clock runs with the page's), within 30 ms, and the frame after it no earlier (the clock
// holds over the join rather than going back). A slow machine draws frames far apart.
const onTheClock = (start) => !!start && start.next !== null &&
    Math.abs(start.offset - start.at - (start.wall - start.atWall)) < 0.03 && start.next >= start.offset - 0.02;

// The track's decoder takes 12 s (a very busy phone, or a decoder stuck for good).
function slowDecoder() {
  const realDecode = BaseAudioContext.prototype.decodeAudioData;
  BaseAudioContext.prototype.decodeAudioData = function(...args) {
    const decoding = realDecode.apply(this, args);
    return new Promise((resolve, reject) => setTimeout(() => decoding.then(resolve, reject), 12000));
  };
}

runChecks(async () => {
  const sound = startSoundServer();
  const {server, url} = await serve(site);
  let browser = null;
  try {
    browser = await openEngine('chromium', {env: sound.env, init: `(${holdTheOutput})(); ${recordSourceStarts}`});
    console.log('chromium: ' + browser.version);
    const tab = await browser.open(url);
    await tab.waitFor(() => window.marrowick.state === 'ready', 120000);
    await recordFrameTimes(tab);
    await tab.click('#play');
    await tab.waitFor(() => window.marrowick.silent, 10000).catch(() => {});
    const silent = await tab.evaluate(() => ({silent: window.marrowick.silent, music: window.marrowick.musicTime,
                                              note: document.getElementById('note').hidden ? '' : document.getElementById('note').textContent,
                                              starts: window.sourceStarts.length}));
    check(silent.silent && /silence/.test(silent.note),
          'an output that does not come up: after 3 s the show plays in silence, with its note: ' + JSON.stringify(silent));
    await sleep(1500);
    // The output comes up, and the viewer clicks the picture.
    await tab.evaluate(() => { window.outputUp = true; });
    await tab.click('#canvas');
    await tab.waitFor(() => window.marrowick.soundBack, 10000).catch(() => {});
    const joined = await tab.evaluate(() => ({
      back: window.marrowick.soundBack, silent: window.marrowick.silent, note: document.getElementById('note').hidden,
      starts: window.sourceStarts, state: webAudio.context && webAudio.context.state,
      channels: webAudio.channels.filter((c) => c).map((c) => c.state), errors: window.marrowick.errors,
    }));
    check(joined.back && !joined.silent && joined.note && joined.state === 'running' && joined.channels.includes('playing'),
          'a click once the output is up: the sound joins the show and the note goes: ' + JSON.stringify(joined));
    // The sources started since the show went silent (one may have been started on the held context at Play).
    const since = joined.starts.slice(silent.starts);
    const start = since[0];
    check(since.length === 1 && start.offset > 1 && onTheClock(start),
          'the sound starts at the silent clock\'s time: ' + JSON.stringify(start));
    const first = await tab.evaluate(() => ({music: window.marrowick.musicTime, wall: window.marrowick.frameAt,
                                             output: webAudio.context.currentTime, now: performance.now() / 1000}));
    await sleep(3000);
    const second = await tab.evaluate(() => ({music: window.marrowick.musicTime, wall: window.marrowick.frameAt,
                                              output: webAudio.context.currentTime, now: performance.now() / 1000,
                                              times: window.frameTimes}));
    const backward = second.times.filter((t, i) => i && t < second.times[i - 1]).length;
    check(backward === 0, 'the clock never goes back, over the join included: ' + second.times.length + ' frames');
    const rate = (second.music - first.music) / (second.wall - first.wall);
    const outputRate = (second.output - first.output) / (second.now - first.now);
    check(rate > 0.98 && rate < 1.02 && Math.abs(outputRate - 1) < 0.02,
          'and runs on at real speed with the output: ' + rate.toFixed(3) + ' (the output ' + outputRate.toFixed(3) + ')');
    check(joined.errors.length === 1 && joined.errors[0].includes('did not start'),
          'one line said the output did not start, nothing more: ' + JSON.stringify(joined.errors));

    // The output stops while the show plays (the system suspends it, and holds it): the picture stands
    // with it for 3 s at most, then the show goes on in silence from there, with its note.
    const stoppedAt = await tab.evaluate(() => {
      window.outputUp = false;
      webAudio.context.suspend();
      window.frameTimes = [];
      return {music: window.marrowick.musicTime, starts: window.sourceStarts.length};
    });
    await tab.waitFor(() => window.marrowick.silent, 10000).catch(() => {});
    await sleep(1500);
    const stopped = await tab.evaluate(() => ({
      silent: window.marrowick.silent, music: window.marrowick.musicTime, times: window.frameTimes,
      note: document.getElementById('note').hidden ? '' : document.getElementById('note').textContent,
      errors: window.marrowick.errors,
    }));
    const stood = stopped.times.filter((t, i) => i && t === stopped.times[i - 1]).length;
    const jumps = stopped.times.slice(1).map((t, i) => t - stopped.times[i]);
    check(stopped.silent && /stopped/.test(stopped.note) && stopped.errors.length === 2 && /stopped/.test(stopped.errors[1]),
          'an output that stops while the show plays: the show goes on in silence, with its note and one line: ' +
              JSON.stringify({note: stopped.note, errors: stopped.errors}));
    check(stopped.music > stoppedAt.music + 1 && Math.max(...jumps) < 0.5 && jumps.every((j) => j >= 0),
          'the picture goes on from where it stood, without a jump: ' + stoppedAt.music.toFixed(2) + ' s, then ' +
              stopped.music.toFixed(2) + ' s; ' + stood + ' frames stood still, largest step ' + Math.max(...jumps).toFixed(3) + ' s');
    // The output is let run again, and the viewer clicks: the sound joins the show again.
    await tab.evaluate(() => { window.outputUp = true; window.marrowick.soundBack = false; });
    await tab.click('#canvas');
    await tab.waitFor(() => window.marrowick.soundBack, 10000).catch(() => {});
    const again = await tab.evaluate(() => ({back: window.marrowick.soundBack, starts: window.sourceStarts,
                                             state: webAudio.context && webAudio.context.state}));
    const restart = again.starts[again.starts.length - 1];
    check(again.back && again.state === 'running' && again.starts.length === stoppedAt.starts + 1 &&
              onTheClock(restart),
          'and when it runs again, a click joins the sound to the show at the silent clock\'s time: ' +
              JSON.stringify({back: again.back, state: again.state, start: restart}));
    await browser.close();

    // A track whose decoder is slow: the show waits for it at its first frame, then goes on in silence
    // with one line, and its sound joins the show at the silent clock's time once it is decoded.
    browser = await openEngine('chromium', {env: sound.env, init: `(${slowDecoder})(); (${recordSourceStarts})();`});
    const slow = await browser.open(url);
    await slow.waitFor(() => window.marrowick.state === 'ready', 120000);
    await slow.click('#play');
    const playAt = Date.now();
    await slow.waitFor(() => window.marrowick.musicTime > 0.5, 15000).catch(() => {});
    const moved = {after: (Date.now() - playAt) / 1000, ...await slow.evaluate(() => ({
      music: window.marrowick.musicTime, starts: window.sourceStarts.length, errors: window.marrowick.errors,
      silent: window.marrowick.silent}))};
    check(moved.music > 0.5 && moved.after < 12 && moved.starts === 0 && !moved.silent &&
              moved.errors.length === 1 && /still being decoded/.test(moved.errors[0]),
          'a slow decoder: the show goes on in silence before the track is decoded, with one line and no note: ' +
              JSON.stringify(moved));
    await slow.waitFor(() => window.sourceStarts.length > 0 && window.sourceStarts[0].next !== null, 20000).catch(() => {});
    const decoded = await slow.evaluate(() => ({starts: window.sourceStarts, errors: window.marrowick.errors}));
    const late = decoded.starts[0];
    check(decoded.starts.length === 1 && late.offset > 1 && onTheClock(late) &&
              decoded.errors.length === 1,
          'once it is decoded, its sound joins the show at the silent clock\'s time: ' + JSON.stringify(decoded));
  } finally {
    if (browser) await browser.close();
    server.close();
    sound.stop();
  }
});
