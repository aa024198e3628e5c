// The page on a phone: a 390x844 screen at 3 device pixels a CSS pixel, touched. Chromium (puppeteer
// over CDP) pretends to be a phone in full. Portrait: the title card fits and speaks of taps, not
// keys; a tap on Play starts the show and fills the screen; nothing is over the picture while it plays;
// a tap brings the controls back, whose button leaves full screen with its label following. Landscape:
// the picture fills the screen's height and nothing is over it.
// A tap in landscape brings the controls back in the black bar beside the picture, off it.
// Firefox ESR over WebDriver BiDi takes the screen's size and pixels, and its taps arrive as touches,
// but it does not take the touch screen itself (emulation.setTouchOverride: navigator.maxTouchPoints
// stays 0 and the pointer fine), so the page rightly takes it for a small desktop window: there the
// checks are the layout and the taps, and the hints and full screen on Play are left out, saying so;
// instead a tap on the Full screen button, in landscape, enters full screen and another leaves it.
// WebKitGTK (classic WebDriver, which emulates nothing) is given the phone's screen by GTK itself: 3
// device pixels a CSS pixel and a window of the phone's size without the browser's toolbar. It has no
// touch screen either, and a finger's taps reach the page as a mouse's clicks: the same checks as in
// Firefox, the same left out.
// Chromium and WebKit then play a phone whose browser offers the page no full screen, as Safari on the
// iPhone does (full screen is for videos there): no Full screen button, and on Chromium's touch screen
// the hint says to turn the screen sideways; Play, the controls and landscape as before.
//   MARROWICK_SHOTS=DIR keeps screenshots of each step there.
'use strict';
const {serve, openEngine, site, check, runChecks, noSoundEnv, sleep, engineArgument, shotsKeeper} = require('./browser');

const portrait = {width: 390, height: 844, phone: true};
const landscape = {width: 844, height: 390, phone: true};

// Reads a state until it is as wanted or timeout ms have passed: the state read last. While the show
// draws, a state that holds for a moment can be gone again by the driver's next round trip.
async function settled(read, wanted, timeout) {
  const until = Date.now() + timeout;
  for (;;) {
    const state = await read();
    if (wanted(state) || Date.now() > until) return state;
    await sleep(100);
  }
}

