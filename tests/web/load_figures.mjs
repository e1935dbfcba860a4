// What a first visit downloads and how long the page takes to its first frame. A measurement,
// not a test: after `make web`,
//   cd tests/web && node load_figures.mjs [RUNS]
// prints, per build, the files it loads compressed with gzip -9 (as a server would send them),
// what the service worker fetches besides for its cache (the other build too), and the time from the page's navigation to the game's first frame on a cold load (a fresh
// browser profile: nothing cached) and on a warm one (the same profile reloading, the service
// worker answering from its cache).
import { execFileSync } from "node:child_process";
import { readFileSync, statSync } from "node:fs";
import path from "node:path";
import { kAnswerMs, launchBrowser, median, phone, root, serve, servers } from "./page.mjs";

const runs = Number(process.argv[2] || 5);
const site = path.join(root, "build-web");
const page = ["index.html", "askew-assets.js", "askew-assets.data"];
const builds = [
  { name: "threads", isolation: true, files: ["askew-chess.js", "askew-chess.wasm", "askew-chess.worker.js"] },
  { name: "no threads", isolation: false, files: ["askew-chess-nothreads.js", "askew-chess-nothreads.wasm"] },
];

const kb = (bytes) => `${Math.round(bytes / 1000).toLocaleString("en")} KB`;
function sizes(files) {
  let raw = 0, gz = 0;
  const each = files.map((f) => {
    const file = path.join(site, f);
    const packed = execFileSync("gzip", ["-9c", file], { maxBuffer: 1 << 26 }).length;
    raw += statSync(file).size;
    gz += packed;
    return `${f} ${kb(packed)}`;
  });
  return `${kb(gz)} gzip (${kb(raw)} as built): ${each.join(", ")}`;
}

// Milliseconds from the navigation to the first frame: the page's own clock starts with its
// inline script (`started`), and it notes the first frame from there.
async function firstFrame(tab) {
  await tab.waitForFunction(() => window.Module && Module.askewFirstFrameMs > 0, null,
                            { timeout: kAnswerMs });
  return tab.evaluate(() => started + Module.askewFirstFrameMs);
}

const ms = (xs) => `median ${Math.round(median(xs))} ms (${xs.map(Math.round).join(", ")})`;

const browser = await launchBrowser();
try {
  console.log(`both builds: ${sizes(page)}`);
  // The worker's list of files to keep, as the build wrote it into sw.js.
  const kept = JSON.parse(/kFiles = (\[[^\]]*\])/.exec(readFileSync(path.join(site, "sw.js"), "utf8"))[1])
    .filter((f) => f !== "./");
  console.log(`the service worker's cache: ${sizes(kept)}`);
  for (const build of builds) {
    console.log(`${build.name}: ${sizes(build.files)}`);
    const url = await serve(build.isolation);
    const cold = [], warm = [];
    for (let i = 0; i < runs; i++) {
      const context = await browser.newContext(phone);
      const tab = await context.newPage();
      await tab.goto(url + "?mode=freeplay&skip-splash");
      cold.push(await firstFrame(tab));
      await tab.evaluate(() => navigator.serviceWorker.ready);
      await tab.waitForTimeout(2000);  // the worker fills its cache
      await tab.reload();
      warm.push(await firstFrame(tab));
      if (!(await tab.evaluate(() => navigator.serviceWorker.controller !== null))) {
        throw new Error("the warm load did not come from the service worker");
      }
      await context.close();
    }
    console.log(`${build.name}: first frame, cold: ${ms(cold)}; warm: ${ms(warm)}`);
  }
} finally {
  await browser.close();
  for (const s of servers) s.kill();
}
