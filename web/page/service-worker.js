// The site kept for offline viewing, one release at a time (the build writes the two lines above this
// one: the release, and every file of the site that the page needs). Each release has its own cache,
// "marrowick-<release>":
// - a first visit's page asks for it after its first complete load (show.js's keepSite): the files come
//   from the browser's HTTP cache, where the page has just fetched them, each revalidated (a 304 from
//   a server that has not changed it), so nothing is fetched twice;
// - a new release (this file changed) fetches its whole site into its own cache while the old release
//   still serves, and only once that is complete takes over and deletes the older releases' caches;
// - every request of the site is answered from the cache when it holds the file, else from the network.
'use strict';
const cacheName = 'marrowick-' + release;

self.addEventListener('install', (event) => {
  event.waitUntil((async () => {
    const older = (await caches.keys()).filter((name) => name.startsWith('marrowick-') && name !== cacheName);
    if (older.length) {
      await keep(await caches.open(cacheName), 'no-cache');
    }
    await self.skipWaiting();
  })());
});

// This release, whole, in its cache: the files, then the mark that it is complete. Kept once only. mode
// is the requests' HTTP cache mode: 'default' takes what the page has just loaded; 'no-cache' has the
// server confirm each file, so that a new release is never made of the old one's files.
async function keep(cache, mode) {
  if (await cache.match('complete')) return;
  await cache.addAll(siteFiles.map((file) => new Request(file, {cache: mode})));
  await cache.put('complete', new Response(release));
}

self.addEventListener('message', (event) => {
  if (!event.data || event.data.keep !== release) return;
  event.waitUntil((async () => {
    try {
      await keep(await caches.open(cacheName), 'default');
      event.source.postMessage({kept: cacheName});
    } catch (e) {
      event.source.postMessage({keptError: String(e)});
    }
  })());
});

self.addEventListener('activate', (event) => {
  event.waitUntil((async () => {
    for (const name of await caches.keys()) {
      if (name.startsWith('marrowick-') && name !== cacheName) await caches.delete(name);
    }
    await self.clients.claim();
  })());
});

self.addEventListener('fetch', (event) => {
  const request = event.request;
  if (request.method !== 'GET' || new URL(request.url).origin !== self.location.origin) return;
  event.respondWith((async () => {
    const cache = await caches.open(cacheName);
    // The page's address may carry ?still= or ?from=: the page is the same.
    const kept = await cache.match(request, {ignoreSearch: request.mode === 'navigate'});
    return kept || fetch(request);
  })());
});
