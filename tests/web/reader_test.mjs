// The page's screen-reader mode in headless chromium, read through its accessibility tree as
// a screen reader reads it: off by default; on by the link and remembered; a whole daily game
// won by typed moves alone with every move, turn and the result announced; refused moves and
// the commands answered aloud; the controls on screen as buttons, the options page's switch
// among them. Run by scripts/web/test after `make web`.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import path from "node:path";
import { kAnswerMs, launchBrowser, open, phone, root, serve, servers, until } from "./page.mjs";

let browser;
let url;

before(async () => {
  browser = await launchBrowser();
  url = await serve(true);
});

after(async () => {
  await browser?.close();
  for (const s of servers) s.kill();
});

// A daily board and white's moves of a game won on it against the engine (the page's engine
// answers as the native one does), from the native askew-tool.
function wonDaily() {
  const date = "2027-01-04";
  const seed = date.replaceAll("-", "");
  const tool = path.join(root, "build", "tools", "askew-tool");
  const won = JSON.parse(execFileSync(tool, ["referee", "--seed", seed, "--win", "--json"],
                                      { encoding: "utf8" }));
  assert.equal(won.result, "white won");
  return { query: "mode=daily&skip-splash&now=" + date + "T12:00",
           moves: won.journal.trim().split(" ") };
}

// Everything the live region said since the page opened (it keeps only its last lines).
async function listen(page) {
  await page.locator("#askew-said").waitFor({ state: "attached", timeout: kAnswerMs });
  await page.evaluate(() => {
    window.allSaid = [...document.querySelectorAll("#askew-said p")].map((p) => p.textContent);
    new MutationObserver((changes) => {
      for (const c of changes) for (const n of c.addedNodes) window.allSaid.push(n.textContent);
    }).observe(document.getElementById("askew-said"), { childList: true });
  });
}
const allSaid = (page) => page.evaluate(() => window.allSaid);

async function type(page, line) {
  const box = page.getByRole("textbox", { name: "Move or command" });
  await box.fill(line);
  await box.press("Enter");
}

// Types a line and waits for the announcements it brings, up to the one `done` accepts.
async function typeAndHear(page, line, done) {
  const before = (await allSaid(page)).length;
  await type(page, line);
  return until(page, "the answer to " + line, async () => {
    const heard = (await allSaid(page)).slice(before);
    return heard.some(done) ? heard : null;
  });
}

test("off by default; the link switches it on and off, and the choice is remembered", async () => {
  const context = await browser.newContext(phone);
  const page = await open(context, url, "mode=freeplay&skip-splash");
  assert.equal(await page.locator("#askew-reader").count(), 0);
  await page.goto(url + "?mode=freeplay&skip-splash&screen-reader=on");
  await page.locator("#askew-reader").waitFor({ state: "attached", timeout: kAnswerMs });
  await page.goto(url + "?mode=freeplay&skip-splash");
  await page.locator("#askew-reader").waitFor({ state: "attached", timeout: kAnswerMs });
  await page.goto(url + "?mode=freeplay&skip-splash&screen-reader=off");
  await page.waitForFunction(() => window.Module && Module.askewFirstFrameMs > 0);
  assert.equal(await page.locator("#askew-reader").count(), 0);
  await context.close();
});

test("a daily won by typed moves alone, every move and the result announced", async () => {
  const daily = wonDaily();
  const context = await browser.newContext(phone);
  const page = await open(context, url, daily.query + "&screen-reader=on");
  await listen(page);
  await until(page, "the daily's board", async () =>
    (await allSaid(page)).some((s) => s.startsWith("daily: new board, white to move, your turn")));

  // The document a screen reader finds beside the canvas.
  await assertAria(page.locator("#askew-reader"), [
    'heading "Askew Chess"', 'log "Announcements"', 'textbox "Move or command"',
    'button "Play"', 'group "Read the board"', 'button "Whole board"', 'button "Score"',
    'group "On screen"']);

  // Refused and read-out lines change nothing and are answered.
  let heard = await typeAndHear(page, "Qz9", (s) => s.startsWith("refused"));
  assert.match(heard.at(-1), /^refused Qz9: not a move or a command/);
  heard = await typeAndHear(page, "board", (s) => s.startsWith("white: "));
  assert.match(heard.at(-1), /^white: king [a-h][1-8].*; black: .*; white to move$/);
  heard = await typeAndHear(page, "rank 1", (s) => s.startsWith("rank 1: "));
  assert.match(heard.at(-1), /^rank 1: a1 white /);
  // A screen reader presses a button as the keyboard does.
  const before = (await allSaid(page)).length;
  await page.getByRole("button", { name: "Score" }).press("Enter");
  await until(page, "the score line", async () => (await allSaid(page)).length > before);

  for (let i = 0; i < daily.moves.length; i += 2) {
    const [from, to] = daily.moves[i].split("-");
    const last = i + 1 >= daily.moves.length;
    heard = await typeAndHear(page, from + to, (s) => s === "your turn" || s.startsWith("game over"));
    assert.match(heard[0], new RegExp("^white (\\w+ " + from + " to " + to + "|\\w+ takes " + to +
                                      "|castles .*)"), `white's move ${from}-${to}: ${heard}`);
    if (last) break;
    const [, answer] = daily.moves[i + 1].split("-");
    assert.match(heard.at(-2), new RegExp("^black (\\w+ [a-h][1-8] to " + answer + "|\\w+ takes " +
                                          answer + "|castles .*)"), `black's answer: ${heard}`);
  }
  const result = await until(page, "the result", async () =>
    (await allSaid(page)).find((s) => s.startsWith("game over: ")));
  assert.match(result, /^game over: Victory!/);
  assert.doesNotMatch(result, /[<>]/, "no markup is read out");
  const moves = (await allSaid(page)).filter((s) => /^(white|black) /.test(s));
  assert.match(moves.filter((s) => s.startsWith("white ")).at(-1), /, checkmate$|, stalemate$/);
  await assertAria(page.getByRole("log", { name: "Announcements" }),
                   ['paragraph: "' + result + '"']);
  await context.close();
});

