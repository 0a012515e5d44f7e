// What the page's tests share: the files they are run on, the command-line tool to compare with,
// and a fresh page for each test (a browser context of its own, so no edits are stored from the
// test before). Every request that could leave the machine and every error that any page reports
// fails the file's run.
import {after, afterEach, before, beforeEach} from "node:test";
import assert from "node:assert/strict";
import {execFileSync} from "node:child_process";
import crypto from "node:crypto";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import {fileURLToPath, pathToFileURL} from "node:url";
import {GrantLastingStorage, LaunchChromium} from "./browser.mjs";

export const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), "../..");
const pagePath = process.env.TAMZIL_PAGE ?? path.join(root, "build/web/Tamzil.html");
const tool = process.env.TAMZIL_BINARY ?? path.join(root, "build/release/Tamzil");
const generator = process.env.SAMPLE_ROM_BINARY ?? path.join(root, "build/release/make_sample_rom");
for (const [file, variable] of [[pagePath, "TAMZIL_PAGE"], [tool, "TAMZIL_BINARY"],
                                [generator, "SAMPLE_ROM_BINARY"]]) {
  if (!fs.existsSync(file)) {
    throw new Error(`There is no ${file}: run tools/web.sh --test, which builds it, or set ${variable}`);
  }
}
export const kExits = ["Hole/Warp", "Staircase1", "Staircase2", "Staircase3/Door1", "Staircase4/Door2"];

// The scratch directory, with sample.sfc (seed 21), copier.smc (the same ROM behind a 512-byte
// copier header) and other.sfc (seed 22); and the page of the running test.
export let work;
export let page;
let browser;
let context;
const sent = [];
const errors = [];

export function Sample(name) {
  return path.join(work, name);
}

// Makes the sample ROM `name` in the scratch directory with the generator's `args`
// ("--seed", "7", "--size", "8388608"), once; gives its path.
export function GeneratedRom(name, ...args) {
  if (!fs.existsSync(Sample(name))) execFileSync(generator, [Sample(name), ...args]);
  return Sample(name);
}

// Runs the command-line tool in `directory`; its status and what it printed.
export function RunTool(directory, ...args) {
  try {
    return {status: 0, output: execFileSync(tool, args, {cwd: directory, encoding: "utf8"})};
  } catch (error) {
    return {status: error.status, output: error.stdout};
  }
}

// A directory of its own with `rom` in it, exported by the command line.
export function CommandLineExport(name, rom) {
  const directory = fs.mkdtempSync(path.join(work, "cli-"));
  fs.writeFileSync(path.join(directory, name), rom);
  assert.equal(RunTool(directory, "-export", name).output, "Exporting room headers to RoomHeaders.txt\n");
  return directory;
}

// The RoomHeaders.txt that the command line exports from the ROM file at `file`.
export function ExportedText(file) {
  const cli = CommandLineExport(path.basename(file), fs.readFileSync(file));
  return fs.readFileSync(path.join(cli, "RoomHeaders.txt"), "utf8");
}

// The command line's rebuild of the sample `name` from `text` as its RoomHeaders.txt, in a
// directory of its own: its status and what it printed, and the directory.
export function CommandLineRebuildOf(name, text) {
  const cli = CommandLineExport(name, fs.readFileSync(Sample(name)));
  fs.writeFileSync(path.join(cli, "RoomHeaders.txt"), text);
  return {...RunTool(cli, name), directory: cli};
}

// What the command line prints when it rebuilds sample.sfc from `text` as its RoomHeaders.txt.
export function CommandLineRebuild(text) {
  return CommandLineRebuildOf("sample.sfc", text).output;
}

export function ReplaceRoomLine(text, room, line) {
  return text.replace(new RegExp(`^${room}:.*$`, "m"), line);
}

// The rooms of a RoomHeaders.txt without its heading, as TableAsText gives them.
export function Rooms(text) {
  return text.slice(text.indexOf("\n") + 1);
}

