// The page around the show: paints its title card first, then fetches the show's files (all at once)
// with a progress bar, starts the program on Play (or draws one still with ?still=T), full screen on
// the button or F (on a touch screen Play itself fills the screen, in landscape where the browser
// allows; on an iPhone, which has none, a hint to add the show to the home screen, from where it opens
// without the browser's bars), controls that leave the picture while the show plays and come back on a
// mouse move, a tap or a key, Play again at the end, and one clear message on the page when the program
// stops on an error or the page is opened as a file. After a first complete load the site is kept for
// offline viewing (service-worker.js serves it from then on). site.js, made by the build, gives
// showEnd, release, showFiles and siteShell.
'use strict';

const page = {
  state: 'loading',   // loading, ready, playing, ended, still, failed
  readyAt: 0,         // performance.now() when Play became ready
  errors: [],         // the program's lines on standard error
  still: null,        // {rgba (top row first), width, height} once a still is drawn
  musicTime: 0,       // of the latest frame drawn
  frameAt: 0,         // performance.now() in seconds when its music time was read
  frames: 0,          // drawn since Play
  silent: false,      // the browser's sound output did not start: the show plays in silence
  soundBack: false,   // it started later, and the show's sound with it
  kept: null,         // the release kept for offline viewing by this load ('marrowick-<release>'), once kept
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
  // Nothing to see in full screen: the message is the page.
  $('fullscreen').hidden = true;
  if (fullscreenElement()) leaveFullscreen();
  showControls();
}

// A touch screen (a phone, a tablet) is told of taps; a desktop of keys.
const touch = window.matchMedia('(pointer: coarse)').matches || navigator.maxTouchPoints > 0;
const stage = $('stage');
const fullscreenElement = () => document.fullscreenElement || document.webkitFullscreenElement || null;
// Safari on the iPhone offers full screen to videos only.
const fullscreenAllowed = !!(document.fullscreenEnabled || document.webkitFullscreenEnabled);
// An iPhone or iPod (an iPad's Safari has full screen, and says it is a Mac with a touch screen).
const iPhone = /iPhone|iPod/.test(navigator.userAgent);
// Opened from the home screen (the manifest's display, or Safari's own flag): no browser bars.
const homeScreen = navigator.standalone === true ||
    ['fullscreen', 'standalone'].some((mode) => window.matchMedia('(display-mode: ' + mode + ')').matches);
page.homeScreen = homeScreen;
// Safari plays Web Audio as ambient sound, which the silent switch mutes, unless the page asks otherwise.
try {
  if (navigator.audioSession) navigator.audioSession.type = 'playback';
} catch (e) {
  // an older audioSession that refuses the type: the default stays
}

function enterFullscreen() {
  const request = stage.requestFullscreen || stage.webkitRequestFullscreen;
  if (!request) return;
  const entered = request.call(stage);
  // A phone turns the picture sideways where the browser allows it (in full screen only).
  Promise.resolve(entered).then(() => {
    if (touch && screen.orientation && screen.orientation.lock) {
      return screen.orientation.lock('landscape').catch((e) => { page.orientation = String(e); });
    }
  }, (e) => { page.fullscreenRefused = String(e); });
}
function leaveFullscreen() {
  const exit = document.exitFullscreen || document.webkitExitFullscreen;
  if (exit) Promise.resolve(exit.call(document)).catch(() => {});
}
function toggleFullscreen() {
  if (fullscreenElement()) leaveFullscreen();
  else enterFullscreen();
}

// The button's label and state follow full screen however it is entered or left (button, F, Escape,
// the browser's own menu, a phone's back gesture).
function fullscreenChanged() {
  const on = fullscreenElement() !== null;
  $('fullscreen').textContent = on ? 'Leave full screen' : 'Full screen';
  $('fullscreen').title = touch ? '' : on ? 'Leave full screen (Escape)' : 'Full screen (F)';
  $('fullscreen').setAttribute('aria-pressed', on ? 'true' : 'false');
  document.body.classList.toggle('fullscreen', on);
}

// While the show plays the controls (and the mouse pointer) leave the picture after a moment without
// a mouse move or a tap, and come back with one.
let idleTimer = 0;
function showControls(forMs) {
  document.body.classList.remove('idle');
  clearTimeout(idleTimer);
  if (page.state === 'playing') idleTimer = setTimeout(controlsIdle, forMs || 2500);
}
// The moment is over: the controls go, unless the keyboard's focus is on one of them.
function controlsIdle() {
  const focused = document.activeElement;
  if (focused && $('controls').contains(focused) && focused.matches(':focus-visible')) showControls();
  else hideControls();
}
function hideControls() {
  clearTimeout(idleTimer);
  if (page.state === 'playing') document.body.classList.add('idle');
}

