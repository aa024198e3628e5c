// The page driven by the keyboard alone (node web/tests/keyboard.test.js chromium|firefox|webkit), with no
// sound device: Play has the focus once it is ready, and Enter presses it; while the show plays Tab and
// Shift+Tab reach the Full screen button, which comes into view with the controls and stays while it has
// the focus, Space presses it and Escape leaves full screen; at the end Play again takes the focus, Tab and Shift+Tab move between it and
// Full screen, and Space plays the show again (in Firefox, Shift+Tab back from its toolbar during play is
// left out: the driver's keys do not reach the toolbar). The failure card has no Full screen button.
// axe-core finds no WCAG A or AA violation on the title card, during play with the controls in view, on
// the end card or on the failure card.
//   MARROWICK_SHOTS=DIR keeps screenshots of the focus during play and on the end card there.
'use strict';
const fs = require('fs');
const path = require('path');
const {serve, openEngine, site, check, runChecks, engineArgument, noSoundEnv, sleep, shotsKeeper} = require('./browser');

const engine = engineArgument();
const shot = shotsKeeper(engine + '-');
const axeSource = fs.readFileSync(require.resolve('axe-core/axe.min.js'), 'utf8');

// The element with the keyboard's focus, and whether the browser shows it.
const focus = (tab) => tab.evaluate(() => {
  const element = document.activeElement;
  return {id: element && element !== document.body ? element.id : null,
          visible: !!element && element !== document.body && element.matches(':focus-visible')};
});
// axe-core's WCAG 2.x A and AA rules on the page as it stands, with its fades run to their end: the
// violations, each with its nodes and what is wrong. (A fade caught part way is no colour a viewer reads:
// WebKit on a busy machine showed axe the controls at 6 % of their opacity well after they were in view.)
async function axe(tab) {
  return tab.evaluate(async (source) => {
    if (!window.axe) (0, eval)(source);
    const settled = document.createElement('style');
    settled.textContent = '*, *::before, *::after { transition: none !important; animation: none !important; }';
    document.head.appendChild(settled);
    try {
      const result = await window.axe.run(document, {
        runOnly: {type: 'tag', values: ['wcag2a', 'wcag2aa', 'wcag21a', 'wcag21aa', 'wcag22aa']},
      });
      return result.violations.map((v) => v.id + ': ' + v.nodes.map((n) => n.target.join(' ') + ' (' +
          String(n.failureSummary).replace(/\s+/g, ' ') + ')').join(', '));
    } finally {
      settled.remove();
    }
  }, axeSource);
}
// The controls are in view: not idle, and drawn (their fade in done).
const controlsInView = (tab) => tab.waitFor(() => !document.body.classList.contains('idle') &&
    Number(getComputedStyle(document.getElementById('controls')).opacity) > 0.95, 5000).then(() => true, () => false);
const fullscreenOn = () => !!(document.fullscreenElement || document.webkitFullscreenElement);