// One number of a RoomHeaders.txt, as a field shows it.
export function ExitOf(text, room, exit, plane) {
  const line = text.match(new RegExp(`^${room}:([^ /\r\n]*)`, "m"))[1];
  return line.split(",")[kExits.indexOf(exit)].split("-")[plane ? 1 : 0];
}

export function Sha256(file) {
  return crypto.createHash("sha256").update(fs.readFileSync(file)).digest("hex");
}

export function RomChooser() {
  return page.getByLabel("ROM file", {exact: true});
}

export function TextChooser() {
  return page.getByLabel("RoomHeaders.txt", {exact: true});
}

export function Button(name) {
  return page.getByRole("button", {name, exact: true});
}

export function Alert() {
  return page.getByRole("alert");
}

export function Status() {
  return page.getByRole("status");
}

// The status once it says that `name` is open: not while it is still read ("Reading name…").
export function StatusOf(name) {
  return Status().filter({hasText: name}).filter({hasNotText: "Reading "});
}

export function Dialog(name) {
  return page.getByRole("alertdialog", {name});
}

export async function OpenRom(file) {
  await RomChooser().setInputFiles(file);
  await StatusOf(path.basename(file)).waitFor();
}

// A field of the table by its name: its cell, or the editor while it is open in that cell (one
// element has the name at a time).
export function Field(room, exit, plane) {
  return page.getByLabel(`Room ${room} ${exit} ${plane ? "plane" : "value"}`, {exact: true});
}

// Waits until the page has drawn what typing changed beyond the table, which it draws when idle.
function DrawnWhenIdle(tab) {
  return tab.evaluate(() => new Promise((resolve) => requestIdleCallback(() => resolve(), {timeout: 1000})));
}

// Types `text` into a field as a user does: the editor opened in its cell (F2) unless it is open,
// its text replaced; then waits until the page has drawn what the key changed beyond the cell.
export async function Type(field, text) {
  if (!(await field.evaluate((element) => element.tagName === "INPUT"))) await field.press("F2");
  await field.fill(text);
  await DrawnWhenIdle(field.page());
}

// The text that a field shows: its cell's, or its editor's.
export function ValueOf(field) {
  return field.evaluate((element) => element.value ?? element.textContent);
}

// Types `text` into a field as a user does, replacing its text, and commits it with `key`.
export async function Commit(field, text, key = "Tab") {
  await Type(field, text);
  await field.press(key);
  await DrawnWhenIdle(field.page());
}

export async function DownloadOf(button) {
  const [download] = await Promise.all([page.waitForEvent("download"), Button(button).click()]);
  return {name: download.suggestedFilename(), bytes: fs.readFileSync(await download.path())};
}

// Drops files on the document as a user drops them from a file manager: each a path, or
// {name, bytes}.
export async function Drop(...files) {
  const payload = files.map((file) => typeof file === "string"
    ? {name: path.basename(file), data: fs.readFileSync(file).toString("base64")}
    : {name: file.name, data: Buffer.from(file.bytes).toString("base64")});
  await page.evaluate((files) => {
    const transfer = new DataTransfer();
    for (const {name, data} of files) {
      transfer.items.add(new File([Uint8Array.from(atob(data), (c) => c.charCodeAt(0))], name));
    }
    document.dispatchEvent(new DragEvent("drop", {dataTransfer: transfer, bubbles: true, cancelable: true}));
  }, payload);
}

// Waits until the field shows `value`.
export async function WaitForValue(field, value) {
  const name = await field.evaluate((element) => element.getAttribute("aria-label"));
  await field.page().waitForFunction(([name, value]) => {
    const element = document.querySelector(`[aria-label="${name}"]`);
    return (element.value ?? element.textContent) === value;
  }, [name, value]);
}

// Whether the focus is on `locator`'s element.
export function HasFocus(locator) {
  return locator.evaluate((element) => element === document.activeElement);
}

