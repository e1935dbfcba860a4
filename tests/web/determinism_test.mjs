// The engine chooses the same move on every build that plays: the native build and the
// page's single-threaded objects under node (askew-tool) answer the bench boards alike, and
// a game recorded under node is verified by the native referee, as askew-services would.
import { test } from "node:test";
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import path from "node:path";
import { fileURLToPath } from "node:url";

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), "..", "..");

const native = path.join(root, "build", "tools", "askew-tool");
const web = path.join(root, "build-web", ".cmake", "tools", "askew-tool.js");
const env = { ...process.env, NODE_OPTIONS: "--no-experimental-fetch" };
const runNative = (args) => execFileSync(native, args, { encoding: "utf8" });
const runWeb = (args) => execFileSync("node", [web, ...args], { encoding: "utf8", env });

test("the bench boards' replies are the same natively and in the page's build", () => {
  const mine = JSON.parse(runNative(["bench", "--quick", "--json"])).boards;
  const page = JSON.parse(runWeb(["bench", "--quick", "--json"])).boards;
  assert.equal(page.length, mine.length);
  for (let i = 0; i < mine.length; ++i) {
    const where = `target ${mine[i].target} seed ${mine[i].seed}`;
    assert.equal(page[i].reply, mine[i].reply, where);
    assert.equal(page[i].nodes, mine[i].nodes, where);
  }
});

test("a game recorded in the page's build is verified natively", () => {
  const seed = "20261222";
  const recorded = JSON.parse(runWeb(["referee", "--seed", seed, "--record", "30", "--json"]));
  assert.equal(recorded.legal, true, recorded.problem);
  const checked = JSON.parse(runNative(["referee", "--seed", seed, "--journal", recorded.journal,
                                        "--json"]));
  assert.equal(checked.legal, true, checked.problem);
  assert.equal(checked.blackMovesAreEngines, true, checked.strayBlackMove);
  assert.equal(checked.moveScore, recorded.moveScore);
  assert.equal(checked.materialScore, recorded.materialScore);
});
