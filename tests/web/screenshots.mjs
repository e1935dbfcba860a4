// Takes the page's screenshots under docs/screenshots from the real page on a phone-sized
// screen: the mode's introduction on a first visit, the board after a move and its answer,
// and the in-game menu. After `make web`: cd tests/web && node screenshots.mjs
import path from "node:path";
import {
  boardInView, engineAnswers, launchBrowser, open, openMenu, phone, playAMove, root, serve,
  servers,
} from "./page.mjs";

const shots = path.join(root, "docs", "screenshots");

const browser = await launchBrowser();
try {
  const url = await serve(true);
  const context = await browser.newContext(phone);
  const page = await open(context, url);
  await page.waitForTimeout(2500);  // the introduction's pop-up opens
  await page.screenshot({ path: path.join(shots, "web-intro.png") });
  const view = await boardInView(page);
  await playAMove(page, view);
  await engineAnswers(page);
  await page.waitForTimeout(1500);  // the strip slides back, the bar fades
  await page.screenshot({ path: path.join(shots, "web-board.png") });
  await openMenu(page);
  await page.screenshot({ path: path.join(shots, "web-menu.png") });
  await context.close();
} finally {
  await browser.close();
  for (const s of servers) s.kill();
}
