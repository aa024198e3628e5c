// The page around the show: fetches the show's files with a progress bar, starts the program on Play
// (or draws one still with ?still=T), full screen on the button or F, Play again at the end, and one
// clear message on the page when the program stops on an error.
'use strict';

const page = {
  state: 'loading',   // loading, ready, playing, ended, still, failed
  readyAt: 0,         // performance.now() when Play became ready
  errors: [],         // the program's lines on standard error
  still: null,        // {rgba (top row first), width, height} once a still is drawn
  musicTime: 0,       // of the latest frame drawn
  frameAt: 0,         // performance.now() in seconds when its music time was read
  frames: 0,          // drawn since Play
};
window.marrowick = page;

const params = new URLSearchParams(location.search);
const stillParam = params.get('still');
// ?from=S starts the show at S seconds of music (to see its end without waiting for it).
const fromParam = params.get('from');
const $ = (id) => document.getElementById(id);

function fail(message) {
  page.state = 'failed';
  $('title').hidden = true;
  $('end').hidden = true;
  $('failure-text').textContent = message;
  $('failure').hidden = false;
  document.body.classList.remove('still');
}

var Module = {
  canvas: $('canvas'),
  print: (line) => console.log(line),
  // The program's diagnostics; the one that stops it is shown on the page.
  printErr: (line) => {
    page.errors.push(line);
    console.warn(line);
  },
  // The program's exit (a reader that stops the show exits with status 1); the runtime stays, so this
  // is where the page hears of it.
  quit: (status, toThrow) => {
    if (status !== 0) fail(page.errors.length ? page.errors[page.errors.length - 1] : 'the program stopped (' + status + ')');
    throw toThrow;
  },
  onAbort: (what) => fail(page.errors.length ? page.errors[page.errors.length - 1] : String(what)),
  onFrameDrawn: (musicTime) => {
    page.musicTime = musicTime;
    page.frameAt = performance.now() / 1000;
    ++page.frames;
  },
  onShowEnded: () => {
    page.state = 'ended';
    $('end').hidden = false;
    if (document.fullscreenElement) $('again').focus();
  },
  onStillReady: (rgba, width, height) => {
    // glReadPixels gives the bottom row first.
    const rows = new Uint8Array(rgba.length);
    const stride = width * 4;
    for (let y = 0; y < height; ++y) rows.set(rgba.subarray((height - 1 - y) * stride, (height - y) * stride), y * stride);
    page.still = {rgba: rows, width, height};
    page.state = 'still';
    document.title = 'still ' + stillParam + ' ready';
  },
};
window.Module = Module;

let runtimeReady = false;
let filesReady = false;
let files = [];  // {path, bytes}

function setProgress(loaded, total) {
  const share = total > 0 ? Math.min(1, loaded / total) : 0;
  $('progress-bar').style.width = (share * 100).toFixed(1) + '%';
  $('progress-text').textContent =
      'Loading ' + (loaded / 1048576).toFixed(1) + ' of ' + (total / 1048576).toFixed(1) + ' MB';
}

// Every show file, fetched in parallel; a file that cannot be fetched is left out, and the program's
// reader reports it as it would on the desktop.
async function fetchFiles() {
  const list = (await (await fetch('files.txt')).text()).trim().split('\n').map((line) => {
    const space = line.indexOf(' ');
    return {size: Number(line.slice(0, space)), path: line.slice(space + 1)};
  });
  // A still needs no music.
  const wanted = stillParam === null ? list : list.filter((f) => !f.path.endsWith('.mp3'));
  const total = wanted.reduce((sum, f) => sum + f.size, 0);
  let loaded = 0;
  setProgress(0, total);
  await Promise.all(wanted.map(async (f) => {
    let response;
    try {
      response = await fetch(f.path);
    } catch (e) {
      return;
    }
    if (!response.ok) {
      loaded += f.size;
      setProgress(loaded, total);
      return;
    }
    const reader = response.body.getReader();
    const chunks = [];
    let got = 0;
    for (;;) {
      const {done, value} = await reader.read();
      if (done) break;
      chunks.push(value);
      got += value.length;
      loaded += Math.min(value.length, Math.max(0, f.size - (got - value.length)));
      setProgress(loaded, total);
    }
    const bytes = new Uint8Array(got);
    let at = 0;
    for (const chunk of chunks) {
      bytes.set(chunk, at);
      at += chunk.length;
    }
    files.push({path: f.path, bytes});
  }));
  setProgress(total, total);
}

// A music time given in the address: seconds from 0 up to but not including the end of the show.
function badTime(name, value) {
  if (value === null) return null;
  const t = Number(value);
  if (value.trim() !== '' && Number.isFinite(t) && t >= 0 && t < showEnd) return null;
  return '?' + name + '=' + value + ' is not a music time (seconds from 0 up to but not including ' + showEnd + ')';
}

function whenBothReady() {
  if (!runtimeReady || !filesReady || page.state !== 'loading') return;
  const problem = badTime('still', stillParam) || badTime('from', fromParam);
  if (problem) {
    fail(problem);
    return;
  }
  for (const f of files) {
    const dir = f.path.slice(0, f.path.lastIndexOf('/'));
    if (dir && !FS.analyzePath(dir).exists) FS.mkdirTree(dir);
    FS.writeFile(f.path, f.bytes);
  }
  files = [];
  if (stillParam !== null) {
    document.body.classList.add('still');
    $('title').hidden = true;
    Module.callMain(['--still', stillParam]);
    return;
  }
  Module.predecodeAudio('data/whathappened.mp3');
  page.state = 'ready';
  page.readyAt = performance.now();
  $('progress-text').textContent = 'Ready';
  $('play').disabled = false;
  $('play').focus();
}

Module.onRuntimeInitialized = () => {
  runtimeReady = true;
  whenBothReady();
};

fetchFiles().then(() => {
  filesReady = true;
  whenBothReady();
}, (e) => fail('cannot load the show files: ' + e));

$('play').addEventListener('click', () => {
  if (page.state !== 'ready') return;
  $('title').hidden = true;
  page.state = 'playing';
  // Called inside the click, so that the browser lets the program start the sound.
  Module.callMain(fromParam !== null ? ['--from', fromParam] : []);
});

$('again').addEventListener('click', () => {
  $('end').hidden = true;
  page.state = 'playing';
  page.frames = 0;
  Module._marrowick_play_again();
});

function toggleFullscreen() {
  if (document.fullscreenElement) {
    document.exitFullscreen();
  } else {
    $('stage').requestFullscreen().catch(() => {});
  }
}
$('fullscreen').addEventListener('click', toggleFullscreen);
window.addEventListener('keydown', (event) => {
  if ((event.key === 'f' || event.key === 'F') && !event.ctrlKey && !event.metaKey && !event.altKey) {
    toggleFullscreen();
  }
  // Browsers leave full screen on Escape by themselves; this covers a key that reaches the page anyway.
  if (event.key === 'Escape' && document.fullscreenElement) document.exitFullscreen();
});

const program = document.createElement('script');
program.src = 'marrowick.js';
document.body.appendChild(program);
