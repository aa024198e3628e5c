// Shared by the web benchmarks: the two engines that puppeteer-core drives (Debian's chromium over the
// DevTools protocol, firefox-esr over WebDriver BiDi), headful on the display's GL, and the processor
// time of a browser with all of its processes.
'use strict';
const fs = require('fs');
const os = require('os');
const path = require('path');
const {launch, root, processTable} = require('../../web/tests/browser');
// Installed beside the browser tests (web/tests/node_modules).
const puppeteer = require(require.resolve('puppeteer-core', {paths: [path.join(root, 'web/tests')]}));

// env: more environment for the browser (a sound server's, or one with no sound device).
async function launchEngine(engine, env = {}) {
  if (engine === 'chromium') {
    // launch() hands the browser this process's environment.
    const saved = {...process.env};
    Object.assign(process.env, env);
    try {
      return await launch('gl');
    } finally {
      for (const key of Object.keys(env)) {
        if (key in saved) process.env[key] = saved[key];
        else delete process.env[key];
      }
    }
  }
  if (engine !== 'firefox') throw new Error('unknown engine ' + engine + ' (chromium or firefox)');
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'marrowick-firefox-'));
  const browser = await puppeteer.launch({
    browser: 'firefox',
    executablePath: process.env.FIREFOX || '/usr/bin/firefox-esr',
    headless: false,
    userDataDir: profile,
    defaultViewport: {width: 1280, height: 720},
    // A Firefox that stops updating (seen here 2-4 s after Play in some runs) fails a call within a minute.
    protocolTimeout: 60000,
    args: ['--width=1280', '--height=800'],
    extraPrefsFirefox: {'media.autoplay.default': 0, 'media.autoplay.blocking_policy': 0},
    env: {...process.env, ...env},
  });
  browser.on('disconnected', () => fs.rmSync(profile, {recursive: true, force: true}));
  return browser;
}

// Processor time (ms) used so far by the browser's process and every process under it.
function browserCpuMs(browser) {
  return processTreeCpuMs(browser.process() ? browser.process().pid : null);
}

// Processor time (ms) used so far by a process (all its threads) and every process under it.
function processTreeCpuMs(top) {
  if (!top) return NaN;
  const table = processTable();
  let total = 0;
  for (const [pid, {ticks}] of table) {
    for (let p = pid; p > 1 && table.has(p); p = table.get(p).parent) {
      if (p === top) {
        total += ticks;
        break;
      }
    }
  }
  return total * 10;  // 100 ticks a second
}

module.exports = {launchEngine, browserCpuMs, processTreeCpuMs, puppeteer};
