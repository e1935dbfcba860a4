// Offline start: the page and the game build it runs are kept in a cache named after this
// build, served from it first and refreshed from the network when online. The page names
// its build in the worker's address (sw.js?build=…); the other build is kept only once a
// page has fetched it. Responses keep their cross-origin isolation headers in the cache.
const kCache = "askew-chess-@BUILD@";
const kShared = [@SHARED@];
const kBuilds = @BUILDS@;
const kBuild = kBuilds[new URL(self.location).searchParams.get("build")] || [];
// Only the build's own files: the online services' answers are never kept.
const kKnown = new Set([...kShared, ...Object.values(kBuilds).flat()]
  .map((f) => new URL(f, self.location).pathname));

self.addEventListener("install", (e) => {
  e.waitUntil(caches.open(kCache).then((c) => c.addAll([...kShared, ...kBuild]))
    .then(() => self.skipWaiting()));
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
