// Measures the browser page in headless Chromium: the page made ready; each ROM opened, from the
// chosen file to the table (its first screen) filled, to the next frame drawn with it and to
// every row filled, on a freshly loaded page
// (the first open, which lays the table out) and on one that has shown a ROM before; and, with the
// last ROM open, a key press in a field to the next frame drawn, the map drawn whole, a room
// selected on it and a key press with every link drawn, and the new ROM's and the patch's
// downloads. Asserts nothing; prints medians.
//   node bench/web_bench.mjs PAGE RUNS ROM...
import fs from "node:fs";
import path from "node:path";
import {pathToFileURL} from "node:url";
import {GrantLastingStorage, LaunchChromium} from "../web/test/browser.mjs";

const [pagePath, runsText, ...roms] = process.argv.slice(2);
const runs = Number(runsText);

const browser = await LaunchChromium();

// A freshly loaded page, and how long it took to be ready for a file.
async function FreshPage() {
  const page = await browser.newPage({viewport: {width: 1400, height: 900}});
  page.on("pageerror", (error) => console.error("page error:", error.message));
  // A window whose storage lasts, as a user's usually does: the downloads are downloads.
  await GrantLastingStorage(browser, page.context(), page);
  const started = Date.now();
  await page.goto(pathToFileURL(path.resolve(pagePath)).href);
  await page.locator("body[data-ready=true]").waitFor();
  return {page, ready: Date.now() - started};
}

// Opens `rom` once; the page's own clock gives [filled, shown] in milliseconds.
async function TimeOpen(page, rom) {
  await page.evaluate(() => {
    window.tamzilShownMilliseconds = undefined;
    delete window.tamzilFilledMilliseconds;
  });
  // The same file chosen again is no change, so the choice is cleared first.
  await page.getByLabel("ROM file", {exact: true}).setInputFiles([]);
  await page.getByLabel("ROM file", {exact: true}).setInputFiles(rom);
  await page.waitForFunction(() => window.tamzilShownMilliseconds !== undefined);
  // A page that fills its rows after the first screen says when the last is filled (and until
  // then holds the name undefined).
  await page.waitForFunction(() => !("tamzilFilledMilliseconds" in window) || window.tamzilFilledMilliseconds !== undefined);
  return page.evaluate(() => [window.tamzilOpenMilliseconds, window.tamzilShownMilliseconds,
                              window.tamzilFilledMilliseconds ?? window.tamzilOpenMilliseconds]);
}

// From a key pressed in a field, by the page's clock from the key's own event (its keydown), to
// the next animation frame after the field took the key (its input event), and to that frame
// drawn: [frame, drawn].
async function TimeKey(page, key) {
  await page.evaluate(() => {
    window.keyTimes = undefined;
    window.addEventListener("keydown", (down) => {
      const pressed = down.timeStamp;
      window.addEventListener("input", () => {
        requestAnimationFrame(() => {
          const framed = performance.now() - pressed;
          setTimeout(() => { window.keyTimes = [framed, performance.now() - pressed]; });
        });
      }, {capture: true, once: true});
    }, {capture: true, once: true});
  });
  await page.keyboard.press(key);
  await page.waitForFunction(() => window.keyTimes !== undefined);
  return page.evaluate(() => window.keyTimes);
}

// Clicks the element of `selector` in the page and gives, by the page's clock, the milliseconds to
// the click handled and to the next frame drawn after it, and the map's own draw in it.
function TimeClick(page, selector) {
  return page.evaluate(async (selector) => {
    const element = document.querySelector(selector);
    const started = performance.now();
    element.dispatchEvent(new MouseEvent("click", {bubbles: true}));
    const handled = performance.now() - started;
    const map = window.tamzilMapMilliseconds;
    await new Promise((resolve) => requestAnimationFrame(() => setTimeout(resolve)));
    return [handled, performance.now() - started, map];
  }, selector);
}

const Median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
const Show = (times) => `table filled ${Median(times.map((t) => t[0])).toFixed(1)} ms, ` +
                        `next frame drawn ${Median(times.map((t) => t[1])).toFixed(1)} ms, ` +
                        `every row filled ${Median(times.map((t) => t[2])).toFixed(1)} ms`;

