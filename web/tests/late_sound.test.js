// A sound output that starts late, in Chromium with a private PulseAudio server: the page's context is
// held suspended, its resume() never settling, as a browser whose output does not come up does; 3 s after
// Play the show goes on in silence on the page's clock, with its note. Then the output comes up and the
// viewer clicks the picture: the show's sound starts on the output from the silent clock's time (the
// source's start offset), the note goes, the clock never goes back over the join and runs on at real
// speed with the output's own clock.
'use strict';
const {serve, openEngine, site, check, runChecks, startSoundServer, sleep, recordFrameTimes} = require('./browser');

// Every context is held suspended until the test lets the output come up (window.outputUp); each
// source's start(when, offset) is recorded.
function holdTheOutput() {
  const RealContext = window.AudioContext;
  const realResume = RealContext.prototype.resume;
  window.outputUp = false;
  window.sourceStarts = [];
  window.AudioContext = class extends RealContext {
    constructor(...args) {
      super(...args);
      this.suspend();
    }
    resume() {
      return window.outputUp ? realResume.call(this) : new Promise(() => {});
    }
  };
  const realStart = AudioBufferSourceNode.prototype.start;
  AudioBufferSourceNode.prototype.start = function(when, offset) {
    window.sourceStarts.push({when, offset, at: window.marrowick ? window.marrowick.musicTime : null});
    return realStart.apply(this, arguments);
  };
}

runChecks(async () => {
  const sound = startSoundServer();
  const {server, url} = await serve(site);
  let browser = null;
  try {
    browser = await openEngine('chromium', {env: sound.env, init: holdTheOutput});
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
    check(since.length === 1 && start.offset > 1 && Math.abs(start.offset - start.at) < 0.1,
          'the sound starts at the silent clock\'s time: offset ' + (start && start.offset) + ' s, the picture at ' +
              (start && start.at) + ' s');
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
  } finally {
    if (browser) await browser.close();
    server.close();
    sound.stop();
  }
});
