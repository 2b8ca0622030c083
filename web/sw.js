// Keeps the page's own files, so that it opens again without a network.  The
// source view's module is kept once it has been loaded (it is never fetched
// before the view first opens).
const CACHE = "vell92p-2";
const LATER = ["vell92p-list.js", "vell92p-list.wasm"];
const FILES = ["./", "index.html", "app.js", "tool.js", "style.css", "vell92p.js", "vell92p.wasm", "hello.9xp"];

self.addEventListener("install", (event) => {
  event.waitUntil(caches.open(CACHE).then((cache) => cache.addAll(FILES)));
});

self.addEventListener("activate", (event) => {
  event.waitUntil(
    caches.keys().then((keys) => Promise.all(keys.filter((k) => k !== CACHE).map((k) => caches.delete(k)))));
});

self.addEventListener("fetch", (event) => {
  if (new URL(event.request.url).origin !== self.location.origin) return;
  const later = LATER.some((f) => new URL(event.request.url).pathname.endsWith("/" + f));
  event.respondWith(caches.match(event.request).then((hit) => hit || fetch(event.request).then((res) => {
    if (later && res.ok) {
      const copy = res.clone();
      caches.open(CACHE).then((cache) => cache.put(event.request, copy));
    }
    return res;
  })));
});
