// The page around the game: serve.py's compressed files, the loading bar and a failed load,
// the manifest and icons, what the service worker keeps, the back gesture, a lost graphics
// context, and a phone turned on its side. Run by scripts/web/test after `make web`.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import http from "node:http";
import { readFileSync } from "node:fs";
import path from "node:path";
import {
  boardInView, kAnswerMs, launchBrowser, look, open, phone, root, serve, servers, steadyBoard,
  until,
} from "./page.mjs";

const site = path.join(root, "build-web");
let browser;

before(async () => {
  browser = await launchBrowser();
});

after(async () => {
  await browser?.close();
  for (const s of servers) s.kill();
});

function get(url, headers = {}) {
  return new Promise((resolve, reject) => {
    http.get(url, { headers }, (r) => {
      const chunks = [];
      r.on("data", (c) => chunks.push(c));
      r.on("end", () => resolve({ status: r.statusCode, headers: r.headers, body: Buffer.concat(chunks) }));
    }).on("error", reject);
  });
}

test("serve.py sends the compressed file a browser takes, with its encoding and tag", async () => {
  const url = await serve(true);
  const file = "askew-chess.wasm";
  const raw = readFileSync(path.join(site, file));
  const cases = [
    { accept: "gzip, deflate, br", encoding: "br", body: readFileSync(path.join(site, file + ".br")) },
    { accept: "gzip", encoding: "gzip", body: readFileSync(path.join(site, file + ".gz")) },
    { accept: "br;q=0, gzip;q=0.5", encoding: "gzip", body: readFileSync(path.join(site, file + ".gz")) },
    { accept: "", encoding: undefined, body: raw },
    { accept: "identity", encoding: undefined, body: raw },
  ];
  for (const c of cases) {
    const r = await get(url + file, c.accept ? { "Accept-Encoding": c.accept } : {});
    assert.equal(r.status, 200, c.accept);
    assert.equal(r.headers["content-encoding"], c.encoding, c.accept);
    assert.equal(r.headers["content-type"], "application/wasm", c.accept);
    assert.equal(r.headers.vary, "Accept-Encoding");
    assert.equal(r.headers["cross-origin-embedder-policy"], "require-corp");
    assert.ok(r.body.equals(c.body), c.accept);
    // Asked again with its tag, the same variant is not sent again; another variant's tag
    // does not match.
    const again = await get(url + file, { "Accept-Encoding": c.accept, "If-None-Match": r.headers.etag });
    assert.equal(again.status, 304, c.accept);
    assert.equal(again.body.length, 0);
  }
  const br = await get(url + file, { "Accept-Encoding": "br" });
  const gz = await get(url + file, { "Accept-Encoding": "gzip", "If-None-Match": br.headers.etag });
  assert.equal(gz.status, 200);
  // The page itself at its folder's address; the build's hidden folders stay hidden.
  const page = await get(url, { "Accept-Encoding": "br" });
  assert.equal(page.headers["content-type"], "text/html");
  assert.equal(page.headers["content-encoding"], "br");
  assert.equal((await get(url + ".cmake/CMakeCache.txt")).status, 404);
  assert.equal((await get(url + "no-such-file.js")).status, 404);
});

// Each value the loading bar showed, in order, from the first paint on.
async function watchBar(context) {
  await context.addInitScript(() => {
    window.barValues = [];
    document.addEventListener("DOMContentLoaded", () => {
      const bar = document.getElementById("bar");
      window.barValues.push(Number(bar.getAttribute("aria-valuenow")));
      new MutationObserver(() => window.barValues.push(Number(bar.getAttribute("aria-valuenow"))))
        .observe(bar, { attributes: true, attributeFilter: ["aria-valuenow"] });
    });
  });
}

