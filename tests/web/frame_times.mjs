// Frame times on the page's main thread while the engine answers the engine bench's longest
// board (the ranked armies of seed 5 at target 0 after white's a2-f7, for black): the
// threaded build, whose search runs on a Web Worker, against the single-threaded one, which
// searches in slices between frames. A measurement, not a test: after `make web`,
//   cd tests/web && node frame_times.mjs [RUNS] [threads|no-threads]
// prints, per build, the frames from the paste to the engine's answer: the time between
// animation frames (what the player sees; 16.7 ms is 60 fps) and the game's own work in each;
// "sliced" are the frames among them in which the single-threaded search went on.
import {
  boardInView, copiedGame, launchBrowser, median, movesIn, open, phone, serve, servers, until,
} from "./page.mjs";

const kLongestBoard = "a2-f7 |5|0|0|0";
const runs = Number(process.argv[2] || 3);
const builds = [["threads", true], ["no-threads", false]].filter(
  ([name]) => !process.argv[3] || process.argv[3] === name);

// Records every animation frame from now on: its distance from the one before, and the game's
// main-thread milliseconds since (one game frame per animation frame at the search's rate).
function record(page) {
  return page.evaluate(() => {
    window.askewFrames = [];
    window.askewRecording = true;
    Module._askew_web_frame_busy_ms();
    let last = performance.now();
    // Slices of the loop's task: the single-threaded build's search, where it has them.
    const slices = () => (Module._askew_web_task_slices ? Module._askew_web_task_slices() : 0);
    let lastSlices = slices();
    const tick = (t) => {
      const now = slices();
      window.askewFrames.push({ at: t, gap: t - last, busy: Module._askew_web_frame_busy_ms(),
                                sliced: now > lastSlices });
      lastSlices = now;
      last = t;
      if (window.askewRecording) requestAnimationFrame(tick);
    };
    requestAnimationFrame(tick);
    document.addEventListener("paste", () => { window.askewPastedAt = performance.now(); });
  });
}

async function measure(browser, url) {
  const context = await browser.newContext(phone);
  await context.grantPermissions(["clipboard-read", "clipboard-write"], { origin: url });
  const page = await open(context, url, "mode=ranked&skip-splash");
  await boardInView(page);
  await page.evaluate((t) => navigator.clipboard.writeText(t), kLongestBoard);
  await record(page);
  await page.waitForTimeout(1000);  // the board at rest, to compare with
  await page.keyboard.press("Control+v");
  await until(page, "the engine's answer", async () => movesIn(await copiedGame(page)) === 2);
  const { frames, pastedAt } = await page.evaluate(() => {
    window.askewRecording = false;
    return { frames: window.askewFrames, pastedAt: window.askewPastedAt };
  });
  await context.close();
  // The first frames after the paste event hold the paste itself (the board replayed and laid
  // out, the search started; a frame's work is read in the next animation frame when the
  // game's callback runs after ours).
  const after = frames.filter((f) => f.at > pastedAt);
  return { idle: frames.filter((f) => f.at <= pastedAt).slice(1), paste: after.slice(0, 2),
           search: after.slice(2), sliced: after.slice(2).filter((f) => f.sliced) };
}

const ms = (x) => x.toFixed(1);

function summary(frames) {
  const gaps = frames.map((f) => f.gap), busy = frames.map((f) => f.busy);
  return `${frames.length} frames: between frames median ${ms(median(gaps))}, worst ` +
         `${ms(Math.max(...gaps))} ms; game work median ${ms(median(busy))}, worst ` +
         `${ms(Math.max(...busy))} ms`;
}

const browser = await launchBrowser();
try {
  for (const [name, isolation] of builds) {
    const url = await serve(isolation);
    const all = { idle: [], paste: [], search: [], sliced: [] };
    for (let i = 0; i < runs; i++) {
      const run = await measure(browser, url);
      for (const k of Object.keys(all)) all[k].push(...run[k]);
      console.log(`${name}, run ${i + 1}: search ${summary(run.search)}`);
    }
    for (const k of Object.keys(all)) console.log(`${name}, all runs: ${k} ${summary(all[k])}`);
  }
} finally {
  await browser.close();
  for (const s of servers) s.kill();
}
