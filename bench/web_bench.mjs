// Measures the browser page in headless Chromium, from outside its code (what it shows and its
// User Timing marks): the page made ready; each ROM opened, from the chosen file to the table (its
// first screen) filled, to the next frame drawn with it and to every row filled, on a freshly
// loaded page (the first open, which lays the table out) and on one that has shown a ROM before;
// and, with the
// last ROM open, a key press in a field to the next frame drawn, the map drawn whole, a room
// selected on it and a key press with every link drawn, and the new ROM's and the patch's
// downloads. Then, side by side in the same run, interleaved, on fresh pages: a blank page with
// one field, each page given with --beside=NAME=PAGE (an earlier build) and this page: the last
// ROM opened, from the file chosen to the frame that shows the first room and to every row
// filled, and a key press in a field, from its keydown to the next animation frame and to that
// frame drawn; with --trace, where a key's frame goes (a Chrome trace of the page's main thread,
// summed by event). Asserts nothing; prints medians.
//   node bench/web_bench.mjs PAGE RUNS ROM... [--beside=NAME=PAGE]... [--trace] [--only-beside]
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import {pathToFileURL} from "node:url";
import {GrantLastingStorage, LaunchChromium} from "../web/test/browser.mjs";

const beside = [];
let trace = false;
let onlyBeside = false;
const positional = [];
for (const arg of process.argv.slice(2)) {
  const other = arg.match(/^--beside=([^=]+)=(.+)$/);
  if (other) beside.push({name: other[1], path: other[2]});
  else if (arg === "--trace") trace = true;
  else if (arg === "--only-beside") onlyBeside = true;
  else positional.push(arg);
}
const [pagePath, runsText, ...roms] = positional;
const runs = Number(runsText);

const browser = await LaunchChromium();

// A freshly loaded page, and how long it took to be ready for a file.
async function FreshPage(file = pagePath, viewport = {width: 1400, height: 900}) {
  const page = await browser.newPage({viewport});
  page.on("pageerror", (error) => console.error("page error:", error.message));
  // A window whose storage lasts, as a user's usually does: the downloads are downloads.
  await GrantLastingStorage(browser, page.context(), page);
  const started = Date.now();
  await page.goto(pathToFileURL(path.resolve(file)).href);
  await page.locator("body[data-ready=true]").waitFor();
  return {page, ready: Date.now() - started};
}

// The User Timing marks that the page makes of an open, in order: the table's first screen drawn,
// the next frame drawn with it, and every row filled.
const kOpenMarks = ["tamzil-rom-opened", "tamzil-rom-shown", "tamzil-rows-filled"];