const ready = [];
for (const rom of roms) {
  const first = [];
  for (let run = 0; run < Math.min(runs, 7); ++run) {
    const fresh = await FreshPage();
    ready.push(fresh.ready);
    first.push(await TimeOpen(fresh.page, rom));
    await fresh.page.close();
  }
  const {page} = await FreshPage();
  await TimeOpen(page, rom);
  const later = [];
  for (let run = 0; run < runs; ++run) later.push(await TimeOpen(page, rom));
  console.log(`opening a ${fs.statSync(rom).size >> 20} MiB ROM in the page (target: shown in under 200 ms), medians:`);
  console.log(`  first open of a fresh page (${first.length} pages): ${Show(first)}`);
  console.log(`  a later open (${later.length} runs): ${Show(later)}`);
  if (rom === roms.at(-1)) {
    // Typing digits into a field, each a change that the core takes and the table shows.
    await page.getByLabel("Room 100 Staircase1 value", {exact: true}).click();
    const keys = [];
    for (let run = 0; run < runs; ++run) keys.push(await TimeKey(page, String(run % 10)));
    console.log(`  a key press in a field, ${fs.statSync(rom).size >> 20} MiB ROM open (${keys.length} presses): ` +
                `to the next animation frame ${Median(keys.map((k) => k[0])).toFixed(1)} ms, ` +
                `to that frame drawn ${Median(keys.map((k) => k[1])).toFixed(1)} ms`);
    // The map: every room's links drawn (from "the selected room" to "all rooms"), a room
    // selected on it, and a key in a field, with every link drawn.
    const Times = (times) => `map drawn in ${Median(times.map((t) => t[2])).toFixed(1)} ms, ` +
                             `click handled ${Median(times.map((t) => t[0])).toFixed(1)} ms, ` +
                             `next frame drawn ${Median(times.map((t) => t[1])).toFixed(1)} ms`;
    const whole = [];
    for (let run = 0; run < runs; ++run) {
      await TimeClick(page, "input[name=map-links][value=selected]");
      whole.push(await TimeClick(page, "input[name=map-links][value=all]"));
    }
    console.log(`  the whole map with every room's links drawn, ${fs.statSync(rom).size >> 20} MiB ROM open ` +
                `(target: under 50 ms; ${whole.length} runs): ${Times(whole)}`);
    const selections = [];
    for (let run = 0; run < runs; ++run) selections.push(await TimeClick(page, `#map [data-room="${(run * 37) % 320}"]`));
    console.log(`  a room selected on the map, every link drawn (target: within a frame; ${selections.length} runs): ` +
                Times(selections));
    await page.getByLabel("Room 100 Staircase1 value", {exact: true}).click();
    const mapKeys = [];
    for (let run = 0; run < runs; ++run) mapKeys.push(await TimeKey(page, String(run % 10)));
    console.log(`  a key press in a field, every link drawn on the map (target: within a frame; ${mapKeys.length} presses): ` +
                `to the next animation frame ${Median(mapKeys.map((k) => k[0])).toFixed(1)} ms, ` +
                `to that frame drawn ${Median(mapKeys.map((k) => k[1])).toFixed(1)} ms`);
    await TimeClick(page, "input[name=map-links][value=selected]");
    // A download, from the click to the file handed to the browser, with one exit edited.
    await page.getByLabel("Room 100 Staircase1 value", {exact: true}).fill("77");
    for (const [id, what] of [["download-rom", "the new ROM"], ["download-patch", "its BPS patch"]]) {
      const clicks = [];
      for (let run = 0; run < runs; ++run) {
        clicks.push(await page.evaluate((id) => {
          const started = performance.now();
          document.getElementById(id).click();
          return performance.now() - started;
        }, id));
      }
      console.log(`  downloading ${what}, ${fs.statSync(rom).size >> 20} MiB ROM open (${clicks.length} clicks): ` +
                  `${Median(clicks).toFixed(1)} ms`);
    }
  }
  await page.close();
}
console.log(`the page made ready (${ready.length} loads): ${Median(ready).toFixed(0)} ms`);
await browser.close();
