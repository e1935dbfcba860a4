// The browser build in headless chromium on a phone-sized touch screen: moves by taps, the
// engine's answer, the position after a reload, pasting a game, with and without
// cross-origin isolation, and a score sent to a real askew-services. Run by scripts/web/test
// after `make web` (and the native build's askew-services).
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { execFileSync, spawn } from "node:child_process";
import { existsSync, mkdirSync, mkdtempSync, readFileSync, rmSync } from "node:fs";
import os from "node:os";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { chromium } from "playwright-core";

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), "..", "..");
const failures = path.join(root, "build-web", ".test");
const phone = { viewport: { width: 360, height: 740 }, hasTouch: true, isMobile: true,
                deviceScaleFactor: 2 };
const kAnswerMs = 60000;  // generous: a loaded machine searches slowly; never a time check

let browser;
const servers = [];
const folders = [];

// Starts scripts/web/serve.py on a free port; resolves to its address. Its /services/ go to
// `services`, by default a closed port: the page is offline.
function serve(isolation, services = "http://127.0.0.1:9") {
  const args = [path.join(root, "scripts/web/serve.py"), "--port", "0", "--services", services];
  if (!isolation) args.push("--no-isolation");
  const child = spawn("python3", args, { env: { ...process.env, ASKEW_SERVE_QUIET: "1" } });
  servers.push(child);
  return new Promise((resolve, reject) => {
    child.stdout.on("data", (d) => {
      const m = /on (http:\/\/[^ ]+\/)/.exec(String(d));
      if (m) resolve(m[1]);
    });
    child.on("exit", (code) => reject(new Error("serve.py exited with " + code)));
  });
}

before(async () => {
  browser = await chromium.launch({
    executablePath: "/usr/bin/chromium",
    args: ["--no-sandbox", "--use-gl=swiftshader", "--enable-unsafe-swiftshader"],
  });
});

after(async () => {
  await browser?.close();
  for (const s of servers) s.kill();
  for (const d of folders) rmSync(d, { recursive: true, force: true });
});

// A real askew-services on SQLite in a folder of its own, provisioned for the game;
// resolves to its address and database file.
async function startServices() {
  const bin = path.join(root, "build", "server", "askew-services");
  const dir = mkdtempSync(path.join(os.tmpdir(), "askew-page-services-"));
  folders.push(dir);
  execFileSync(bin, ["provision", "--client-id", "askew", "--game-id", "askew-chess",
                     "--families", path.join(root, "server", "families.json"), "--data-dir", dir]);
  const portFile = path.join(dir, "port");
  servers.push(spawn(bin, ["serve", "--listen", "127.0.0.1:0", "--data-dir", dir,
                           "--port-file", portFile, "--quiet"], { stdio: "ignore" }));
  const end = Date.now() + kAnswerMs;
  while (!existsSync(portFile)) {
    if (Date.now() > end) throw new Error("askew-services did not start");
    await new Promise((r) => setTimeout(r, 100));
  }
  const port = readFileSync(portFile, "utf8").trim();
  return { url: "http://127.0.0.1:" + port, db: path.join(dir, "askew-services.sqlite3") };
}

function storedScores(db) {
  return execFileSync("sqlite3", ["-readonly", db,
    "SELECT leaderboard_family_combined_id, user_name, score FROM scores WHERE is_deleted = 0"],
  { encoding: "utf8" }).trim();
}

