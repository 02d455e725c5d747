// The page kept for use offline: on install, every file of the site into a
// cache named after this build; each request of the site answered from it,
// the network asked only for what it lacks. The build writes the cache's
// name and the list of files below (service-worker.mjs), so a new build is a
// new worker: the browser installs it, it takes the page over, and the old
// build's cache is deleted.
'use strict';

const CACHE = '@CACHE@';
const FILES = ['@FILES@'];
// Every cache this page has made starts so; others on the origin are not
// ours to delete.
const PREFIX = 'd88-tools-';

self.addEventListener('install', (event) => {
  event.waitUntil((async () => {
    const cache = await caches.open(CACHE);
    // From the site itself, not from the browser's HTTP cache: a copy of
    // the previous build would otherwise be kept under the new name.
    await cache.addAll(FILES.map((name) => new Request(name, {cache: 'reload'})));
    await self.skipWaiting();
  })());
});

self.addEventListener('activate', (event) => {
  event.waitUntil((async () => {
    for (const name of await caches.keys()) {
      if (name.startsWith(PREFIX) && name !== CACHE) await caches.delete(name);
    }
    await self.clients.claim();
  })());
});

self.addEventListener('fetch', (event) => {
  const request = event.request;
  if (request.method !== 'GET') return;
  const url = new URL(request.url);
  if (url.origin !== self.location.origin) return;
  event.respondWith((async () => {
    const cache = await caches.open(CACHE);
    // The folder itself, as a host serves it, is the page.
    const scope = new URL(self.registration.scope);
    const key = request.mode === 'navigate' && url.pathname === scope.pathname ?
      new URL('index.html', scope).href : request;
    return (await cache.match(key, {ignoreSearch: true})) || fetch(request);
  })());
});
