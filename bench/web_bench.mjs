// Measures how long the browser page takes to open a 4 MiB ROM in headless Chromium: from the
// chosen file to the table filled, and to the next frame drawn with it; on a freshly loaded page
// (the first open, which lays the table out) and on one that has shown a ROM before. Asserts
// nothing; prints medians.   node bench/web_bench.mjs PAGE ROM [RUNS]
import fs from "node:fs";
import path from "node:path";
import {pathToFileURL} from "node:url";
import {LaunchChromium} from "../web/test/browser.mjs";

const [pagePath, rom, runsText = "15"] = process.argv.slice(2);
const runs = Number(runsText);

const browser = await LaunchChromium();

async function FreshPage() {
  const page = await browser.newPage({viewport: {width: 1400, height: 900}});
  page.on("pageerror", (error) => console.error("page error:", error.message));
  await page.goto(pathToFileURL(path.resolve(pagePath)).href);
  await page.locator("body[data-ready=true]").waitFor();
  return page;
}

// Opens the ROM once; the page's own clock gives [filled, shown] in milliseconds.
async function TimeOpen(page) {
  await page.evaluate(() => { window.tamzilShownMilliseconds = undefined; });
  // The same file chosen again is no change, so the choice is cleared first.
  await page.getByLabel("ROM file", {exact: true}).setInputFiles([]);
  await page.getByLabel("ROM file", {exact: true}).setInputFiles(rom);
  await page.waitForFunction(() => window.tamzilShownMilliseconds !== undefined);
  return page.evaluate(() => [window.tamzilOpenMilliseconds, window.tamzilShownMilliseconds]);
}

const first = [];
for (let run = 0; run < Math.min(runs, 7); ++run) {
  const page = await FreshPage();
  first.push(await TimeOpen(page));
  await page.close();
}
const page = await FreshPage();
await TimeOpen(page);
const later = [];
for (let run = 0; run < runs; ++run) later.push(await TimeOpen(page));
await browser.close();

const Median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
const Show = (times) => `table filled ${Median(times.map((t) => t[0])).toFixed(1)} ms, ` +
                        `next frame drawn ${Median(times.map((t) => t[1])).toFixed(1)} ms`;
console.log(`opening a ${fs.statSync(rom).size >> 20} MiB ROM in the page (target: shown in under 200 ms), medians:`);
console.log(`  first open of a fresh page (${first.length} pages): ${Show(first)}`);
console.log(`  a later open (${later.length} runs): ${Show(later)}`);