// Finds the board in a screenshot and measures each square, inside the page (it has the
// image decoder). Squares are [file][rank] from a1; each is its mean colour.
async function look(page) {
  const png = (await page.screenshot()).toString("base64");
  return page.evaluate(async (b64) => {
    const bytes = Uint8Array.from(atob(b64), (c) => c.charCodeAt(0));
    const bitmap = await createImageBitmap(new Blob([bytes], { type: "image/png" }));
    const c = new OffscreenCanvas(bitmap.width, bitmap.height);
    const g = c.getContext("2d");
    g.drawImage(bitmap, 0, 0);
    const { width: W, height: H, data } = g.getImageData(0, 0, bitmap.width, bitmap.height);
    const at = (x, y) => { const i = 4 * (y * W + x); return [data[i], data[i + 1], data[i + 2]]; };
    const same = (a, b) => Math.abs(a[0] - b[0]) + Math.abs(a[1] - b[1]) + Math.abs(a[2] - b[2]) < 30;
    const runs = (pixels) => {
      const out = [];
      for (let i = 0; i < pixels.length;) {
        let j = i + 1;
        while (j < pixels.length && same(pixels[j], pixels[i])) j++;
        out.push({ start: i, length: j - i, color: pixels[i] });
        i = j;
      }
      return out;
    };
    // A row through empty squares: eight runs of one length in two alternating colours.
    let board = null;
    for (let y = Math.floor(H * 0.25); y < H * 0.85 && !board; y += 3) {
      const row = runs(Array.from({ length: W }, (_, x) => at(x, y)));
      for (let k = 0; k + 8 <= row.length && !board; k++) {
        const r = row.slice(k, k + 8);
        const w = r[0].length;
        if (w < W / 14) continue;
        const even = r.every((q, i) => Math.abs(q.length - w) <= 3 &&
                                       same(q.color, r[i % 2].color) && !same(r[0].color, r[1].color));
        if (even) board = { left: r[0].start, size: r.reduce((s, q) => s + q.length, 0) / 8, y,
                            light: Math.max(...[r[0], r[1]].map((q) => q.color[0] + q.color[1] + q.color[2])) };
      }
    }
    if (!board) return null;
    // Up the left edge of file b to the frame: the top of rank 8. The walk stops at the
    // frame's colour, not at the first square that is neither light nor dark: a
    // highlighted square of file b would end it ranks too early.
    const frame = at(Math.round(board.left - 3), board.y);
    const x = Math.round(board.left + board.size + 3);
    let boardTop = board.y;
    while (boardTop > 0 && !same(at(x, boardTop - 1), frame)) boardTop--;
    if (board.y - boardTop > 8 * board.size) return null;
    const squares = [];
    for (let f = 0; f < 8; f++) {
      squares.push([]);
      for (let rk = 0; rk < 8; rk++) {
        const x0 = board.left + f * board.size, y0 = boardTop + (7 - rk) * board.size;
        // The piece on a square, not its colour: the shares of black and of white ink in
        // its middle. A highlight (the last move's path, a selection) changes no share, so
        // two views of one position compare equal whatever is highlighted.
        let black = 0, white = 0, n = 0;
        for (let yy = y0 + board.size * 0.2; yy < y0 + board.size * 0.8; yy += 2) {
          for (let xx = x0 + board.size * 0.2; xx < x0 + board.size * 0.8; xx += 2) {
            const [r, g, b] = at(Math.round(xx), Math.round(yy));
            if (r < 70 && g < 70 && b < 70) black++;
            else if (r > 245 && g > 245 && b > 245) white++;
            n++;
          }
        }
        squares[f].push([255 * black / n, 255 * white / n, 0]);
      }
    }
    return { left: board.left, top: boardTop, size: board.size, squares, dpr: devicePixelRatio,
             light: board.light };
  }, png);
}

const differs = (a, b) => Math.abs(a[0] - b[0]) + Math.abs(a[1] - b[1]) + Math.abs(a[2] - b[2]) > 40;
// Squares whose piece changed between two views.
function changed(a, b) {
  let n = 0;
  for (let f = 0; f < 8; f++)
    for (let r = 0; r < 8; r++) if (differs(a.squares[f][r], b.squares[f][r])) n++;
  return n;
}

async function tapSquare(page, view, file, rank) {
  const x = (view.left + (file + 0.5) * view.size) / view.dpr;
  const y = (view.top + (7 - rank + 0.5) * view.size) / view.dpr;
  await page.touchscreen.tap(x, y);
}

async function tapBelow(page, view) {
  await page.touchscreen.tap(phone.viewport.width / 2, (view.top + 8.8 * view.size) / view.dpr);
}

async function until(page, what, check, ms = kAnswerMs) {
  const end = Date.now() + ms;
  for (;;) {
    const v = await check();
    if (v) return v;
    if (Date.now() > end) throw new Error("gave up waiting for " + what);
    await page.waitForTimeout(250);
  }
}

async function open(context, url, query = "mode=freeplay&skip-splash") {
  const page = await context.newPage();
  page.on("pageerror", (e) => console.log("page error:", e.message));
  if (process.env.ASKEW_PAGE_LOG) page.on("console", (m) => console.log("page:", m.text()));
  await page.goto(url + "?" + query);
  await page.waitForFunction(() => window.Module && Module.askewFirstFrameMs > 0, null,
                             { timeout: kAnswerMs });
  return page;
}