test("the loading bar counts the bytes up to the first frame; a failed load says so", async () => {
  const url = await serve(true);
  const context = await browser.newContext(phone);
  await watchBar(context);
  const page = await open(context, url);
  const values = await page.evaluate(() => window.barValues);
  assert.equal(values[0], 0);
  assert.equal(values.at(-1), 100);
  assert.ok(values.some((v) => v > 0 && v < 100), `in between: ${values}`);
  assert.deepEqual(values, [...values].sort((a, b) => a - b));
  assert.equal(await page.isVisible("#status"), false);
  // The sounds come after the first frame, into the assets folder the game reads them from.
  await until(page, "the sounds", () => page.evaluate(() =>
    Module.FS.analyzePath("/assets/sounds/playerMove.wav").exists));
  await context.close();

  // The game's wasm, then its assets, cannot be had: a message and a reload button instead of
  // a bar that stops.
  for (const file of ["askew-chess.wasm", "askew-assets.data"]) {
    const broken = await browser.newContext(phone);
    await broken.route("**/" + file, (r) => (file.endsWith(".wasm") ? r.abort()
      : r.fulfill({ status: 503, body: "" })));
    const tab = await broken.newPage();
    const errors = [];
    tab.on("pageerror", (e) => errors.push(e.message));
    await tab.goto(url);
    await tab.waitForSelector("#reload", { state: "visible", timeout: kAnswerMs });
    const message = await tab.textContent("#message");
    assert.match(message, /could not load/, file);
    assert.match(message, new RegExp(file.replace(".", "\\.")), file);
    assert.equal(await tab.isVisible("#bar"), false);
    const box = await tab.locator("#reload").boundingBox();
    assert.ok(box.width >= 44 && box.height >= 44, JSON.stringify(box));
    assert.deepEqual(errors, []);
    await broken.close();
  }
});

// Decodes a PNG in the page: its size and the colour of its top-left pixel.
const corner = (page, src) => page.evaluate(async (src) => {
  const bitmap = await createImageBitmap(await (await fetch(src)).blob());
  const c = new OffscreenCanvas(bitmap.width, bitmap.height);
  const g = c.getContext("2d");
  g.drawImage(bitmap, 0, 0);
  return { width: bitmap.width, pixel: Array.from(g.getImageData(0, 0, 1, 1).data) };
}, src);

test("manifest and icons; the service worker keeps only the build the page runs", async () => {
  const url = await serve(true);
  const context = await browser.newContext(phone);
  const page = await open(context, url);
  const manifest = JSON.parse(readFileSync(path.join(site, "manifest.webmanifest"), "utf8"));
  assert.equal(manifest.id, "./");
  assert.notEqual(manifest.orientation, "portrait");
  const theme = await page.evaluate(() => document.querySelector('meta[name="theme-color"]').content);
  assert.equal(manifest.theme_color, theme);
  assert.equal(manifest.background_color, theme);
  // The page's own background is the colour too (#rrggbb against the computed rgb()).
  const hex = (rgb) => "#" + rgb.match(/\d+/g).slice(0, 3).map((n) => Number(n).toString(16).padStart(2, "0")).join("");
  assert.equal(hex(await page.evaluate(() => getComputedStyle(document.body).backgroundColor)), theme);
  // The maskable icon and Apple's are opaque to the corner, in the page's colour.
  const maskable = manifest.icons.find((i) => i.purpose === "maskable");
  const opaque = [parseInt(theme.slice(1, 3), 16), parseInt(theme.slice(3, 5), 16), parseInt(theme.slice(5, 7), 16), 255];
  assert.deepEqual((await corner(page, maskable.src)).pixel, opaque);
  const apple = await page.evaluate(() => document.querySelector('link[rel="apple-touch-icon"]').href);
  assert.deepEqual(await corner(page, apple), { width: 180, pixel: opaque });
  const plain = manifest.icons.find((i) => i.purpose === "any");
  assert.equal((await corner(page, plain.src)).pixel[3], 0);

  // The worker registers after the first frame and keeps the threaded build only.
  const kept = await until(page, "the worker's cache", () => page.evaluate(async () => {
    await navigator.serviceWorker.ready;
    const names = await caches.keys();
    if (names.length !== 1) return null;
    const keys = await (await caches.open(names[0])).keys();
    return keys.map((r) => new URL(r.url).pathname.slice(1));
  }));
  assert.ok(kept.includes("askew-chess.wasm"), kept.join(" "));
  assert.ok(kept.includes("askew-assets.data"), kept.join(" "));
  assert.ok(kept.includes("askew-sounds.data"), kept.join(" "));
  assert.ok(!kept.includes("askew-chess-nothreads.wasm"), kept.join(" "));
  await context.close();
});