// The table as RoomHeaders.txt lines, read from the cells (or the editor) by their accessible names.
export function TableAsText() {
  return page.evaluate((exits) => {
    const lines = [];
    for (let room = 0; room < 320; ++room) {
      const pairs = exits.map((exit) => {
        const Shown = (name) => {
          const element = document.querySelector(`[aria-label="${name}"]`);
          return element.value ?? element.textContent;
        };
        const value = Shown(`Room ${room} ${exit} value`);
        const plane = Shown(`Room ${room} ${exit} plane`);
        return `${value}-${plane}`;
      });
      lines.push(`${room}:${pairs.join(",")}`);
    }
    return lines.join("\n") + "\n";
  }, kExits);
}

// Waits until the page has been idle once, or has waited for that longer than it waits to save
// the edits that it gathers (half a second, by the browser's clock): they are saved by then.
export function Idle() {
  return page.evaluate(() => new Promise((resolve) => requestIdleCallback(() => resolve(), {timeout: 1000})));
}

// Asks the page's store of saved edits for every record of the ROM whose SHA-256 is `hash`, or,
// without one, removes every record; gives the records.
function OnSavedEdits(hash) {
  return page.evaluate((hash) => new Promise((resolve, reject) => {
    const open = indexedDB.open("tamzil");
    open.onerror = () => reject(open.error);
    open.onsuccess = () => {
      const database = open.result;
      const store = database.transaction("rooms", hash ? "readonly" : "readwrite").objectStore("rooms");
      const request = hash ? store.getAll(IDBKeyRange.bound([hash], [hash, []])) : store.clear();
      request.onsuccess = () => {
        database.close();
        resolve(request.result ?? []);
      };
      request.onerror = () => reject(request.error);
    };
  }), hash);
}

// The edits that the page saved of the ROM at `file`, once it has been idle: its records, one
// for each room of each tab, {tab, room, exits, kept, at}, by tab and room.
export async function SavedRecords(file) {
  await Idle();
  return OnSavedEdits(Sha256(file));
}

// Removes every saved edit of the page's store.
export function ClearSavedEdits() {
  return OnSavedEdits("");
}

export async function Reload() {
  await page.reload();
  await page.locator("body[data-ready=true]").waitFor();
}

// A fresh browser context (a window whose storage lasts only as long as it, which Chromium does
// not let the page tell from any other) with the page open in it, over `options`. With `lasting`,
// the browser grants the page lasting storage, as it does a page that it keeps the storage of;
// without, the page is in a private window as far as it can know.
export async function NewContext(options, {lasting = true} = {}) {
  const made = await browser.newContext({viewport: {width: 1400, height: 900}, ...options});
  const tab = await made.newPage();
  tab.on("pageerror", (error) => errors.push(error.message));
  tab.on("console", (message) => message.type() === "error" && errors.push(message.text()));
  tab.on("request", (request) => {
    if (!/^(file|data|blob):/.test(request.url())) sent.push(request.url());
  });
  if (lasting) await GrantLastingStorage(browser, made, tab);
  await tab.goto(pathToFileURL(pagePath).href);
  await tab.locator("body[data-ready=true]").waitFor();
  return {context: made, page: tab};
}

// Registers the hooks of a test file: the samples and the browser for the file, a page for each
// test.
export function UsePage() {
  before(async () => {
    work = fs.mkdtempSync(path.join(os.tmpdir(), "tamzil-page-"));
    execFileSync(generator, [Sample("sample.sfc"), "--seed", "21"]);
    execFileSync(generator, [Sample("other.sfc"), "--seed", "22"]);
    fs.writeFileSync(Sample("copier.smc"),
                     Buffer.concat([Buffer.alloc(512, 0x5a), fs.readFileSync(Sample("sample.sfc"))]));
    browser = await LaunchChromium();
  });

  beforeEach(async () => {
    ({context, page} = await NewContext({acceptDownloads: true}));
  });

  afterEach(async () => {
    await context?.close();
  });

  after(async () => {
    await browser?.close();
    assert.deepEqual(sent, [], "the page sent requests");
    assert.deepEqual(errors, [], "the page reported errors");
    fs.rmSync(work, {recursive: true, force: true});
  });
}
