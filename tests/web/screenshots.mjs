// Takes the page's screenshots under docs/screenshots from the real page on a phone-sized
// screen: the mode's introduction on a first visit, the board after a move and its answer,
// the in-game menu, and the sign-in dialog with a name and a password typed.
// After `make web`: cd tests/web && node screenshots.mjs
import path from "node:path";
import {
  boardInView, engineAnswers, launchBrowser, open, openMenu, openSignIn, phone, playAMove, root,
  serve, servers, tap,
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

  const signIn = await open(await browser.newContext(phone), url);
  await openSignIn(signIn, await boardInView(signIn));
  await signIn.keyboard.insertText("Ann Online");
  await tap(signIn, "passwordField");
  await signIn.keyboard.insertText("horse 42 staple");
  await signIn.waitForTimeout(500);
  await signIn.screenshot({ path: path.join(shots, "web-sign-in.png") });
  await signIn.context().close();
} finally {
  await browser.close();
  for (const s of servers) s.kill();
}
