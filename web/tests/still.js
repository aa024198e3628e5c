// Draws the stills at the given music times in the browser and writes them as PNG screenshots:
//   node web/tests/still.js OUT_DIR T...     (site in build-web/site, headless SwiftShader)
'use strict';
const path = require('path');
const {serve, launch, openPage} = require('./browser');

(async () => {
  const [outDir, ...times] = process.argv.slice(2);
  const site = path.resolve(__dirname, '../../build-web/site');
  const {server, url} = await serve(site);
  const browser = await launch('swiftshader');
  try {
    for (const t of times) {
      const {page, console: log} = await openPage(browser, url + 'index.html?still=' + t);
      await page.waitForFunction((t) => document.title === 'still ' + t + ' ready' || window.marrowick.state === 'failed',
                                 {timeout: 300000}, t);
      const state = await page.evaluate(() => window.marrowick.state);
      const file = path.join(outDir, 'web-still-' + t + '.png');
      await page.screenshot({path: file});
      console.log(state, file, JSON.stringify(log));
      await page.close();
    }
  } finally {
    await browser.close();
    server.close();
  }
})().catch((e) => {
  console.error(e);
  process.exit(1);
});
