// The browser build in headless chromium on a phone-sized touch screen: moves by taps, the
// engine's answer, the position after a reload, pasting a game, with and without
// cross-origin isolation, a score sent to a real askew-services, and an account made there
// by typing in the sign-in dialog, and the answers of a service that fails (refused, busy,
// garbled, silent, gone) leaving the game offline and playing. Run by scripts/web/test
// after `make web` (and the native build's askew-services).
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { execFileSync, spawn } from "node:child_process";
import { existsSync, mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import http from "node:http";
import os from "node:os";
import path from "node:path";
import {
  boardInView, changed, colourAt, copiedGame, differs, engineAnswers, kAnswerMs, kPlaces,
  kQuizAnswer, launchBrowser, look, movesOf, open, openMenu, openSignIn, phone, playAMove, root,
  serve, servers, steadyBoard, tap, tapBelow, tapMenuControl, tapSquare, textBox, until,
} from "./page.mjs";

const failures = path.join(root, "build-web", ".test");

let browser;
const folders = [];

before(async () => {
  browser = await launchBrowser();
});

after(async () => {
  await browser?.close();
  for (const s of servers) s.kill();
  for (const d of folders) rmSync(d, { recursive: true, force: true });
});

// A real askew-services on SQLite in a folder of its own, provisioned for the game and its platform;
// resolves to its address and database file.
async function startServices(extra = [], families = path.join(root, "server", "families.json")) {
  const bin = path.join(root, "build", "server", "askew-services");
  const dir = mkdtempSync(path.join(os.tmpdir(), "askew-page-services-"));
  folders.push(dir);
  execFileSync(bin, ["provision", "--client-id", "askew", "--game-id", "askew-chess",
                     "--families", families, "--data-dir", dir]);
  // The platform too: without its achievements every unlock is refused.
  execFileSync(bin, ["provision-platform", "--config", path.join(root, "server", "platform.json"),
                     "--data-dir", dir]);
  const portFile = path.join(dir, "port");
  servers.push(spawn(bin, ["serve", "--listen", "127.0.0.1:0", "--metrics-listen", "127.0.0.1:0",
                           "--data-dir", dir,
                           "--port-file", portFile, "--quiet", ...extra], { stdio: "ignore" }));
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

    // Two rounds. The engine's first answer may leave white only moves the taps do not try
    // (out of check, say); one answer has shown the worker at work, so the second is then let go.
    for (let i = 0; i < 2; i++) {
      try {
        await playAMove(page, view);
      } catch (e) {
        if (i === 0 || !/could move/.test(e.message)) throw e;
        break;
      }
      view = await engineAnswers(page);
    }
    const played = await copiedGame(page);
    assert.notEqual(played, start);
    // The threaded build's engine answered as the native one does: the page's game (its moves,
    // seed and target, freeplay) verifies natively, every black move the engine's.
    const [moves, seed, target] = played.split("|");
    const tool = path.join(root, "build", "tools", "askew-tool");
    const checked = JSON.parse(execFileSync(tool, ["referee", "--mode", "freeplay", "--seed", seed,
                                                   "--target", target, "--journal", moves, "--json"],
                                            { encoding: "utf8" }));
    assert.equal(checked.legal, true, checked.problem);
    assert.ok(checked.blackMoves > 0, "the engine answered");
    assert.equal(checked.blackMovesAreEngines, true, checked.strayBlackMove);

    // Every move is saved as it is made and reaches IndexedDB at once: a reload, with the
    // page never hidden, finds the same game.
    await until(page, "the flushed save", () => page.evaluate(() => !Module.askewFlushing()));
    assert.ok(await page.evaluate((n) => Module.askewFlushes > n, flushed), "moves were flushed");
    view = await steadyBoard(page);  // a taken piece may still be on its way off the board
    await page.reload();
    await page.waitForFunction(() => window.Module && Module.askewFirstFrameMs > 0);
    let reloaded = await boardInView(page);
    assert.equal(await copiedGame(page), played);
    // On a slow run the reloaded board's last-move marks can still be settling when it first
    // holds still: it must come to look as it did, but may take a moment.
    reloaded = await until(page, "the reloaded board as it was", async () => {
      const v = await steadyBoard(page);
      return changed(view, v) === 0 ? v : null;
    }).catch(() => reloaded);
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
    // The search ran in slices of a fiber, which may pause inside a candidate's tree.
    assert.ok(await page.evaluate(() => Module._askew_web_task_slices()) > 0);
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

// Today's daily board (the service ranks only a board open now) and a game won on it against
// the engine, found by the native askew-tool: all but white's last move is pasted, the page
// plays that one, and the service replays the game the page recorded before it ranks it. On a
// day whose board gives the search no win (or with ASKEW_TEST_KNOWN_DAY set), a day known to
// be winnable, whose board the service is told to take as open.
const kWinnableDay = "2026-01-01";

function wonDaily(day) {
  const seed = day.replaceAll("-", "");
  const tool = path.join(root, "build", "tools", "askew-tool");
  try {
    return JSON.parse(execFileSync(tool, ["referee", "--seed", seed, "--win", "--json"],
                                   { encoding: "utf8", stdio: ["ignore", "pipe", "ignore"] }));
  } catch {
    return null;
  }
}

function dailyToPlay() {
  const today = new Date().toISOString().slice(0, 10);
  let day = today, won = process.env.ASKEW_TEST_KNOWN_DAY ? null : wonDaily(today);
  if (!won) {
    day = kWinnableDay;
    won = wonDaily(day);
  }
  const seed = day.replaceAll("-", "");
  const moves = won.journal.trim().split(" ");
  const last = moves.pop();
  const square = (name) => [name.charCodeAt(0) - 97, Number(name[1]) - 1];
  return { date: day + "T12:00", seed, moveScore: won.moveScore, knownDay: day !== today,
           pasted: moves.map((m) => m + " ").join("") + "|" + seed + "|" + won.target + "|0|0",
           from: square(last.slice(0, 2)), to: square(last.slice(3, 5)) };
}

// The players' families, the known day's daily board taken as open.
function familiesOpening(seed) {
  const families = JSON.parse(readFileSync(path.join(root, "server", "families.json"), "utf8"));
  for (const f of families) if (f.family_id === "daily") f.also_open = [Number(seed)];
  const file = path.join(mkdtempSync(path.join(os.tmpdir(), "askew-page-families-")), "families.json");
  folders.push(path.dirname(file));
  writeFileSync(file, JSON.stringify(families));
  return file;
}

test("online: a daily won in the page is replayed and ranked by askew-services", async () => {
  const daily = dailyToPlay();
  const services = await startServices([], daily.knownDay ? familiesOpening(daily.seed) : undefined);
  const url = await serve(true, services.url);
  const context = await browser.newContext(phone);
  await context.grantPermissions(["clipboard-read", "clipboard-write"], { origin: url });
  const page = await open(context, url, "mode=daily&skip-splash&now=" + daily.date);
  await onFailure(page, "online", async () => {
    const view = await boardInView(page);
    await page.evaluate((t) => navigator.clipboard.writeText(t), daily.pasted);
    await until(page, "the pasted daily", async () => {
      await page.keyboard.press("Control+v");
      await page.waitForTimeout(300);
      return (await copiedGame(page)).startsWith(movesOf(daily.pasted));
    });
    await tapSquare(page, view, ...daily.from);
    await page.waitForTimeout(150);
    await tapSquare(page, view, ...daily.to);
    const stored = await until(page, "the score at askew-services", async () => {
      const rows = storedScores(services.db);
      return rows || null;
    });
    assert.match(stored, new RegExp("^daily-" + daily.seed + "\\|[^|]*\\|" + daily.moveScore + "$", "m"));

    // The won daily's share control, under the moves once the panel has shown its lines, makes
    // the card: a PNG of the card's size handed to the browser's sharing or downloaded.
    const share = [(view.left + 4 * view.size) / view.dpr, (view.top + (4 + kShareBelow) * view.size) / view.dpr];
    const picture = await until(page, "the shared picture", async () => {
      await page.touchscreen.tap(...share);
      await page.waitForTimeout(1000);
      return page.evaluate(() => Module.askewLastPicture &&
        { name: Module.askewLastPicture.name, size: Module.askewLastPicture.size, text: Module.askewLastPicture.text });
    });
    assert.equal(picture.name, "askew-daily-" + daily.seed + ".png");
    assert.match(picture.text, new RegExp("^I won in " + daily.moveScore + " moves on today's daily"));
    const size = await page.evaluate(async () => {
      const bitmap = await createImageBitmap(new Blob([Module.askewLastPicture.bytes], { type: "image/png" }));
      return [bitmap.width, bitmap.height];
    });
    assert.deepEqual(size, [1080, 1350]);
  });
  await context.close();
});

// The game-over panel's share control (shell/screens/game_over_panel.cpp): its centre in
// squares below the board's centre.
const kShareBelow = 5.3;

function accountNames(db) {
  return execFileSync("sqlite3", ["-readonly", db, "SELECT display_name FROM accounts"],
                      { encoding: "utf8" }).trim().split("\n");
}

// Where the text box last took the focus: inside a touchend (the player's tap), or not. A
// phone shows its keyboard only for the first.
async function watchFocus(page) {
  await page.evaluate(() => {
    let inTouchEnd = false;
    window.addEventListener("touchend", () => { inTouchEnd = true; }, true);
    window.addEventListener("touchend", () => { inTouchEnd = false; });  // after the page's own
    document.addEventListener("focus", (e) => {
      if (e.target.id === "askew-text") window.focusInTap = inTouchEnd;
    }, true);
  });
}

test("sign-in: the text fields take the on-screen keyboard; typing, IME and keys reach the game",
  async () => {
    const services = await startServices(["--password-cost", "min"]);
    const url = await serve(true, services.url);
    const context = await browser.newContext(phone);
    const page = await open(context, url);
    const cdp = await context.newCDPSession(page);
    const password = "horse 42 staple";
    await onFailure(page, "sign-in", async () => {
      const view = await boardInView(page);
      assert.equal((await textBox(page)).focused, false);
      await watchFocus(page);
      // The account button's tap opens the dialog, whose name field asks for text within it.
      await openSignIn(page, view);
      assert.deepEqual(await page.evaluate(() => window.focusInTap), true);
      await page.evaluate(() => { window.focusInTap = undefined; });
      await tap(page, "nameField");  // the keyboard again, as after the player put it away
      assert.equal(await page.evaluate(() => window.focusInTap), true);
      assert.equal((await textBox(page)).type, "text");

      // Typed text, a word an IME composes (changing its mind on the way), and Backspace.
      await page.keyboard.insertText("Ann ");
      for (const word of ["Onlinx", "Onlin"]) {
        await cdp.send("Input.imeSetComposition",
                       { text: word, selectionStart: word.length, selectionEnd: word.length });
        await page.waitForTimeout(100);
      }
      await cdp.send("Input.insertText", { text: "Online" });  // the IME commits
      await page.keyboard.insertText("x");
      await page.waitForTimeout(100);
      await page.keyboard.press("Backspace");
      // A keyboard that shrinks the page: the game lays out again, the field keeps its text
      // and the box its focus.
      await page.setViewportSize({ width: phone.viewport.width, height: 430 });
      await page.waitForTimeout(800);
      assert.equal((await textBox(page)).focused, true);
      await page.setViewportSize(phone.viewport);
      await page.waitForTimeout(800);

      await page.evaluate(() => { window.focusInTap = undefined; });
      await tap(page, "passwordField");
      assert.equal(await page.evaluate(() => window.focusInTap), true);
      await page.keyboard.insertText(password);
      await page.waitForTimeout(300);
      // What was typed left the page at once: the box holds no more than its one space.
      const box = await textBox(page);
      assert.deepEqual(box, { focused: true, type: "password", value: " " });
      assert.equal(await page.evaluate((p) => document.documentElement.outerHTML.includes(p),
                                       password), false);

      // Signed in, the dialog closes and lets the keyboard go.
      await tap(page, "createAccount");
      await until(page, "the text box let go", async () => !(await textBox(page)).focused);
      assert.ok(accountNames(services.db).includes("Ann Online"), accountNames(services.db));
    });
    await context.close();
  });

// The page's save file as the game wrote it.
const savedProgress = (page) => page.evaluate(() =>
  JSON.parse(Module.FS.readFile("/data/SaveData.sav", { encoding: "utf8" })));

// A save's counted time in ms ("[d.]hh:mm:ss[.fffffff]").
function playedMs(save) {
  const [, days, h, m, sec] = /^(?:(\d+)\.)?(\d+):(\d+):([\d.]+)$/.exec(save.TotalPlayTime);
  return ((Number(days ?? 0) * 24 + Number(h)) * 60 + Number(m)) * 60000 + Number(sec) * 1000;
}

// The account's copy at askew-services: its version, played time and contents.
function cloudCopy(db, account) {
  const row = execFileSync("sqlite3", ["-readonly", db,
    "SELECT s.version, s.played_ms, s.data FROM saved_games s JOIN accounts a USING (account_id) " +
    "WHERE a.display_name = '" + account + "' AND s.name = 'SaveData'"], { encoding: "utf8" }).trim();
  if (!row) return null;
  const [version, played, data] = row.split("|");
  return { version: Number(version), played: Number(played),
           contents: JSON.parse(Buffer.from(data, "base64url").toString("utf8")) };
}

// The page as the browser hides it (another tab, the phone's home screen) and shows it again.
const setHidden = (page, hidden) => page.evaluate((h) => {
  Object.defineProperty(document, "visibilityState", { value: h ? "hidden" : "visible", configurable: true });
  Object.defineProperty(document, "hidden", { value: h, configurable: true });
  document.dispatchEvent(new Event("visibilitychange"));
}, hidden);

// Each field's text is let reach the game (a frame or two) before the next field is tapped.
async function typeIntoSignIn(page, name, password) {
  for (const [field, text] of [["nameField", name], ["passwordField", password]]) {
    await tap(page, field);
    await page.waitForTimeout(400);
    await page.keyboard.insertText(text);
    await page.waitForTimeout(400);
  }
}

// Two phones, each with its own browser storage: A wins today's daily on an account it made;
// B, fresh, answers the first-launch quiz, reads the ranked board's introduction and signs in
// to that account. B takes the account's progress (its quiz time is no progress), and A's
// next visit keeps it. A hidden page commits what it saved at once.
test("two pages, one account: a fresh page signing in takes the account's progress",
  async () => {
    const daily = dailyToPlay();
    const services = await startServices(["--password-cost", "min"],
                                         daily.knownDay ? familiesOpening(daily.seed) : undefined);
    const url = await serve(true, services.url);
    const name = "Two Phones", password = "two phones one account";
    const query = "mode=daily&skip-splash&now=" + daily.date;
    const a = await browser.newContext(phone);
    await a.grantPermissions(["clipboard-read", "clipboard-write"], { origin: url });
    let pageA = await open(a, url, query);
    await onFailure(pageA, "two-pages-a", async () => {
      await openSignIn(pageA, await boardInView(pageA));
      await typeIntoSignIn(pageA, name, password);
      await tap(pageA, "createAccount");
      await until(pageA, "the account made", async () => !(await textBox(pageA)).focused);
      assert.ok(accountNames(services.db).includes(name), accountNames(services.db));
      await until(pageA, "the sign-in kept", () => pageA.evaluate(() => !Module.askewFlushing()));
      await pageA.close();
      pageA = await open(a, url, query);  // back to the day's board, signed in
      const view = await boardInView(pageA);
      await pageA.evaluate((t) => navigator.clipboard.writeText(t), daily.pasted);
      await until(pageA, "the pasted daily", async () => {
        await pageA.keyboard.press("Control+v");
        await pageA.waitForTimeout(300);
        return (await copiedGame(pageA)).startsWith(movesOf(daily.pasted));
      });
      await tapSquare(pageA, view, ...daily.from);
      await pageA.waitForTimeout(150);
      await tapSquare(pageA, view, ...daily.to);
      const won = await until(pageA, "the daily's win in the account's copy", async () => {
        const copy = cloudCopy(services.db, name);
        return copy?.contents._intData.dailyStreak === 1 ? copy : null;
      });
      assert.equal(won.contents._intData.dailyStreakLastWin, Number(daily.seed));

      // Hidden, the page commits what it has (here the time played since) at once.
      const settled = await until(pageA, "the last commit answered", async () => {
        const file = await savedProgress(pageA);
        const copy = cloudCopy(services.db, name);
        return copy && !file._cloud.pending && file._cloud.version === copy.version ? copy : null;
      });
      await pageA.waitForTimeout(1500);
      await setHidden(pageA, true);
      const atHide = await until(pageA, "the commit made at hide", async () => {
        const copy = cloudCopy(services.db, name);
        return copy.version > settled.version ? copy : null;
      }, 20000);
      assert.ok(atHide.played > settled.played, JSON.stringify([settled.played, atHide.played]));
      await setHidden(pageA, false);
    });

    const b = await browser.newContext(phone);
    const pageB = await open(b, url, "skip-splash&now=" + daily.date);
    await onFailure(pageB, "two-pages-b", async () => {
      // The quiz, read slowly: B's counted time passes the account's copy's (no clock may
      // choose between them). An answer, then its three pages; the ranked board's
      // introduction follows.
      const accountPlayed = cloudCopy(services.db, name).played;
      await pageB.waitForTimeout(accountPlayed + 3000);
      await pageB.touchscreen.tap(...kQuizAnswer);
      for (let i = 0; i < 3; i++) {
        await pageB.waitForTimeout(1500);
        await pageB.touchscreen.tap(180, 600);
      }
      await openSignIn(pageB, await boardInView(pageB));
      assert.ok(playedMs(await savedProgress(pageB)) > accountPlayed, "B has played longer");
      await typeIntoSignIn(pageB, name, password);
      await tap(pageB, "signIn");
      await until(pageB, "the signed-in dialog closed", async () => !(await textBox(pageB)).focused);
      const taken = await until(pageB, "the account's progress on B", async () => {
        const file = await savedProgress(pageB);
        return file._intData.dailyStreak === 1 ? file : null;
      });
      assert.equal(taken._intData.dailyStreakLastWin, Number(daily.seed));
      assert.equal(taken._intData.dailyBoardGameOvered, 1);
      // What B merged went up as it is: the account's copy still holds the win.
      await pageB.waitForTimeout(2000);
      assert.equal(cloudCopy(services.db, name).contents._intData.dailyStreak, 1);
    });

    await onFailure(pageA, "two-pages-a-again", async () => {
      await pageA.reload();
      await pageA.waitForFunction(() => window.Module && Module.askewFirstFrameMs > 0, null,
                                  { timeout: kAnswerMs });
      await pageA.waitForTimeout(3000);  // the start-up merge with the account's copy
      const file = await savedProgress(pageA);
      assert.equal(file._intData.dailyStreak, 1);
      assert.equal(file._intData.dailyStreakLastWin, Number(daily.seed));
      assert.equal(cloudCopy(services.db, name).contents._intData.dailyStreak, 1);
    });
    await a.close();
    await b.close();
  });

// A stand-in for askew-services that answers every request the same broken way; `hold`
// keeps a request unanswered (the page's fetch gives up first).
async function brokenServices() {
  const service = { answer: null, held: [] };
  const server = http.createServer((req, res) => {
    req.resume();
    const a = service.answer;
    if (a.hold) return service.held.push(res);
    res.writeHead(a.status, { "Content-Type": a.type ?? "application/json", ...(a.headers ?? {}) });
    res.end(a.body);
  });
  await new Promise((r) => server.listen(0, "127.0.0.1", r));
  service.url = "http://127.0.0.1:" + server.address().port;
  service.close = () => {
    for (const res of service.held) res.destroy();
    server.close();
  };
  return service;
}

// Each way the service can fail the first sign-in, through the page's proxy: the reason the
// native client gives for the same answer is logged, the game stays offline, and a move is
// played on the board.
test("offline: a refused, busy, garbled, silent or missing service leaves the game playing",
  async () => {
    const broken = await brokenServices();
    const cases = [
      { what: "a 401", answer: { status: 401, body: '{"error":"unknown device"}' },
        reason: "unknown device" },
      { what: "a 503 with Retry-After",
        answer: { status: 503, headers: { "Retry-After": "2" },
                  body: '{"error":"the service cannot answer now"}' },
        reason: "the service cannot answer now" },
      { what: "an answer that is not JSON", answer: { status: 200, type: "text/html", body: "<p>hi</p>" },
        reason: "the server answered OK without a session" },
      { what: "no answer before the deadline", answer: { hold: true },
        reason: "the server cannot be reached (timed out)" },
      { what: "the service unreachable behind the page's proxy", services: "http://127.0.0.1:9",
        reason: "the server cannot be reached (BadGateway)" },
    ];
    try {
      for (const c of cases) {
        broken.answer = c.answer ?? null;
        const url = await serve(true, c.services ?? broken.url);
        const context = await browser.newContext(phone);
        const lines = [];
        context.on("page", (p) => p.on("console", (m) => lines.push(m.text())));
        const page = await open(context, url, "mode=freeplay&skip-splash&debug-menu");
        await onFailure(page, "offline-" + c.what.replace(/[^a-z0-9]+/gi, "-"), async () => {
          const said = "Authentication error: " + c.reason;
          // The deadline of a sign-in is 20 s; the wait is for that, not a measure of speed.
          await until(page, "the reason, for " + c.what, async () =>
            lines.some((l) => l.includes(said)), kAnswerMs);
          assert.ok(lines.some((l) => l.includes("playing offline until it does")), c.what);
          // A refusal that comes before the board is built asks to sign in again, as natively;
          // the player answers "play offline".
          await page.waitForTimeout(1000);
          if ((await textBox(page)).focused) {
            await tap(page, "playOffline");
            await until(page, "the dialog closed", async () => !(await textBox(page)).focused, 10000);
          }
          const view = await boardInView(page);
          await playAMove(page, view);
        });
        await context.close();
      }
    } finally {
      broken.close();
    }
  });

// A fresh profile leaves freeplay's introduction half read, goes back to the main menu and
// picks ranked: none of freeplay's pages come over the first ranked board, which has none of
// its own either.
test("an introduction left half read stays behind: the ranked board after it is clear", async () => {
  const url = await serve(true);
  const context = await browser.newContext(phone);
  const page = await open(context, url);
  await onFailure(page, "introduction-left", async () => {
    const dimmed = await until(page, "freeplay's introduction", async () => {
      const v = await look(page);
      return v && v.light < 450 ? v : null;
    });
    await page.waitForTimeout(1500);
    await tapBelow(page, dimmed);  // its next page
    await page.waitForTimeout(800);
    for (let i = 0; i < 2; i++) {  // back to the board's menu, back to the main menu
      await page.evaluate(() => history.back());
      await page.waitForTimeout(1500);
    }
    assert.equal(await look(page), null, "the main menu has no board");
    await tap(page, "ranked");
    await page.waitForTimeout(3000);  // time for a page left over to open
    const board = await steadyBoard(page);
    assert.ok(board.light > 450, `the ranked board is not dimmed (light squares ${board.light})`);
  });
  await context.close();
});

// The player's page in both builds: from the board to the main menu as a player goes, its
// progress button opens the card over the light menu, the dailies tab draws the month, and
// back leaves the menu as it was.
for (const isolation of [true, false]) {
  test(`the player's page opens by taps and draws (${isolation ? "threads" : "one thread"})`, async () => {
    const url = await serve(isolation);
    const context = await browser.newContext(phone);
    const page = await open(context, url);
    await onFailure(page, "player-page-" + (isolation ? "threads" : "one-thread"), async () => {
      const view = await boardInView(page);
      await openMenu(page);
      await tapMenuControl(page, view, "saveAndQuit");
      await page.waitForTimeout(1500);  // the main menu slides in
      const brightness = (c) => c[0] + c[1] + c[2];
      const middle = [180, 330];
      const menu = await colourAt(page, ...middle);
      assert.ok(brightness(menu) > 500, `the menu's ground: ${menu}`);
      await tap(page, "progress");
      await until(page, "the player's page", async () => brightness(await colourAt(page, ...middle)) < 250, 10000);
      // Where the month's "‹" button comes: the rank section leaves it bare.
      const bare = await colourAt(page, ...kPlaces.progressMonthBack, 16);
      await tap(page, "progressDailies");
      await until(page, "the month of dailies", async () =>
        differs(await colourAt(page, ...kPlaces.progressMonthBack, 16), bare), 10000);
      await tap(page, "progressBack");
      await until(page, "the menu again", async () => brightness(await colourAt(page, ...middle)) > 500, 10000);
    });
    await context.close();
  });
}
