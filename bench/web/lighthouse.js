// Lighthouse on the web edition: the page served by scripts/web.sh's own server (web/serve.py, on a free
// port of 127.0.0.1), audited in Debian's chromium (headless) with Lighthouse's mobile preset (a slow 4G
// network and a slowed processor, simulated) and its desktop preset. Prints, for each preset, the four
// category scores, the performance metrics, the page's weight and every audit that did not pass.
// Lighthouse's simulated timings move a little from run to run: --runs N audits each preset N times and
// prints each run and the median scores.
//   scripts/web.sh --lighthouse [--runs N]   (or, after scripts/web.sh --build and npm ci in bench/web:
//                                              node bench/web/lighthouse.js [--runs N] [URL])
// A URL instead audits a page served elsewhere (for one built from an older tree, say).
'use strict';
const {spawn} = require('child_process');
const fs = require('fs');
const os = require('os');
const path = require('path');

const root = path.resolve(__dirname, '../..');
const site = process.env.MARROWICK_SITE || path.join(root, 'build-web/site');

// The show's own server on a free port: {url, stop()}.
function startServer() {
  return new Promise((resolve, reject) => {
    const server = spawn('python3', ['-u', path.join(root, 'web/serve.py'), '--port', '0', site],
                         {stdio: ['ignore', 'pipe', 'inherit']});
    let seen = '';
    server.stdout.on('data', (d) => {
      seen += d;
      const found = /http:\/\/127\.0\.0\.1:(\d+)\//.exec(seen);
      if (found) resolve({url: found[0], stop: () => server.kill()});
    });
    server.on('exit', (code) => reject(new Error('web/serve.py stopped (' + code + '): ' + seen)));
  });
}

const median = (values) => {
  const sorted = values.slice().sort((a, b) => a - b);
  return sorted[sorted.length >> 1];
};

async function main() {
  const args = process.argv.slice(2);
  let runs = 1;
  let url = null;
  for (let i = 0; i < args.length; ++i) {
    if (args[i] === '--runs') runs = Number(args[++i]);
    else url = args[i];
  }
  if (!(runs >= 1)) throw new Error('--runs takes a count of 1 or more');
  const lighthouse = (await import('lighthouse')).default;
  const desktopConfig = (await import('lighthouse/core/config/desktop-config.js')).default;
  const chromeLauncher = await import('chrome-launcher');
  const server = url ? null : await startServer();
  if (!url) url = server.url;
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'marrowick-lighthouse-'));
  const chrome = await chromeLauncher.launch({
    chromePath: process.env.CHROMIUM || '/usr/bin/chromium',
    userDataDir: profile,
    chromeFlags: ['--headless=new', '--no-sandbox', '--disable-background-networking', '--disable-component-update',
                  '--use-angle=swiftshader', '--enable-unsafe-swiftshader'],
  });
  console.log('Lighthouse ' + require('lighthouse/package.json').version + ' in ' +
              (await (await fetch('http://127.0.0.1:' + chrome.port + '/json/version')).json()).Browser + ' on ' + url);
  try {
    for (const [preset, config] of [['mobile', undefined], ['desktop', desktopConfig]]) {
      const scores = {performance: [], accessibility: [], 'best-practices': [], seo: []};
      for (let run = 1; run <= runs; ++run) {
        const result = await lighthouse(url, {port: chrome.port, output: 'json', logLevel: 'error'}, config);
        const lhr = result.lhr;
        const line = Object.keys(scores).map((id) => {
          const score = Math.round(lhr.categories[id].score * 100);
          scores[id].push(score);
          return id + ' ' + score;
        });
        console.log('\n' + preset + ' run ' + run + ': ' + line.join(', '));
        const metric = (id) => lhr.audits[id].displayValue;
        console.log('  first contentful paint ' + metric('first-contentful-paint') + ', largest contentful paint ' +
                    metric('largest-contentful-paint') + ', speed index ' + metric('speed-index') +
                    ', total blocking time ' + metric('total-blocking-time') + ', layout shift ' +
                    metric('cumulative-layout-shift'));
        console.log('  ' + metric('total-byte-weight') + '; largest contentful paint element: ' +
                    ((lhr.audits['largest-contentful-paint-element'].details || {}).items || [])
                        .flatMap((item) => (item.items || [item]).map((i) => (i.node ? i.node.snippet : ''))).filter((s) => s)
                        .join(' ').slice(0, 160));
        // The main thread's long tasks (what total blocking time counts), longest first.
        const tasks = ((lhr.audits['long-tasks'].details || {}).items || []).slice().sort((a, b) => b.duration - a.duration);
        if (tasks.length) {
          console.log('  long tasks: ' + tasks.slice(0, 5).map((t) => Math.round(t.duration) + ' ms at ' +
                      Math.round(t.startTime) + ' ms (' + String(t.url).replace(url, '') + ')').join(', '));
        }
        // Every audit with a score below passing (0.9), and the informative ones that flag something.
        const failed = Object.values(lhr.audits)
                           .filter((a) => a.score !== null && a.score < 0.9 && a.scoreDisplayMode !== 'manual' &&
                                          a.scoreDisplayMode !== 'notApplicable')
                           .sort((a, b) => a.score - b.score);
        console.log('  audits that did not pass: ' + (failed.length ? '' : 'none'));
        for (const a of failed) {
          console.log('    ' + a.id + ' (' + Math.round(a.score * 100) + '): ' + a.title +
                      (a.displayValue ? ' - ' + a.displayValue : ''));
        }
      }
      if (runs > 1) {
        console.log('\n' + preset + ', median of ' + runs + ' runs: ' +
                    Object.keys(scores).map((id) => id + ' ' + median(scores[id])).join(', '));
      }
    }
  } finally {
    await chrome.kill();
    if (server) server.stop();
    fs.rmSync(profile, {recursive: true, force: true});
  }
}

main().catch((e) => {
  console.error(e);
  process.exit(1);
});
