// Keeps the page's own files, so that it opens again without a network.  The
// module of the source view and the tokenizer is kept once it has been loaded
// (it is never fetched before it is first needed).  A new cache name makes
// a visitor's worker take every file anew.
const CACHE = "vell92p-3";
const LATER = ["vell92p-list.js", "vell92p-list.wasm"];
// The page under both of its names, the files it loads, and the example.
const PAGE = ["./", "index.html"];
const LOADED = ["app.js", "tool.js", "vell92p.js", "vell92p.wasm"];
const EXAMPLE = "hello.9xp";

// Where the window that registered this worker was loaded from, if that is
// one of the page's names.
async function pageAddress() {
  const names = PAGE.map((f) => new URL(f, self.registration.scope).href);
  for (const client of await self.clients.matchAll({ includeUncontrolled: true, type: "window" })) {
    const url = new URL(client.url);
    url.hash = "";
    if (names.includes(url.href)) return url.href;
  }
  return null;
}

async function take(request) {
  const res = await fetch(request);
  if (!res.ok) throw new Error(request.url + ": " + res.status);
  return res;
}

// The first install comes from a page that has itself just loaded the page
// and its files: they are taken from the browser's cache, however old its
// copy, not downloaded a second time.  A later install (a new version) asks
// the network as a page load does.
async function install() {
  const first = (await caches.keys()).length === 0;
  const mode = first ? "force-cache" : "default";
  const loadedFrom = first ? await pageAddress() : null;
  const page = await take(new Request(loadedFrom || PAGE[0], { cache: loadedFrom ? mode : "default" }));
  const files = await Promise.all(LOADED.map((f) => take(new Request(f, { cache: mode }))));
  const example = await take(EXAMPLE);
  const cache = await caches.open(CACHE);
  await cache.put(PAGE[0], page.clone());
  await cache.put(PAGE[1], page);
  await Promise.all(LOADED.map((f, i) => cache.put(f, files[i])));
  await cache.put(EXAMPLE, example);
}

self.addEventListener("install", (event) => {
  event.waitUntil(install());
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
