// What a first visit downloads and how long the page takes to its first frame over a phone's
// network. A measurement, not a test: after `make web`,
//   cd tests/web && node load_figures.mjs [RUNS]
// serves the build through a small proxy that shapes the link (the browser's own network
// emulation leaves the service worker's fetches alone), slows the page's CPU 4×, and prints
// per build and link: the bytes that crossed the link before the first frame and in the whole
// visit (the service worker filling its cache included), the time from the navigation to the
// first frame on a cold load (a fresh profile: nothing cached) and on a warm one (the same
// profile reloading, the service worker answering from its cache).
import net from "node:net";
import { kAnswerMs, launchBrowser, median, phone, serve, servers } from "./page.mjs";

const runs = Number(process.argv[2] || 3);
const builds = [{ name: "threads", isolation: true }, { name: "no threads", isolation: false }];
// Mbit/s down and the round trip in ms; up is a quarter of down.
const links = [{ name: "9 Mbit/s, 60 ms", mbit: 9, rttMs: 60 },
               { name: "1.6 Mbit/s, 150 ms", mbit: 1.6, rttMs: 150 }];
const kCpuSlowdown = 4;

// One shaped link to `target` (host:port): every connection shares its bandwidth each way,
// and every byte arrives half a round trip after the link let it through; a new connection
// waits a round trip (its handshake). Resolves to the proxy's address and a byte counter.
function shapedLink(target, { mbit, rttMs }) {
  const bytesPerMs = { down: mbit * 1e6 / 8 / 1000, up: mbit * 1e6 / 32 / 1000 };
  const free = { down: 0, up: 0 };  // when the link is next free, each way
  const counter = { down: 0 };
  const send = (way, socket, chunk) => {
    for (let i = 0; i < chunk.length; i += 16384) {
      const piece = chunk.subarray(i, i + 16384);
      const now = performance.now();
      free[way] = Math.max(free[way], now) + piece.length / bytesPerMs[way];
      const at = free[way] + rttMs / 2;
      setTimeout(() => {
        if (way === "down") counter.down += piece.length;
        if (!socket.destroyed) socket.write(piece);
      }, at - now);
    }
  };
  const server = net.createServer((client) => {
    client.pause();
    const upstream = net.connect(target.port, target.host);
    const ends = [client, upstream];
    for (const s of ends) s.on("error", () => ends.forEach((e) => e.destroy()));
    // An end travels behind the data before it.
    const closeLater = (way, socket) => setTimeout(() => socket.end(),
      Math.max(free[way], performance.now()) + rttMs / 2 + 1 - performance.now());
    upstream.on("connect", () => setTimeout(() => client.resume(), rttMs));
    client.on("data", (d) => send("up", upstream, d));
    upstream.on("data", (d) => send("down", client, d));
    client.on("end", () => closeLater("up", upstream));
    upstream.on("end", () => closeLater("down", client));
  });
  return new Promise((resolve) => server.listen(0, "127.0.0.1", () => {
    resolve({ url: `http://127.0.0.1:${server.address().port}/`, counter, server });
  }));
}

async function firstFrame(tab) {
  await tab.waitForFunction(() => window.Module && Module.askewFirstFrameMs > 0, null,
                            { timeout: kAnswerMs, polling: 20 });
  return tab.evaluate(() => started + Module.askewFirstFrameMs);
}

// When the last byte the page fetched before its first frame came in (the rest is the CPU's).
const lastByte = (tab) => tab.evaluate(() => Math.max(...performance.getEntriesByType("resource")
  .filter((r) => r.responseEnd < started + Module.askewFirstFrameMs).map((r) => r.responseEnd)));

const kb = (bytes) => `${Math.round(bytes / 1000).toLocaleString("en")} KB`;
const ms = (xs) => `median ${Math.round(median(xs))} ms (${xs.map(Math.round).join(", ")})`;

const browser = await launchBrowser();
try {
  for (const build of builds) {
    const origin = new URL(await serve(build.isolation));
    for (const link of links) {
      const shaped = await shapedLink({ host: origin.hostname, port: origin.port }, link);
      const cold = [], warm = [], before = [], whole = [], network = [];
      for (let i = 0; i < runs; i++) {
        const context = await browser.newContext(phone);
        const tab = await context.newPage();
        const cdp = await context.newCDPSession(tab);
        await cdp.send("Emulation.setCPUThrottlingRate", { rate: kCpuSlowdown });
        const from = shaped.counter.down;
        await tab.goto(shaped.url + "?mode=freeplay&skip-splash");
        cold.push(await firstFrame(tab));
        network.push(await lastByte(tab));
        before.push(shaped.counter.down - from);
        await tab.evaluate(() => navigator.serviceWorker.ready);
        await tab.waitForTimeout(3000 + 2000 * 9 / link.mbit);  // the worker fills its cache
        whole.push(shaped.counter.down - from);
        await tab.reload();
        warm.push(await firstFrame(tab));
        if (!(await tab.evaluate(() => navigator.serviceWorker.controller !== null))) {
          throw new Error("the warm load did not come from the service worker");
        }
        await context.close();
      }
      console.log(`${build.name}, ${link.name}, CPU ${kCpuSlowdown}× slower: ` +
                  `${kb(median(before))} before the first frame, ${kb(median(whole))} in the visit; ` +
                  `first frame cold: ${ms(cold)}, its last byte in at ${ms(network)}; ` +
                  `warm: ${ms(warm)}`);
      shaped.server.close();
    }
  }
} finally {
  await browser.close();
  for (const s of servers) s.kill();
}