// One phone from the title card to landscape. kind names a browser set up otherwise ('no-fullscreen').
async function onePhone(browser, url, engine, kind) {
  const shot = shotsKeeper(engine + '-' + (kind ? kind + '-' : ''));
  const controls = (tab) => tab.evaluate(() => ({
    idle: document.body.classList.contains('idle'),
    opacity: Number(getComputedStyle(document.getElementById('controls')).opacity),
    label: document.getElementById('fullscreen').textContent,
    full: (document.fullscreenElement || {}).id || null,
    refused: window.marrowick.fullscreenRefused || null,
    orientation: window.marrowick.orientation || null,
  }));
  const tab = await browser.open(url, portrait);
  await tab.waitFor(() => window.marrowick.state === 'ready', 120000);
  const card = await tab.evaluate(() => {
    const play = document.getElementById('play').getBoundingClientRect();
    return {hint: document.getElementById('hint').textContent, touch: document.body.classList.contains('touch'),
            play: {top: play.top, bottom: play.bottom, left: play.left, right: play.right},
            width: innerWidth, height: innerHeight};
  });
  // Whether the engine took the touch screen: only then are the hints and full screen on tap checked.
  const touch = await tab.evaluate(() => navigator.maxTouchPoints > 0 || matchMedia('(pointer: coarse)').matches);
  // Whether the page may fill the screen: where it may not, it offers no Full screen button.
  const allowed = await tab.evaluate(() => !!(document.fullscreenEnabled || document.webkitFullscreenEnabled));
  if (kind === 'no-fullscreen') check(!allowed, 'the page is offered no full screen');
  if (!allowed) {
    check(await tab.evaluate(() => document.getElementById('fullscreen').offsetParent === null),
          'without full screen the page shows no Full screen button');
  }
  if (engine === 'chromium') check(touch, 'the engine pretends to be a touch screen');
  // What a tap reaches the page as.
  await tab.evaluate(() => {
    window.tapEvents = [];
    for (const type of ['pointerdown', 'touchstart', 'mousedown', 'click']) {
      addEventListener(type, (e) => window.tapEvents.push(type + (e.pointerType ? '(' + e.pointerType + ')' : '')),
                       {capture: true, passive: true});
    }
  });
  if (touch) {
    check(card.touch && /tap/i.test(card.hint) && !/\bF\b|Escape/.test(card.hint),
          'a touch screen is told of taps, not keys: "' + card.hint + '"');
    if (!allowed) check(/sideways/.test(card.hint), 'and without full screen, to turn the screen sideways');
  } else {
    if (!allowed) check(!/\bF\b|Escape/.test(card.hint), 'without full screen no key is offered for it: "' + card.hint + '"');
    console.log('left out in ' + engine + ': the hints and full screen of a touch screen (the engine reports ' +
                'no touch screen: maxTouchPoints 0, a fine pointer); the page shows "' + card.hint + '"');
  }
  const size = await tab.evaluate(() => [innerWidth, innerHeight, devicePixelRatio]);
  check(size.join() === '390,844,3', 'a phone\'s screen in portrait: ' + size.join(', '));
  check(card.play.top >= 0 && card.play.bottom <= card.height && card.play.left >= 0 && card.play.right <= card.width,
        'Play is on the screen in portrait: ' + JSON.stringify(card.play));
  await shot(tab, 'phone-portrait-title');
  await tab.tap('#play');
  console.log(engine + ': a tap on Play reaches the page as ' + (await tab.evaluate(() => window.tapEvents)).join(', '));
  await tab.waitFor(() => window.marrowick.musicTime > 1, 60000);
  const playing = await settled(() => controls(tab), (state) => state.idle && state.opacity < 0.05, 10000);
  check(await tab.evaluate(() => window.marrowick.musicTime > 1), 'a tap on Play starts the show');
  if (touch && allowed) check(playing.full === 'stage', 'a tap on Play fills the screen: ' + JSON.stringify(playing));
  check(playing.idle && playing.opacity < 0.05, 'nothing is over the picture while the show plays: ' + JSON.stringify(playing));
  await sleep(700);
  await shot(tab, 'phone-portrait-playing');
  // The controls are watched in the page itself, which the driver's round trips can fall behind while
  // the show draws: they stay for 2.5 s after a tap.
  await tab.evaluate(() => {
    window.tapEvents = [];
    window.controlsSeen = {shown: false, most: 0};
    const shown = document.getElementById('controls');
    window.controlsWatch = setInterval(() => {
      if (!document.body.classList.contains('idle')) window.controlsSeen.shown = true;
      window.controlsSeen.most = Math.max(window.controlsSeen.most, Number(getComputedStyle(shown).opacity));
    }, 20);
  });
  await tab.tapAt(195, 300);
  await tab.waitFor(() => window.controlsSeen.most > 0.95, 5000).catch(() => {});
  const tapped = {...await controls(tab), ...await tab.evaluate(() => {
    clearInterval(window.controlsWatch);
    return {...window.controlsSeen, tap: window.tapEvents.join(' ')};
  })};
  check(tapped.shown && tapped.most > 0.95 && (!touch || !allowed || tapped.label === 'Leave full screen'),
        'a tap brings back the controls' + (touch && allowed ? ', whose button leaves full screen: ' : ': ') +
            JSON.stringify(tapped));
  await shot(tab, 'phone-portrait-controls');
  if (touch && allowed) {
    await tab.tap('#fullscreen');
    await tab.waitFor(() => document.fullscreenElement === null, 5000).catch(() => {});
    const left = await controls(tab);
    check(left.full === null && left.label === 'Full screen', 'the button leaves full screen and its label follows: ' +
          JSON.stringify(left));
  }

  await tab.resize(landscape);
  const wide = await settled(() => tab.evaluate(() => {
    const c = document.getElementById('canvas').getBoundingClientRect();
    return {top: c.top, height: c.height, width: c.width, viewport: [innerWidth, innerHeight, devicePixelRatio],
            idle: document.body.classList.contains('idle'),
            opacity: Number(getComputedStyle(document.getElementById('controls')).opacity)};
  }), (state) => state.idle && state.opacity < 0.05, 10000);
  check(wide.viewport.join() === '844,390,3', 'a phone\'s screen in landscape: ' + wide.viewport.join(', '));
  check(Math.abs(wide.height - wide.viewport[1]) <= 1 && Math.abs(wide.width / wide.height - 16 / 9) < 0.01,
        'in landscape the picture fills the screen\'s height at 16:9: ' + JSON.stringify(wide));
  check(wide.idle && wide.opacity < 0.05, 'and nothing is over it: ' + JSON.stringify(wide));
  await shot(tab, 'phone-landscape-playing');
  // A tap brings the controls back, in the black bar beside the picture: none of them over it.
  await tab.tapAt(422, 195);
  const aside = await settled(() => tab.evaluate(() => {
    const picture = document.getElementById('canvas').getBoundingClientRect();
    const shown = [...document.querySelectorAll('#controls > *')].filter((e) => e.offsetParent !== null).map((e) => {
      const r = e.getBoundingClientRect();
      return {id: e.id, left: r.left, right: r.right, top: r.top, bottom: r.bottom,
              over: r.right > picture.left && r.left < picture.right && r.bottom > picture.top && r.top < picture.bottom};
    });
    return {picture: [picture.left, picture.right], shown, width: innerWidth,
            opacity: Number(getComputedStyle(document.getElementById('controls')).opacity)};
  }), (state) => state.opacity > 0.95, 5000);
  check(aside.opacity > 0.95 && aside.shown.every((c) => !c.over && c.left >= 0 && c.right <= aside.width),
        'a tap brings the controls back beside the picture, none over it: ' + JSON.stringify(aside));
  await shot(tab, 'phone-landscape-controls');
  if (!touch && allowed) {
    // Without a touch screen Play leaves full screen to the button, which a tap works as a click does. A
    // tap first brings the controls back (the button lets taps through while they are gone). Last, as leaving
    // full screen gives MiniBrowser its toolbar back.
    const tapButton = async () => {
      await tab.tapAt(422, 195);
      await tab.tap('#fullscreen');
    };
    await tapButton();
    await tab.waitFor(() => document.fullscreenElement !== null &&
                            document.getElementById('fullscreen').textContent !== 'Full screen', 5000).catch(() => {});
    const entered = {...await controls(tab), viewport: await tab.evaluate(() => [innerWidth, innerHeight])};
    check(entered.full === 'stage' && entered.label === 'Leave full screen',
          'a tap on the button fills the screen and its label follows: ' + JSON.stringify(entered));
    await tapButton();
    await tab.waitFor(() => document.fullscreenElement === null &&
                            document.getElementById('fullscreen').textContent === 'Full screen', 5000).catch(() => {});
    const left = await controls(tab);
    check(left.full === null && left.label === 'Full screen', 'a tap on it again leaves full screen and its label follows: ' +
          JSON.stringify(left));
  }
  await tab.close();
}

runChecks(async () => {
  const {server, url} = await serve(site);
  const engine = engineArgument();
  // Once more as Safari on the iPhone has it, with full screen for videos only: the page's own full screen
  // switched off. In WebKit, the engine's own feature; in Chromium, a touch screen that has it.
  const kinds = engine === 'firefox' ? [''] : ['', 'no-fullscreen'];
  try {
    for (const kind of kinds) {
      if (kind) console.log('-- ' + engine + ' without the page\'s full screen, as Safari on the iPhone has it');
      const browser = await openEngine(engine, {env: noSoundEnv, phone: true, noFullscreen: kind === 'no-fullscreen'});
      if (!kind) console.log(engine + ': ' + browser.version);
      try {
        await onePhone(browser, url, engine, kind);
      } finally {
        await browser.close();
      }
    }
  } finally {
    server.close();
  }
});
