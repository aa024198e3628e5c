// The show's page in Firefox ESR on a private PulseAudio server, started afresh several times: Play, then
// the frames must keep coming and the page keep answering. Firefox's client side of the sound output
// can deadlock (its audio server thread waits on PulseAudio's client lock, held by PulseAudio's thread
// while it waits in a stream callback for the tab, whose audio graph waits on a lock) when the page asks
// for the output's timing (outputLatency, getOutputTimestamp) while the output runs: reading them on
// every frame froze Firefox for good in about a third of the runs. A freeze here is a Play click that
// does not return, frames that stop advancing, or a page that stops answering, each within a time
// limit; the browser is then killed by its process ids and the run counts as failed.
//   node web/tests/sound_freeze.test.js [RUNS [SECONDS [pulse|pipewire|none]]]
//       8 runs of 10 s after Play on PulseAudio by default; pipewire and none (no sound device) try
//       the same elsewhere
'use strict';
const {serve, openEngine, site, check, runChecks, noSoundEnv, sleep, startSoundServer, processTable} = require('./browser');

const runs = Number(process.argv[2] || 8);
const seconds = Number(process.argv[3] || 10);
const server = process.argv[4] || 'pulse';
if (!(runs > 0) || !(seconds > 0) || !['pulse', 'pipewire', 'none'].includes(server)) {
  console.error('usage: node web/tests/sound_freeze.test.js [RUNS [SECONDS [pulse|pipewire|none]]]');
  process.exit(2);
}
const clickLimitMs = 15000;    // a Play click that has not returned by then hangs
const answerLimitMs = 10000;   // a page that has not answered by then has stopped answering
const stillLimitMs = 5000;     // frames that have not advanced for this long have stopped

// Resolves with what the promise gives, or with fallback after ms (or when it fails).
function within(promise, ms, fallback) {
  return Promise.race([Promise.resolve(promise).catch(() => fallback), sleep(ms).then(() => fallback)]);
}

function startServer(kind) {
  return kind === 'none' ? {env: noSoundEnv, stop() {}} : startSoundServer(kind);
}

// The process and every process under it, by id, from /proc.
function processTree(top) {
  const children = new Map();
  for (const [pid, {parent}] of processTable()) {
    if (!children.has(parent)) children.set(parent, []);
    children.get(parent).push(pid);
  }
  const tree = [];
  for (let todo = [top]; todo.length;) {
    const pid = todo.pop();
    tree.push(pid);
    todo.push(...(children.get(pid) || []));
  }
  return tree;
}

function kill(pids) {
  for (const pid of pids) {
    try {
      process.kill(pid, 'SIGKILL');
    } catch (e) {
      // already gone
    }
  }
}

// One run: {ok, what}. ok is false for a freeze, and for a run that could not try (no Play, no sound).
// A failed run tells the page's last console lines.
async function run(url, index) {
  let tab = null;
  const result = await tryRun(url, index, (opened) => { tab = opened; });
  if (!result.ok && tab) {
    const lines = tab.messages().slice(-5).map((m) => m.type + ': ' + m.text);
    if (lines.length) result.what += '; the page\'s last console lines: ' + lines.join(' | ');
  }
  return result;
}

async function tryRun(url, index, opened) {
  const sound = startServer(server);
  let browser = null;
  let pids = [];
  const started = performance.now();
  let clickedAt = 0;
  const after = (at) => ((at - clickedAt) / 1000).toFixed(1) + ' s after Play';
  try {
    browser = await within(openEngine('firefox', {env: sound.env}), 60000, null);
    if (!browser) return {ok: false, what: 'Firefox did not start within 60 s'};
    pids = processTree(browser.pid);
    const tab = await within(browser.open(url), 60000, null);
    if (!tab) return {ok: false, what: 'the page did not open within 60 s'};
    opened(tab);
    const ready = await within(tab.waitFor(() => window.marrowick.state === 'ready', 120000).then(() => true), 125000, false);
    if (!ready) return {ok: false, what: 'Play did not become ready within 120 s'};
    clickedAt = performance.now();
    // The click's promise is kept: a click that hangs settles only when the browser is killed.
    const clicked = await within(tab.click('#play').then(() => true), clickLimitMs, false);
    if (!clicked) return {ok: false, what: 'the Play click did not return within ' + clickLimitMs / 1000 + ' s'};
    let last = {frames: -1, at: performance.now()};
    let seen = null;
    let answered = clickedAt;
    while (performance.now() - clickedAt < seconds * 1000) {
      await sleep(500);
      pids = [...new Set([...pids, ...processTree(browser.pid)])];
      seen = await within(tab.evaluate(() => ({
        frames: window.marrowick.frames, music: window.marrowick.musicTime, silent: window.marrowick.silent,
        state: window.marrowick.state, errors: window.marrowick.errors,
        audio: typeof webAudio !== 'undefined' && webAudio.context ? webAudio.context.state : 'none',
      })), answerLimitMs, null);
      if (!seen) {
        return {ok: false, what: 'the page stopped answering: ' +
                                 (answered === clickedAt ? 'no answer since Play' : 'its last answer came ' + after(answered)) +
                                 (last.frames > 0 ? ', its last new frame ' + after(last.at) + ' (' + last.frames + ' frames)' :
                                  ', no frame drawn')};
      }
      answered = performance.now();
      if (seen.state === 'failed') return {ok: false, what: 'the show failed: ' + JSON.stringify(seen.errors)};
      if (seen.frames !== last.frames) {
        last = {frames: seen.frames, at: performance.now()};
      } else if (performance.now() - last.at > stillLimitMs) {
        return {ok: false, what: 'the frames stopped at ' + seen.frames + ' (music ' + seen.music.toFixed(2) + ' s) ' +
                                 after(last.at)};
      }
    }
    // With a server the sound output must have run, or nothing was tried.
    if (server !== 'none' && (seen.silent || seen.audio !== 'running')) {
      return {ok: false, what: 'the sound output did not run (' + seen.audio + ', silent ' + seen.silent + '), so nothing was tried'};
    }
    return {ok: true, what: seen.frames + ' frames, music at ' + seen.music.toFixed(1) + ' s after ' + seconds + ' s' +
                            (seen.silent ? ', in silence' : ', sound ' + seen.audio)};
  } finally {
    if (browser) {
      pids = [...new Set([...pids, ...processTree(browser.pid)])];
      await within(browser.close(), 10000, null);
      kill(pids);
    }
    sound.stop();
    console.log('  run ' + (index + 1) + ' took ' + ((performance.now() - started) / 1000).toFixed(1) + ' s');
  }
}

runChecks(async () => {
  const {server: web, url} = await serve(site);
  let frozen = 0;
  try {
    for (let i = 0; i < runs; ++i) {
      const result = await run(url, i);
      if (!result.ok) ++frozen;
      check(result.ok, 'firefox on ' + server + ', run ' + (i + 1) + ' of ' + runs + ': ' + result.what);
    }
  } finally {
    web.close();
  }
  console.log('firefox on ' + server + ': ' + frozen + ' of ' + runs + ' runs failed');
});