// The board once nothing on it moves any more; `before` runs on each try (a tap below).
async function steadyBoard(page, before = async () => {}) {
  return until(page, "the board", async () => {
    const v = await look(page);
    if (v) {
      await before(v);
      await page.waitForTimeout(600);
      const again = await look(page);
      if (again && changed(v, again) === 0) return again;
    }
    return null;
  });
}

// The first visit shows the mode's introduction, a pop-up of one or more pages that dims the
// board; a tap below the board turns its pages. The board is in view once it is steady and
// bright again (the default palette's light squares; dimmed they sum to well under 450).
async function boardInView(page) {
  return until(page, "the board without a pop-up", async () => {
    const v = await steadyBoard(page, (v) => tapBelow(page, v));
    return v.light > 450 ? v : null;
  });
}

// The in-game menu's controls stand in a column over the board (shell/screens/pause_menu.cpp):
// their centres in squares below the board's centre.
const kMenuControls = { paste: 3.95 };

async function openMenu(page) {
  await page.keyboard.press("Escape");  // the back key
  await page.waitForTimeout(300);
}

async function tapMenuControl(page, view, name) {
  const x = (view.left + 4 * view.size) / view.dpr;
  const y = (view.top + (4 + kMenuControls[name]) * view.size) / view.dpr;
  await page.touchscreen.tap(x, y);
}

async function copiedGame(page) {
  await page.evaluate(() => { Module.askewClipboard = ""; });
  await page.keyboard.press("Control+c");
  return until(page, "the copied game", () => page.evaluate(() => Module.askewClipboard), 10000);
}

// Plays one move of white's by taps: a piece of the second rank one square up, or up and
// across, else a longer step or a knight's jump from either home rank (a drawn army may have
// no second-rank piece that can make a short step). Returns the view after the move (the
// engine may have answered already).
async function playAMove(page, view) {
  const game = await copiedGame(page);
  const tries = [];
  for (let file = 0; file < 8; file++)
    for (const to of [file, file + 1, file - 1]) tries.push([file, 1, to, 2]);
  for (let file = 0; file < 8; file++) {
    tries.push([file, 1, file, 3]);
    for (const [df, dr] of [[1, 2], [-1, 2], [2, 1], [-2, 1]]) {
      tries.push([file, 0, file + df, dr]);
      tries.push([file, 1, file + df, 1 + dr]);
    }
  }
  for (const [file, rank, toFile, toRank] of tries) {
    if (toFile < 0 || toFile > 7) continue;
    await tapSquare(page, view, file, rank);
    await page.waitForTimeout(150);
    await tapSquare(page, view, toFile, toRank);
    await page.waitForTimeout(700);
    const after = await look(page);
    if (after && differs(after.squares[toFile][toRank], view.squares[toFile][toRank]) &&
        differs(after.squares[file][rank], view.squares[file][rank]) &&
        (await copiedGame(page)) !== game) return after;
    await tapBelow(page, view);  // puts the piece down again
    await page.waitForTimeout(200);
  }
  throw new Error("no piece of the two home ranks could move");
}

// The moves of a copied game: its first field, moves apart by spaces; and how many.
const movesOf = (game) => game.split("|")[0];
const movesIn = (game) => movesOf(game).split(" ").filter(Boolean).length;

// Waits for black's answer: the record again holds an even number of moves (white began).
// The board alone cannot tell, since black may move a piece that left its half before.
async function engineAnswers(page) {
  await until(page, "the engine's move", async () => movesIn(await copiedGame(page)) % 2 === 0);
  return steadyBoard(page);  // the piece's slide, a taken piece on its way off the board
}

async function onFailure(page, name, body) {
  try {
    await body();
  } catch (e) {
    mkdirSync(failures, { recursive: true });
    await page.screenshot({ path: path.join(failures, name + ".png") }).catch(() => {});
    throw e;
  }
}