test("back: from the board to its menu, to the main menu, then out of the page", async () => {
  const url = await serve(true);
  const context = await browser.newContext(phone);
  const page = await context.newPage();
  const before = url + "icon-192.png";
  const game = url + "?mode=freeplay&skip-splash";
  await page.goto(before);  // where the player came from
  await page.goto(game);
  await page.waitForFunction(() => window.Module && Module.askewFirstFrameMs > 0, null,
                             { timeout: kAnswerMs });
  await boardInView(page);  // its taps let the page take the back gesture
  const back = async () => {
    await page.evaluate(() => history.back());
    await page.waitForTimeout(1500);  // a menu slides in
  };
  await back();
  assert.equal(page.url(), game);
  assert.equal(await look(page) === null || (await look(page)).light < 450, true,
               "the in-game menu dims the board");
  await back();
  assert.equal(page.url(), game);
  assert.equal(await look(page), null, "the main menu has no board");
  await page.evaluate(() => history.back());
  await page.waitForURL(before, { timeout: 10000 });
  await context.close();
});

test("a lost graphics context says so and offers a reload that brings the game back", async () => {
  const url = await serve(true);
  const context = await browser.newContext(phone);
  const page = await open(context, url);
  const errors = [];
  page.on("pageerror", (e) => errors.push(e.message));
  await boardInView(page);
  const lose = (how) => page.evaluate((how) => {
    const gl = Module.canvas.getContext("webgl2") || Module.canvas.getContext("webgl");
    const ext = gl.getExtension("WEBGL_lose_context");
    window.askewLoseContext = window.askewLoseContext || ext;
    window.askewLoseContext[how]();
  }, how);
  await lose("loseContext");
  await page.waitForSelector("#reload", { state: "visible", timeout: 10000 });
  assert.match(await page.textContent("#message"), /graphics were reset/);
  await lose("restoreContext");
  await page.waitForTimeout(500);
  assert.equal(await page.isVisible("#reload"), true);
  await page.click("#reload");
  await page.waitForFunction(() => window.Module && Module.askewFirstFrameMs > 0 &&
                             !Module.askewContextLost, null, { timeout: kAnswerMs });
  await boardInView(page);
  assert.deepEqual(errors, []);
  await context.close();
});

test("a phone turned on its side: the board fills the height, and turning back restores it", async () => {
  const url = await serve(true);
  const context = await browser.newContext(phone);
  const page = await open(context, url);
  const upright = await boardInView(page);
  const { width, height } = phone.viewport;
  await page.setViewportSize({ width: height, height: width });
  const side = await steadyBoard(page);
  // Screenshots are in device pixels; the board is 8 squares and its frame.
  const boardCss = (v) => (8 * v.size) / v.dpr;
  assert.ok(boardCss(side) > 0.85 * width, `${boardCss(side)} px tall in a ${width} px window`);
  assert.ok(side.left / side.dpr < height / 2 - boardCss(side) / 2, "the board keeps to the left");
  await page.setViewportSize(phone.viewport);
  const back = await steadyBoard(page);
  assert.ok(Math.abs(back.size - upright.size) < 2, `${back.size} against ${upright.size}`);
  await context.close();
});