// Where there is a black bar beside the picture wide enough for the controls and none below it (a phone
// in landscape, a wide window), the controls sit in the bar, off the picture.
function placeControls() {
  const picture = $('canvas').getBoundingClientRect();
  const side = window.innerWidth - picture.right;
  const below = window.innerHeight - picture.bottom;
  const aside = side >= 64 && below < 56;
  document.body.classList.toggle('aside', aside);
  if (aside) document.body.style.setProperty('--aside', side + 'px');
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
    showControls();
    // A keyboard's Enter or Space plays the show again at once.
    $('again').focus({focusVisible: true});
  },
  // The browser's sound output did not start in time, or stopped (stopped): a short note, then the
  // controls leave again.
  onSilent: (stopped) => {
    page.silent = true;
    $('note').textContent = 'No sound: the browser ' + (stopped ? 'stopped' : 'did not start') +
        ' its audio output, so the show plays in silence. ' + (touch ? 'A tap' : 'A click or a key') + ' tries again.';
    $('note').hidden = false;
    showControls(6000);
  },
  // It started after all (the viewer tapped again, or the output came up): the sound joins the show.
  onSoundBack: () => {
    page.silent = false;
    page.soundBack = true;
    $('note').hidden = true;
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

// The progress bar is drawn at most once a frame, however many pieces of files arrive in it, and moves
// by a transform, which needs no layout.
const progress = {loaded: 0, total: 0, frame: 0, text: ''};
page.progressDraws = 0;
function drawProgress() {
  progress.frame = 0;
  ++page.progressDraws;
  const share = progress.total > 0 ? Math.min(1, progress.loaded / progress.total) : 0;
  $('progress-bar').style.transform = 'scaleX(' + share.toFixed(4) + ')';
  const text = 'Loading ' + (progress.loaded / 1048576).toFixed(1) + ' of ' + (progress.total / 1048576).toFixed(1) + ' MB';
  if (text !== progress.text && page.state === 'loading') $('progress-text').textContent = progress.text = text;
}
page.progressUpdates = 0;
function setProgress(loaded, total) {
  ++page.progressUpdates;
  progress.loaded = loaded;
  progress.total = total;
  if (!progress.frame) progress.frame = requestAnimationFrame(drawProgress);
}

// Every show file, fetched in parallel; a file that cannot be fetched is left out, and the program's
// reader reports it as it would on the desktop. Whether each came whole, and whether its server lets it
// be kept (not Cache-Control: no-store), for keeping the site offline.
const fetched = {complete: true, storable: true};
async function fetchFiles() {
  const list = showFiles.map(([size, path]) => ({size, path}));
  // A still needs no music.
  const wanted = stillParam === null ? list : list.filter((f) => !f.path.endsWith('.mp3'));
  if (wanted.length !== list.length) fetched.complete = false;
  const total = wanted.reduce((sum, f) => sum + f.size, 0);
  let loaded = 0;
  setProgress(0, total);
  await Promise.all(wanted.map(async (f) => {
    let response;
    try {
      response = await fetch(f.path);
    } catch (e) {
      fetched.complete = false;
      return;
    }
    if (!response.ok) {
      fetched.complete = false;
      loaded += f.size;
      setProgress(loaded, total);
      return;
    }
    if (/no-store/.test(response.headers.get('Cache-Control') || '')) fetched.storable = false;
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

// After the first complete load, this release of the site is kept in the browser's cache storage, for
// offline viewing: the page asks the service worker, which keeps it on its own thread, from the browser's
// HTTP cache (where the files were just fetched to) with one revalidation each, without holding up the
// page. A server that forbids keeping its files (Cache-Control: no-store) is heeded. A page that a
// service worker served from the start is left to it: it keeps its own release, and takes a new one in
// whole (service-worker.js).
const servedByWorker = !!(navigator.serviceWorker && navigator.serviceWorker.controller);
function keepSite() {
  if (servedByWorker || !fetched.complete || !fetched.storable || !('serviceWorker' in navigator)) return;
  navigator.serviceWorker.ready.then((registration) => registration.active.postMessage({keep: release}));
}
if ('serviceWorker' in navigator) {
  navigator.serviceWorker.addEventListener('message', (event) => {
    if (event.data && event.data.kept) page.kept = event.data.kept;
    if (event.data && event.data.keptError) page.keptError = event.data.keptError;
  });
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
  keepSite();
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

$('play').addEventListener('click', () => {
  if (page.state !== 'ready') return;
  $('title').hidden = true;
  page.state = 'playing';
  // A phone's picture is small inside the page: Play fills the screen, where the browser allows.
  if (touch && fullscreenAllowed && !fullscreenElement()) enterFullscreen();
  hideControls();
  // Inside the click, so that the browser lets the sound start: the output first, then the program.
  Module.prepareAudio();
  Module.callMain(fromParam !== null ? ['--from', fromParam] : []);
});

$('again').addEventListener('click', () => {
  if (page.state !== 'ended') return;
  $('end').hidden = true;
  page.state = 'playing';
  page.frames = 0;
  hideControls();
  Module.prepareAudio();
  Module._marrowick_play_again();
});

$('fullscreen').addEventListener('click', toggleFullscreen);
document.addEventListener('fullscreenchange', fullscreenChanged);
document.addEventListener('webkitfullscreenchange', fullscreenChanged);
window.addEventListener('keydown', (event) => {
  if ((event.key === 'f' || event.key === 'F') && !event.ctrlKey && !event.metaKey && !event.altKey) {
    if (page.state !== 'failed' && fullscreenAllowed) toggleFullscreen();
  }
  // Browsers leave full screen on Escape by themselves; this covers a key that reaches the page anyway.
  if (event.key === 'Escape' && fullscreenElement()) leaveFullscreen();
  // Any other key (Tab to reach a control, say) brings the controls back, as a mouse move does.
  if (page.state === 'playing') showControls();
});
// A mouse that moves or a finger that taps brings the controls back for a while.
for (const type of ['pointermove', 'pointerdown', 'touchstart']) {
  window.addEventListener(type, () => { if (page.state === 'playing') showControls(); }, {passive: true});
}
// A control that takes the keyboard's focus is shown while it has it, and for a moment after.
$('controls').addEventListener('focusin', () => { if (page.state === 'playing') showControls(); });
$('controls').addEventListener('focusout', () => { if (page.state === 'playing') showControls(); });
// A show playing in silence tries its sound output again on the viewer's next click, tap or key (browsers
// let a sound output start only then).
for (const type of ['pointerup', 'keydown']) {
  window.addEventListener(type, () => {
    if (page.silent && Module.resumeAudio) Module.resumeAudio();
  }, {passive: true});
}
window.addEventListener('resize', placeControls);

document.body.classList.toggle('touch', touch);
document.body.classList.toggle('home-screen', homeScreen);
// Keys only where the page may fill the screen: F would do nothing otherwise.
$('hint').textContent = !touch ? (fullscreenAllowed ? 'F: full screen \u00b7 Escape leaves it' : '')
    : fullscreenAllowed || homeScreen ? 'Play fills the screen \u00b7 a tap brings back the controls'
    : 'Turn the screen sideways for a bigger picture \u00b7 a tap brings back the controls';
// An iPhone's browser cannot fill the screen; the show opened from the home screen can.
$('home-screen').hidden = !(iPhone && !fullscreenAllowed && !homeScreen);
$('release').textContent = '\u00b7 ' + release;
$('fullscreen').hidden = !fullscreenAllowed;
fullscreenChanged();
// After the first layout, so that the script does not force one of its own.
requestAnimationFrame(placeControls);

if (location.protocol === 'file:') {
  // Opened from a folder (an unpacked zip): the browser will not let the page read the show's files.
  page.state = 'failed';
  $('title').hidden = true;
  $('failure').classList.add('plain');
  $('failure').querySelector('h1').textContent = 'Marrowick';
  $('failure-text').innerHTML = 'The show must be served over HTTP, not opened as a file: in its folder run ' +
      '<code>python3 -m http.server 8080</code> (or <code>scripts/web.sh</code> in the source tree) and open ' +
      '<code>http://127.0.0.1:8080/</code>.';
  $('failure').hidden = false;
  $('controls').hidden = true;
} else {
  // The title card is painted, and on the screen, before anything else is fetched: the browser's
  // first-contentful-paint entry says when its first text was shown (where an engine gives no paint
  // timing, the task after the second frame from now comes after the first frame was shown). A page
  // that is not shown paints nothing; the timer starts it anyway.
  let started = false;
  const start = () => {
    if (started) return;
    started = true;
    clearTimeout(startTimer);
    fetchFiles().then(() => {
      filesReady = true;
      whenBothReady();
    }, (e) => fail('cannot load the show files: ' + e));
    const program = document.createElement('script');
    program.src = 'marrowick.js';
    document.body.appendChild(program);
    // The service worker keeps the site for offline viewing after a complete load (keepSite) and serves
    // it from there.
    if ('serviceWorker' in navigator && stillParam === null) {
      navigator.serviceWorker.register('service-worker.js').catch((e) => { page.serviceWorkerError = String(e); });
    }
  };
  const startTimer = setTimeout(start, 3000);
  const painted = () => performance.getEntriesByName('first-contentful-paint').length > 0;
  if (painted()) {
    setTimeout(start, 0);
  } else if (window.PerformanceObserver && (PerformanceObserver.supportedEntryTypes || []).includes('paint')) {
    new PerformanceObserver((list, observer) => {
      if (!painted()) return;
      observer.disconnect();
      setTimeout(start, 0);
    }).observe({type: 'paint', buffered: true});
  } else {
    requestAnimationFrame(() => requestAnimationFrame(() => setTimeout(start, 0)));
  }
}