test("with isolation: threads, moves by taps, the engine, reload, paste", async () => {
  const url = await serve(true);
  const context = await browser.newContext(phone);
  await context.grantPermissions(["clipboard-read", "clipboard-write"], { origin: url });
  const page = await open(context, url);
  await onFailure(page, "isolated", async () => {
    assert.deepEqual(await page.evaluate(() => [crossOriginIsolated, Module.askewThreads]),
                     [true, true]);
    let view = await boardInView(page);
    const start = await copiedGame(page);
    const flushed = await page.evaluate(() => Module.askewFlushes);
    assert.match(start, /\|/);

    for (let i = 0; i < 2; i++) {
      await playAMove(page, view);
      view = await engineAnswers(page);
    }
    const played = await copiedGame(page);
    assert.notEqual(played, start);

    // Every move is saved as it is made and reaches IndexedDB at once: a reload, with the
    // page never hidden, finds the same game.
    await until(page, "the flushed save", () => page.evaluate(() => !Module.askewFlushing()));
    assert.ok(await page.evaluate((n) => Module.askewFlushes > n, flushed), "moves were flushed");
    view = await steadyBoard(page);  // a taken piece may still be on its way off the board
    await page.reload();
    await page.waitForFunction(() => window.Module && Module.askewFirstFrameMs > 0);
    const reloaded = await boardInView(page);
    assert.equal(await copiedGame(page), played);
    assert.equal(changed(view, reloaded), 0);

    // Pasting the first game brings its position back; pasted nonsense changes nothing.
    await page.evaluate((t) => navigator.clipboard.writeText(t), start);
    await until(page, "the pasted game", async () => {
      await page.keyboard.press("Control+v");  // again if a frame missed the last press
      await page.waitForTimeout(300);
      return movesOf(await copiedGame(page)) === movesOf(start);
    });
    await page.evaluate(() => navigator.clipboard.writeText("not a game"));
    await page.keyboard.press("Control+v");
    await page.waitForTimeout(500);
    assert.equal(movesOf(await copiedGame(page)), movesOf(start));

    // A phone has no keys: the menu's paste control reads the clipboard itself.
    await page.evaluate((t) => navigator.clipboard.writeText(t), played);
    await openMenu(page);
    await tapMenuControl(page, reloaded, "paste");
    await until(page, "the game pasted by the menu", async () =>
      movesOf(await copiedGame(page)) === movesOf(played));
  });
  await context.close();
});

test("without isolation: the single-threaded build still plays", async () => {
  const url = await serve(false);
  const context = await browser.newContext(phone);
  const page = await open(context, url);
  await onFailure(page, "not-isolated", async () => {
    assert.deepEqual(await page.evaluate(() => [crossOriginIsolated, Module.askewThreads]),
                     [false, false]);
    const view = await boardInView(page);
    const start = await copiedGame(page);
    await playAMove(page, view);
    await engineAnswers(page);
    const played = await copiedGame(page);

    // Where the page may not read the clipboard, the paste control asks for the text in a
    // box: nonsense there changes nothing (the menu stays), a game replaces the board.
    await openMenu(page);
    for (const [text, moves] of [["not a game", movesOf(played)], [start, movesOf(start)]]) {
      page.once("dialog", (d) => d.accept(text));
      await tapMenuControl(page, view, "paste");
      await page.waitForTimeout(500);
      assert.equal(movesOf(await copiedGame(page)), moves);
    }
  });
  await context.close();
});

// A game of the daily board of 4 January 2027 in which black throws its army away: white
// mates with g1-e3.
const kDailyDate = "2027-01-04T09:00";
const kDailyGame = "g2-b7 e7-f6 b7-c8 b8-b7 h1-b7 f7-h5 e2-h5 e8-e7 b7-a8 f6-b2 a8-a7 c7-h2 " +
                   "a7-d7 e7-f6 f2-g3 f6-g5 |20270104|37|0|0";

test("online: a daily won in the page is published to askew-services", async () => {
  const services = await startServices();
  const url = await serve(true, services.url);
  const context = await browser.newContext(phone);
  await context.grantPermissions(["clipboard-read", "clipboard-write"], { origin: url });
  const page = await open(context, url, "mode=daily&skip-splash&now=" + kDailyDate);
  await onFailure(page, "online", async () => {
    const view = await boardInView(page);
    await page.evaluate((t) => navigator.clipboard.writeText(t), kDailyGame);
    await until(page, "the pasted daily", async () => {
      await page.keyboard.press("Control+v");
      await page.waitForTimeout(300);
      return (await copiedGame(page)).startsWith(movesOf(kDailyGame));
    });
    await tapSquare(page, view, 6, 0);
    await page.waitForTimeout(150);
    await tapSquare(page, view, 4, 2);
    const stored = await until(page, "the score at askew-services", async () => {
      const rows = storedScores(services.db);
      return rows || null;
    });
    // The day's board, nine moves of white's.
    assert.match(stored, /^daily-20270104\|[^|]*\|9$/m);
  });
  await context.close();
});