// The controls of each screen are buttons named by their labels: the first-launch quiz
// answered, the in-game menu, the main menu and the options page, whose switch turns the
// mode off.
test("every screen's controls as buttons; the options page's switch turns the mode off", async () => {
  const context = await browser.newContext(phone);
  const page = await open(context, url, "skip-splash&screen-reader=on");
  const onScreen = page.getByRole("group", { name: "On screen" });
  const press = async (name) => {
    const button = onScreen.getByRole("button", { name, exact: true });
    await until(page, "the button " + name, async () => (await button.count()) > 0)
      .catch(async (e) => { throw new Error(e.message + "\n" + await onScreen.ariaSnapshot()); });
    await button.first().press("Enter");  // as a screen reader presses it
  };
  for (const name of ["I play it a lot", "Then you're in for a twist", "Balanced to you",
                      "No draws here", "menu", "save and quit", "options",
                      "screen reader mode (on)"]) {
    await press(name);
  }
  await until(page, "the mode off", async () => (await page.locator("#askew-reader").count()) === 0);
  assert.equal(await page.evaluate(() => localStorage.getItem("askew-screen-reader")), "off");
  await context.close();
});

// Keyboard play reaches the game in the page too: the arrows take the board's cursor to a
// corner and on to the squares of the daily's first winning move, Enter picks up and puts
// down; the move is announced.
test("the arrows and Enter play a move in the page", async () => {
  const daily = wonDaily();
  const context = await browser.newContext(phone);
  const page = await open(context, url, daily.query + "&screen-reader=on");
  await listen(page);
  await until(page, "the daily's board", async () =>
    (await allSaid(page)).some((s) => s.startsWith("daily: new board")));
  await page.locator("#canvas").focus();
  const keys = async (key, n) => { for (let i = 0; i < n; i++) await page.keyboard.press(key); };
  // The daily's introduction covers the board: Tab reaches its page, Enter turns it.
  const onScreen = page.getByRole("group", { name: "On screen" });
  const introduction = onScreen.getByRole("button", { name: "tap anywhere to continue" });
  const hint = onScreen.getByRole("button", { name: "hint" });
  await until(page, "the daily's introduction", async () => (await introduction.count()) > 0);
  // Its pages fade one into the next (nothing takes touches meanwhile): done once the board's
  // own controls are back and stay.
  await until(page, "the board after the introduction", async () => {
    if ((await introduction.count()) > 0) {
      await page.keyboard.press("Tab");
      await page.keyboard.press("Enter");
    }
    await page.waitForTimeout(1500);
    return (await introduction.count()) === 0 && (await hint.count()) > 0;
  });
  const [from, to] = daily.moves[0].split("-");
  const cell = (square) => [square.charCodeAt(0) - 97, 8 - Number(square[1])];  // from a8
  await keys("ArrowUp", 8);
  await keys("ArrowLeft", 8);
  const [fx, fy] = cell(from), [tx, ty] = cell(to);
  await keys("ArrowRight", fx);
  await keys("ArrowDown", fy);
  await page.keyboard.press("Enter");
  await keys(tx > fx ? "ArrowRight" : "ArrowLeft", Math.abs(tx - fx));
  await keys(ty > fy ? "ArrowDown" : "ArrowUp", Math.abs(ty - fy));
  await page.keyboard.press("Space");
  const moved = await until(page, "the move by keys", async () =>
    (await allSaid(page)).find((s) => s.startsWith("white ")));
  assert.match(moved, new RegExp("^white \\w+ (" + from + " to " + to + "|takes " + to + ")"));
  await context.close();
});

// Each expected line is in the element's ARIA snapshot, as the accessibility tree has it.
async function assertAria(locator, lines) {
  const snapshot = await locator.ariaSnapshot();
  for (const line of lines) assert.ok(snapshot.includes(line), `${line} in\n${snapshot}`);
}
