// Offline start: the page and the game are kept in a cache named after this build, served
// from it first and refreshed from the network when online. Responses keep their
// cross-origin isolation headers in the cache.
const kCache = "askew-chess-@BUILD@";
const kFiles = [@FILES@];
// Only the build's own files: the online services' answers are never kept.
const kKnown = new Set(kFiles.map((f) => new URL(f, self.location).pathname));

self.addEventListener("install", (e) => {
  e.waitUntil(caches.open(kCache).then((c) => c.addAll(kFiles)).then(() => self.skipWaiting()));
});

self.addEventListener("activate", (e) => {
  e.waitUntil(caches.keys()
    .then((keys) => Promise.all(keys.filter((k) => k !== kCache).map((k) => caches.delete(k))))
    .then(() => self.clients.claim()));
});

self.addEventListener("fetch", (e) => {
  const url = new URL(e.request.url);
  if (e.request.method !== "GET" || url.origin !== self.location.origin ||
      !kKnown.has(url.pathname)) return;
  e.respondWith(caches.open(kCache).then((c) =>
    c.match(e.request, { ignoreSearch: true }).then((hit) => hit || fetch(e.request).then((r) => {
      if (r.ok) c.put(e.request, r.clone());
      return r;
    }))));
});
