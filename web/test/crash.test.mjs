// The saved edits against a crash of the whole browser: Chromium started by the test on a
// profile of its own, its main process killed with SIGKILL a moment after an edit (as a crash,
// an out-of-memory kill or a power cut ends it, with no word to the page), then started again on
// the same profile, where the page must offer the edit and restore it.
import {after, test} from "node:test";
import assert from "node:assert/strict";
import {spawn} from "node:child_process";
import fs from "node:fs";
import path from "node:path";
import {setTimeout as Sleep} from "node:timers/promises";
import {pathToFileURL} from "node:url";
import {chromium} from "playwright-core";
import {FindChromium, kChromiumArgs} from "./browser.mjs";
import {GeneratedRom, Type, UsePage, ValueOf, WaitForValue, root, work} from "./helpers.mjs";

UsePage();

const kPageUrl = pathToFileURL(process.env.TAMZIL_PAGE ?? path.join(root, "build/web/Tamzil.html")).href;
let profile;

const running = new Set();
after(() => {
  for (const child of running) process.kill(-child.pid, "SIGKILL");
});

// Starts Chromium on the profile, headless and without its sandbox as playwright starts it for
// the other tests, with a debugging port of the system's choice, which it writes to
// DevToolsActivePort; gives the process, the browser connected over CDP and a page
// of the profile's own context showing the Tamzil page. The browser leads a process group of its
// own, so that the test can wait for every process of it to end.
async function Start() {
  const port = path.join(profile, "DevToolsActivePort");
  fs.rmSync(port, {force: true});
  const args = ["--headless=new", `--user-data-dir=${profile}`, "--remote-debugging-port=0", "--no-default-browser-check",
                ...kChromiumArgs, "--no-sandbox", "about:blank"];
  const child = spawn(FindChromium(), args, {stdio: "ignore", detached: true});
  running.add(child);
  child.once("exit", () => running.delete(child));
  for (let waited = 0; !(fs.existsSync(port) && fs.readFileSync(port, "utf8").includes("\n")); waited += 50) {
    assert.ok(waited < 20000 && child.exitCode === null, "Chromium wrote no DevToolsActivePort");
    await Sleep(50);
  }
  const browser = await chromium.connectOverCDP(`http://127.0.0.1:${fs.readFileSync(port, "utf8").split("\n")[0]}`);
  const context = browser.contexts()[0];
  const page = context.pages()[0] ?? await context.newPage();
  await page.goto(kPageUrl);
  await page.locator("body[data-ready=true]").waitFor();
  return {child, browser, page};
}

// Kills the browser's main process alone, as a crash does, and waits until every process of it
// has gone (its children end once it has).
async function Kill({child}) {
  process.kill(child.pid, "SIGKILL");
  for (let waited = 0; ; waited += 50) {
    try {
      process.kill(-child.pid, 0);
    } catch {
      return;
    }
    if (waited > 10000) process.kill(-child.pid, "SIGKILL");
    await Sleep(50);
  }
}

// Ends the browser as a user quits it.
async function Stop({child, browser}) {
  await browser.close();
  const exited = new Promise((resolve) => child.exitCode !== null ? resolve() : child.once("exit", resolve));
  process.kill(child.pid, "SIGTERM");
  await exited;
}

async function Open(page, rom) {
  await page.getByLabel("ROM file", {exact: true}).setInputFiles(rom);
  await page.getByRole("status").filter({hasText: path.basename(rom)}).filter({hasNotText: "Reading "}).waitFor();
}

// Kills the browser `wait` ms after an edit of room 12's Staircase1 value: `text` typed and
// committed with `key`, or left typed (key null), then starts it again and opens the ROM, which
// must offer the edit and restore it: a committed number as the number, typed text as typed text.
const kKills = [
  {name: "committed with Tab, killed 1.5 s after", key: "Tab", wait: 1500},
  {name: "committed with Enter, killed 30 ms after", key: "Enter", wait: 30},
  {name: "typed out of range and not committed, killed 1.5 s after", text: "300", key: null, wait: 1500},
];

for (const {name, text, key, wait} of kKills) {
  test(`an edit survives the whole browser killed: ${name}`, async (t) => {
    profile = fs.mkdtempSync(path.join(work, "profile-"));
    const rom = GeneratedRom("killed.sfc", "--seed", "31");
    const field = (page) => page.getByLabel("Room 12 Staircase1 value", {exact: true});
    const first = await Start();
    await Open(first.page, rom);
    const own = await ValueOf(field(first.page));
    const edit = text ?? (own === "77" ? "78" : "77");
    if (key) {
      // Typed and committed at once, with no moment idle between that would write the typing.
      await field(first.page).press("F2");
      await field(first.page).fill(edit);
      await field(first.page).press(key);
    } else {
      await Type(field(first.page), edit);
    }
    // What localStorage does under the same kill, for the log: Chromium writes it to the disk
    // only seconds later.
    first.page.evaluate(() => localStorage.setItem("tamzil-kill-probe", "written")).catch(() => {});
    await Sleep(wait);
    await Kill(first);
    await first.browser.close().catch(() => {});

    const second = await Start();
    t.diagnostic(`localStorage written with the edit, after the kill: ${
      await second.page.evaluate(() => localStorage.getItem("tamzil-kill-probe")) ?? "lost"}`);
    await Open(second.page, rom);
    const restore = second.page.getByRole("alertdialog", {name: "Restore your edits?"});
    await restore.waitFor();
    assert.match(await restore.textContent(), /kept edits of 1 room of killed\.sfc/);
    await restore.getByRole("button", {name: "Restore edits"}).click();
    await WaitForValue(field(second.page), edit);
    // A committed edit comes back as a step that Undo takes back; typed text as typed text, no step.
    assert.equal(await field(second.page).getAttribute("aria-invalid"), key ? null : "true", "typed text restored as typed");
    assert.equal(await second.page.getByRole("button", {name: "Undo", exact: true}).isEnabled(), Boolean(key));
    await Stop(second);
  });
}
