// The page in headless chromium on a phone-sized touch screen, as the page tests and the
// frame-time measurement drive it: serving the build, finding the board in a screenshot,
// taps, the clipboard, the in-game menu, the sign-in dialog and the page's text box.
import { spawn } from "node:child_process";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { chromium } from "playwright-core";

export const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), "..", "..");
export const phone = { viewport: { width: 360, height: 740 }, hasTouch: true, isMobile: true,
                       deviceScaleFactor: 2 };
export const kAnswerMs = 60000;  // generous: a loaded machine searches slowly; never a time check

export const servers = [];  // every process started, for the caller to stop

export function launchBrowser() {
  return chromium.launch({
    executablePath: "/usr/bin/chromium",
    args: ["--no-sandbox", "--use-gl=swiftshader", "--enable-unsafe-swiftshader"],
  });
}

// Starts scripts/web/serve.py on a free port; resolves to its address. Its /services/ go to
// `services`, by default a closed port: the page is offline.
export function serve(isolation, services = "http://127.0.0.1:9") {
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

// Finds the board in a screenshot and measures each square, inside the page (it has the
// image decoder). Squares are [file][rank] from a1; each is its mean colour.
export async function look(page) {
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
        if (w < Math.min(W, H) / 14) continue;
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

export const differs = (a, b) => Math.abs(a[0] - b[0]) + Math.abs(a[1] - b[1]) + Math.abs(a[2] - b[2]) > 40;
// Squares whose piece changed between two views.
export function changed(a, b) {
  let n = 0;
  for (let f = 0; f < 8; f++)
    for (let r = 0; r < 8; r++) if (differs(a.squares[f][r], b.squares[f][r])) n++;
  return n;
}

export async function tapSquare(page, view, file, rank) {
  const x = (view.left + (file + 0.5) * view.size) / view.dpr;
  const y = (view.top + (7 - rank + 0.5) * view.size) / view.dpr;
  await page.touchscreen.tap(x, y);
}

export async function tapBelow(page, view) {
  await page.touchscreen.tap(phone.viewport.width / 2, (view.top + 8.8 * view.size) / view.dpr);
}

export const median = (xs) => {
  const s = [...xs].sort((a, b) => a - b);
  return s.length ? s[Math.floor(s.length / 2)] : NaN;
};

export async function until(page, what, check, ms = kAnswerMs) {
  const end = Date.now() + ms;
  for (;;) {
    const v = await check();
    if (v) return v;
    if (Date.now() > end) throw new Error("gave up waiting for " + what);
    await page.waitForTimeout(250);
  }
}

export async function open(context, url, query = "mode=freeplay&skip-splash") {
  const page = await context.newPage();
  page.on("pageerror", (e) => console.log("page error:", e.message));
  if (process.env.ASKEW_PAGE_LOG) page.on("console", (m) => console.log("page:", m.text()));
  await page.goto(url + "?" + query);
  await page.waitForFunction(() => window.Module && Module.askewFirstFrameMs > 0, null,
                             { timeout: kAnswerMs });
  return page;
}

// The board once nothing on it moves any more; `before` runs on each try (a tap below).
export async function steadyBoard(page, before = async () => {}) {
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
export async function boardInView(page) {
  return until(page, "the board without a pop-up", async () => {
    const v = await steadyBoard(page, (v) => tapBelow(page, v));
    return v.light > 450 ? v : null;
  });
}

// The in-game menu's controls stand in a column over the board (shell/screens/pause_menu.cpp):
// their centres in squares below the board's centre.
export const kMenuControls = { saveAndQuit: 1.35, paste: 3.95 };

// Controls of the screens without a board, in CSS pixels of the phone's screen (read off its
// screenshots): the main menu's options and progress buttons, the options page's account
// button, the sign-in dialog's fields and buttons, the player's page's dailies tab and back.
export const kPlaces = {
  ranked: [180, 262], options: [96, 618], account: [180, 421], nameField: [180, 312], passwordField: [180, 396],
  createAccount: [102, 512], signIn: [258, 512], playOffline: [180, 568], progress: [270, 675],
  progressDailies: [180, 90], progressMonthBack: [42, 161], progressBack: [180, 691],
};
// The first-launch quiz's middle answer ("I know the moves").
export const kQuizAnswer = [180, 445];

// The mean colour of a square of `side` CSS pixels centred on (x, y) of the page's picture.
export async function colourAt(page, x, y, side = 24) {
  const png = (await page.screenshot()).toString("base64");
  return page.evaluate(async ({ b64, x, y, side }) => {
    const bytes = Uint8Array.from(atob(b64), (c) => c.charCodeAt(0));
    const bitmap = await createImageBitmap(new Blob([bytes], { type: "image/png" }));
    const c = new OffscreenCanvas(bitmap.width, bitmap.height);
    const g = c.getContext("2d");
    g.drawImage(bitmap, 0, 0);
    const d = devicePixelRatio, s = Math.round(side * d);
    const { data } = g.getImageData(Math.round((x - side / 2) * d), Math.round((y - side / 2) * d), s, s);
    const sum = [0, 0, 0];
    for (let i = 0; i < data.length; i += 4) for (let k = 0; k < 3; k++) sum[k] += data[i + k];
    return sum.map((v) => v / (data.length / 4));
  }, { b64: png, x, y, side });
}

export async function tap(page, place) {
  await page.touchscreen.tap(...kPlaces[place]);
}

export async function openMenu(page) {
  await page.keyboard.press("Escape");  // the back key
  await page.waitForTimeout(300);
}

export async function tapMenuControl(page, view, name) {
  const x = (view.left + 4 * view.size) / view.dpr;
  const y = (view.top + (4 + kMenuControls[name]) * view.size) / view.dpr;
  await page.touchscreen.tap(x, y);
}

// The page's hidden text box that brings up the on-screen keyboard, as the page has it.
export const textBox = (page) => page.evaluate(() => {
  const box = document.getElementById("askew-text");
  return { focused: box !== null && document.activeElement === box, type: box?.type,
           value: box?.value };
});

// From the board to the sign-in dialog as a player goes: the in-game menu's "save and quit",
// the main menu's options, the account button. The dialog opens with its name field taking
// the keyboard.
export async function openSignIn(page, view) {
  await openMenu(page);
  await tapMenuControl(page, view, "saveAndQuit");
  await page.waitForTimeout(1500);  // the main menu slides in
  await tap(page, "options");
  await page.waitForTimeout(1000);
  await tap(page, "account");
  await until(page, "the sign-in dialog", async () => (await textBox(page)).focused, 10000);
  await page.waitForTimeout(500);  // the dialog fades in
}

export async function copiedGame(page) {
  await page.evaluate(() => { Module.askewClipboard = ""; });
  await page.keyboard.press("Control+c");
  return until(page, "the copied game", () => page.evaluate(() => Module.askewClipboard), 10000);
}

// Plays one move of white's by taps: a piece of the second rank one square up, or up and
// across, else a longer step or a knight's jump from either home rank (a drawn army may have
// no second-rank piece that can make a short step). Returns the view after the move (the
// engine may have answered already).
export async function playAMove(page, view) {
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
export const movesOf = (game) => game.split("|")[0];
export const movesIn = (game) => movesOf(game).split(" ").filter(Boolean).length;

// Waits for black's answer: the record again holds an even number of moves (white began).
// The board alone cannot tell, since black may move a piece that left its half before.
export async function engineAnswers(page) {
  await until(page, "the engine's move", async () => movesIn(await copiedGame(page)) % 2 === 0);
  return steadyBoard(page);  // the piece's slide, a taken piece on its way off the board
}