// Opens `rom` once; by the page's clock, from the file chosen (its change event) to each of the
// open's marks: [filled, shown, every row filled] in milliseconds. A page of an earlier commit,
// which makes no marks, gives the same figures of its own.
async function TimeOpen(page, rom) {
  const chooser = page.getByLabel("ROM file", {exact: true});
  // The same file chosen again is no change, so the choice is cleared first.
  await chooser.setInputFiles([]);
  await page.evaluate(() => {
    performance.clearMarks();
    window.benchChosen = undefined;
    window.tamzilShownMilliseconds = undefined;
    delete window.tamzilFilledMilliseconds;
    addEventListener("change", () => { window.benchChosen = performance.now(); }, {capture: true, once: true});
  });
  await chooser.setInputFiles(rom);
  return page.evaluate(async (marks) => {
    const Marked = () => marks.every((name) => performance.getEntriesByName(name).length);
    // An earlier commit's page says when it showed the ROM (and, where it fills its rows later,
    // holds the name of that undefined until then).
    const Said = () => window.tamzilShownMilliseconds !== undefined &&
                       (!("tamzilFilledMilliseconds" in window) || window.tamzilFilledMilliseconds !== undefined);
    while (!Marked() && !Said()) await new Promise((resolve) => setTimeout(resolve, 5));
    if (!Marked()) {
      return [window.tamzilOpenMilliseconds, window.tamzilShownMilliseconds,
              window.tamzilFilledMilliseconds ?? window.tamzilOpenMilliseconds];
    }
    return marks.map((name) => performance.getEntriesByName(name)[0].startTime - window.benchChosen);
  }, kOpenMarks);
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

const kKeyField = "Room 100 Staircase1 value";

// Puts the focus on the key's field of `page` and types one digit into it, so that the keys
// timed after it are typed into a field (on a grid of text cells, into its editor).
async function ReachKeyField(page) {
  await page.getByLabel(kKeyField, {exact: true}).click();
  await page.keyboard.press("5");
  await page.waitForTimeout(50);
}

// Digits typed into the field, each timed, with a Backspace between them that is not, so that
// every timed key gives a number in range.
async function TimeKeys(page, count) {
  const times = [];
  for (let key = 0; key < count; ++key) {
    await page.keyboard.press("Backspace");
    await page.waitForTimeout(20);
    times.push(await TimeKey(page, String((key * 3 + 1) % 10)));
    await page.waitForTimeout(20);
  }
  return times;
}

// Clicks the element of `selector` in the page and gives, by the page's clock, the milliseconds to
// the click handled and to the next frame drawn after it, and the map's own draw in it (the page's
// User Timing measure, or an earlier commit's own figure).
function TimeClick(page, selector) {
  return page.evaluate(async (selector) => {
    const element = document.querySelector(selector);
    performance.clearMeasures("tamzil-map-drawn");
    const started = performance.now();
    element.dispatchEvent(new MouseEvent("click", {bubbles: true}));
    const handled = performance.now() - started;
    const map = performance.getEntriesByName("tamzil-map-drawn").at(-1)?.duration ?? window.tamzilMapMilliseconds;
    await new Promise((resolve) => requestAnimationFrame(() => setTimeout(resolve)));
    return [handled, performance.now() - started, map];
  }, selector);
}

const Median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
const Show = (times) => `table filled ${Median(times.map((t) => t[0])).toFixed(1)} ms, ` +
                        `next frame drawn ${Median(times.map((t) => t[1])).toFixed(1)} ms, ` +
                        `every row filled ${Median(times.map((t) => t[2])).toFixed(1)} ms`;

const ready = [];
for (const rom of onlyBeside ? [] : roms) {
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
    await ReachKeyField(page);
    const keys = await TimeKeys(page, runs);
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
    await ReachKeyField(page);
    const mapKeys = await TimeKeys(page, runs);
    console.log(`  a key press in a field, every link drawn on the map (target: within a frame; ${mapKeys.length} presses): ` +
                `to the next animation frame ${Median(mapKeys.map((k) => k[0])).toFixed(1)} ms, ` +
                `to that frame drawn ${Median(mapKeys.map((k) => k[1])).toFixed(1)} ms`);
    await TimeClick(page, "input[name=map-links][value=selected]");
    // A download, from the click to the file handed to the browser, with one exit edited.
    const field = page.getByLabel(kKeyField, {exact: true});
    // A grid's cell opens its editor first, which then has the field's name.
    if (!(await field.evaluate((element) => element.tagName === "INPUT"))) await field.press("F2");
    await field.fill("77");
    await field.press("Enter");
    // The downloads are enabled again once the page has drawn what the keys changed.
    await page.evaluate(() => new Promise((resolve) => requestIdleCallback(resolve, {timeout: 1000})));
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
if (ready.length) console.log(`the page made ready (${ready.length} loads): ${Median(ready).toFixed(0)} ms`);

// ---- Side by side: the blank page, the pages --beside, this page ----

// A blank page with one field named as the table's, ready at once: what the browser itself
// takes from a key to a frame.
const blank = path.join(fs.mkdtempSync(path.join(os.tmpdir(), "tamzil-bench-")), "blank.html");
fs.writeFileSync(blank, "<!doctype html><html lang=en><meta charset=utf-8><title>Blank</title>" +
                        "<body data-ready=true><input aria-label=\"Room 100 Staircase1 value\"></body></html>");
const pages = [{name: "a blank page with one field", path: blank, blank: true}, ...beside,
               {name: "this page", path: pagePath}];
const kFreshPages = Number(process.env.BENCH_FRESH_PAGES ?? 9);
const kKeysOnAPage = 5;
const rom = roms.at(-1);
const sideBySide = pages.map(() => ({opens: [], keys: []}));
for (let round = 0; round < kFreshPages; ++round) {
  for (const [index, entry] of pages.entries()) {
    const {page} = await FreshPage(entry.path);
    if (!entry.blank) sideBySide[index].opens.push(await TimeOpen(page, rom));
    await ReachKeyField(page);
    sideBySide[index].keys.push(...await TimeKeys(page, kKeysOnAPage));
    await page.close();
  }
}
const megabytes = fs.statSync(rom).size >> 20;
console.log(`side by side, ${kFreshPages} fresh pages each, interleaved, ${megabytes} MiB ROM, medians:`);
const blankKey = Median(sideBySide[0].keys.map((k) => k[1]));
for (const [index, entry] of pages.entries()) {
  const {opens, keys} = sideBySide[index];
  const open = opens.length ? `open to the first room shown ${Median(opens.map((o) => o[1])).toFixed(1)} ms, ` +
                              `every row filled ${Median(opens.map((o) => o[2])).toFixed(1)} ms; ` : "";
  const drawn = Median(keys.map((k) => k[1]));
  console.log(`  ${entry.name}: ${open}a key (${keys.length}) to the next animation frame ` +
              `${Median(keys.map((k) => k[0])).toFixed(1)} ms, to that frame drawn ${drawn.toFixed(1)} ms ` +
              `(${(drawn / blankKey).toFixed(2)}x the blank page's)`);
}

// Where a key's frame goes: from each key's keydown to the end of the first layerize after it
// (the frame that shows the key), the durations of the main thread's events of a Chrome trace,
// summed by name, as the mean of the keys' frames.
const kTraced = ["EventDispatch", "FunctionCall", "UpdateLayoutTree", "Layout", "PrePaint", "Paint",
                 "PaintArtifactCompositor::Update", "Commit"];
async function TraceKeys(entry) {
  const {page} = await FreshPage(entry.path);
  if (!entry.blank) await TimeOpen(page, rom);
  await ReachKeyField(page);
  await browser.startTracing(page, {categories: ["devtools.timeline", "blink", "cc", "benchmark",
                                                 "disabled-by-default-devtools.timeline"]});
  await TimeKeys(page, 7);
  const events = JSON.parse((await browser.stopTracing()).toString()).traceEvents;
  await page.close();
  const mains = new Set(events.filter((e) => e.name === "thread_name" && e.args?.name === "CrRendererMain")
                              .map((e) => `${e.pid}:${e.tid}`));
  // Complete events of the main threads as [name, start, end], in microseconds.
  const spans = [];
  const open = new Map();
  for (const event of events.sort((a, b) => a.ts - b.ts)) {
    if (!mains.has(`${event.pid}:${event.tid}`)) continue;
    const key = `${event.pid}:${event.tid}:${event.name}`;
    const thread = `${event.pid}:${event.tid}`;
    if (event.ph === "X") spans.push({name: event.name, thread, start: event.ts, end: event.ts + (event.dur ?? 0), data: event.args?.data});
    else if (event.ph === "B") open.set(key, [...(open.get(key) ?? []), event]);
    else if (event.ph === "E" && open.get(key)?.length) {
      const begin = open.get(key).pop();
      spans.push({name: event.name, thread, start: begin.ts, end: event.ts, data: begin.args?.data});
    }
  }
  // An event nested in another of its name (a paint within a paint) is counted in the outer one.
  spans.sort((a, b) => a.start - b.start);
  const outer = new Map();
  for (const span of spans) {
    const key = `${span.thread}:${span.name}`;
    span.nested = (outer.get(key) ?? -1) >= span.end;
    if (!span.nested) outer.set(key, span.end);
  }
  const keydowns = spans.filter((span) => span.name === "EventDispatch" && span.data?.type === "keydown");
  const sums = Object.fromEntries(kTraced.map((name) => [name, 0]));
  let frames = 0;
  for (const keydown of keydowns) {
    const layerize = spans.filter((span) => span.name === "PaintArtifactCompositor::Update" && span.start > keydown.start)
                          .sort((a, b) => a.start - b.start)[0];
    if (!layerize) continue;
    ++frames;
    for (const span of spans) {
      if (span.name in sums && !span.nested && span.start >= keydown.start && span.end <= layerize.end) {
        sums[span.name] += (span.end - span.start) / 1000;
      }
    }
  }
  return `${frames} frames: ` + kTraced.map((name) => `${name} ${(sums[name] / Math.max(frames, 1)).toFixed(1)}`).join(", ") +
         ` ms; keydown to the frame's layerize ended ` +
         Median(keydowns.map((keydown) => {
           const layerize = spans.find((span) => span.name === "PaintArtifactCompositor::Update" && span.start > keydown.start);
           return layerize ? (layerize.end - keydown.start) / 1000 : 0;
         })).toFixed(1) + " ms";
}
if (trace) {
  console.log("a Chrome trace of seven keys and the Backspace before each, the main thread in each key's frame, means:");
  for (const entry of pages) console.log(`  ${entry.name}: ${await TraceKeys(entry)}`);
}
fs.rmSync(path.dirname(blank), {recursive: true, force: true});
await browser.close();