runChecks(async () => {
  const {server, url} = await serve(site);
  const browser = await openEngine(engine, {env: noSoundEnv});
  console.log(engine + ': ' + browser.version);
  try {
    {
      const tab = await browser.open(url);
      await tab.waitFor(() => window.marrowick.state === 'ready', 120000);
      check((await focus(tab)).id === 'play', 'once ready, Play has the focus: ' + JSON.stringify(await focus(tab)));
      const title = await axe(tab);
      check(title.length === 0, 'axe-core: no WCAG violation on the title card: ' + JSON.stringify(title));
      // The keys go to the window with the system's focus, as a viewer's do.
      await tab.waitFor(() => document.hasFocus(), 10000).catch(() => {});
      await tab.key('Enter');
      await tab.waitFor(() => window.marrowick.musicTime > 1, 60000).catch(() => {});
      const started = await tab.evaluate(() => ({state: window.marrowick.state, music: window.marrowick.musicTime,
                                                 focus: document.activeElement && document.activeElement.id,
                                                 windowFocus: document.hasFocus()}));
      check(started.state === 'playing' && started.music > 1, 'Enter on Play starts the show: ' + JSON.stringify(started));
      // Untouched, the controls leave the picture; Tab brings them back with the focus on Full screen.
      await tab.waitFor(() => document.body.classList.contains('idle'), 10000).catch(() => {});
      await tab.key('Tab');
      const tabbed = await focus(tab);
      const shown = await controlsInView(tab);
      check(tabbed.id === 'fullscreen' && tabbed.visible && shown,
            'during play Tab reaches Full screen, with the focus shown and the controls in view: ' +
                JSON.stringify({...tabbed, shown}));
      await shot(tab, 'keyboard-playing-focus');
      const playing = await axe(tab);
      check(playing.length === 0, 'axe-core: no WCAG violation during play with the controls in view: ' +
            JSON.stringify(playing));
      // The controls stay while the keyboard's focus is on one of them, past the moment they stay for a mouse.
      await sleep(3500);
      const held = await focus(tab);
      const stayed = await tab.evaluate(() => !document.body.classList.contains('idle'));
      check(held.id === 'fullscreen' && stayed, 'with the focus on Full screen the controls stay in view: ' +
            JSON.stringify({...held, stayed}));
      await tab.key('Space');
      await tab.waitFor(fullscreenOn, 5000).catch(() => {});
      check(await tab.evaluate(fullscreenOn), 'Space on Full screen fills the screen');
      await tab.key('Escape');
      await tab.waitFor(() => !(document.fullscreenElement || document.webkitFullscreenElement), 5000).catch(() => {});
      check(!await tab.evaluate(fullscreenOn) && await tab.evaluate(() => window.marrowick.state === 'playing'),
            'Escape leaves full screen, and the show goes on');
      // Tab again leaves the page's last control for the browser's own (or round to it again); Shift+Tab
      // comes back to it, through the browser's own controls where the engine has some in the way.
      await tab.key('Tab');
      if (await tab.evaluate(() => document.hasFocus())) {
        let presses = 0;
        do {
          await tab.key('Shift+Tab');
        } while (++presses < 4 && (await focus(tab)).id !== 'fullscreen');
        check((await focus(tab)).id === 'fullscreen',
              'and Shift+Tab comes back to it (' + presses + ' Shift+Tab): ' + JSON.stringify(await focus(tab)));
      } else {
        // Firefox: the focus is in its toolbar, where WebDriver BiDi's keys do not reach (they go to the
        // page, which has lost the focus).
        console.log('left out in ' + engine + ': Shift+Tab back from the browser\'s toolbar, which the driver\'s keys ' +
                    'do not reach; Shift+Tab between the end card\'s buttons is checked below');
      }
      await tab.close();
    }
    {
      // The end: from 153 s of music the show closes at 155.244 s.
      const tab = await browser.open(url + '?from=153');
      await tab.waitFor(() => window.marrowick.state === 'ready', 120000);
      await tab.key('Enter');
      await tab.waitFor(() => window.marrowick.state === 'ended', 60000);
      const ended = await focus(tab);
      check(ended.id === 'again' && ended.visible, 'at the end Play again takes the focus, shown: ' + JSON.stringify(ended));
      await sleep(700);  // the controls' fade in
      await shot(tab, 'keyboard-end-focus');
      const end = await axe(tab);
      check(end.length === 0, 'axe-core: no WCAG violation on the end card: ' + JSON.stringify(end));
      await tab.key('Tab');
      const next = await focus(tab);
      await tab.key('Shift+Tab');
      const back = await focus(tab);
      check(next.id === 'fullscreen' && back.id === 'again',
            'on the end card Tab reaches Full screen and Shift+Tab Play again: ' + JSON.stringify([next, back]));
      await tab.key('Space');
      await tab.waitFor(() => window.marrowick.state === 'playing' && window.marrowick.frames > 10, 60000).catch(() => {});
      const again = await tab.evaluate(() => ({state: window.marrowick.state, music: window.marrowick.musicTime}));
      check(again.state === 'playing' && again.music < 5, 'Space on Play again plays the show from the start: ' +
            JSON.stringify(again));
      await tab.close();
    }
    {
      const tab = await browser.open(url + '?from=-1');
      await tab.waitFor(() => window.marrowick.state === 'failed', 60000);
      check(await tab.evaluate(() => document.getElementById('fullscreen').offsetParent === null),
            'the failure card shows no Full screen button');
      const failure = await axe(tab);
      check(failure.length === 0, 'axe-core: no WCAG violation on the failure card: ' + JSON.stringify(failure));
      await tab.close();
    }
  } finally {
    await browser.close();
    server.close();
  }
});
