// End-to-end tests of build/web/Tamzil.html, opened from disk in headless Chromium: what the page
// shows and downloads must be what the command line prints and writes, byte for byte.
import {after, before, test} from "node:test";
import assert from "node:assert/strict";
import {execFileSync} from "node:child_process";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import {fileURLToPath, pathToFileURL} from "node:url";
import {LaunchChromium} from "./browser.mjs";

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), "../..");
const pagePath = process.env.TAMZIL_PAGE ?? path.join(root, "build/web/Tamzil.html");
const tool = process.env.TAMZIL_BINARY ?? path.join(root, "build/test/Tamzil");
const generator = process.env.SAMPLE_ROM_BINARY ?? path.join(root, "build/test/make_sample_rom");
const screenshot = process.env.TAMZIL_SCREENSHOT ?? path.join(root, "build/web/Tamzil.png");
const kExits = ["Hole/Warp", "Staircase1", "Staircase2", "Staircase3/Door1", "Staircase4/Door2"];

let work;
let browser;
let page;
// Every request the page makes that could leave the machine, and every error it reports.
const sent = [];
const errors = [];

// Runs the command-line tool in `directory`; its status and what it printed.
function RunTool(directory, ...args) {
  try {
    return {status: 0, output: execFileSync(tool, args, {cwd: directory, encoding: "utf8"})};
  } catch (error) {
    return {status: error.status, output: error.stdout};
  }
}

// A directory of its own with `rom` in it, exported by the command line.
function CommandLineExport(name, rom) {
  const directory = fs.mkdtempSync(path.join(work, "cli-"));
  fs.writeFileSync(path.join(directory, name), rom);
  assert.equal(RunTool(directory, "-export", name).output, "Exporting room headers to RoomHeaders.txt\n");
  return directory;
}

function ReplaceRoomLine(text, room, line) {
  return text.replace(new RegExp(`^${room}:.*$`, "m"), line);
}

async function OpenRom(file) {
  await page.getByLabel("ROM file", {exact: true}).setInputFiles(file);
  await page.getByRole("status").filter({hasText: path.basename(file)}).waitFor();
}

function Field(room, exit, plane) {
  return page.getByLabel(`Room ${room} ${exit} ${plane ? "plane" : "value"}`, {exact: true});
}

async function DownloadOf(button) {
  const [download] = await Promise.all([
    page.waitForEvent("download"),
    page.getByRole("button", {name: button, exact: true}).click(),
  ]);
  return {name: download.suggestedFilename(), bytes: fs.readFileSync(await download.path())};
}

// The table as RoomHeaders.txt lines, read from the fields by their accessible names.
function TableAsText() {
  return page.evaluate((exits) => {
    const lines = [];
    for (let room = 0; room < 320; ++room) {
      const pairs = exits.map((exit) => {
        const value = document.querySelector(`[aria-label="Room ${room} ${exit} value"]`).value;
        const plane = document.querySelector(`[aria-label="Room ${room} ${exit} plane"]`).value;
        return `${value}-${plane}`;
      });
      lines.push(`${room}:${pairs.join(",")}`);
    }
    return lines.join("\n") + "\n";
  }, kExits);
}

before(async () => {
  work = fs.mkdtempSync(path.join(os.tmpdir(), "tamzil-page-"));
  execFileSync(generator, [path.join(work, "sample.sfc"), "--seed", "21"]);
  // The same ROM behind a 512-byte copier header.
  fs.writeFileSync(path.join(work, "copier.smc"),
                   Buffer.concat([Buffer.alloc(512, 0x5a), fs.readFileSync(path.join(work, "sample.sfc"))]));
  browser = await LaunchChromium();
  page = await browser.newPage({acceptDownloads: true, viewport: {width: 1400, height: 900}});
  page.on("pageerror", (error) => errors.push(error.message));
  page.on("console", (message) => message.type() === "error" && errors.push(message.text()));
  page.on("request", (request) => {
    if (!/^(file|data|blob):/.test(request.url())) sent.push(request.url());
  });
  await page.goto(pathToFileURL(pagePath).href);
  await page.locator("body[data-ready=true]").waitFor();
  assert.deepEqual(errors, []);
});

after(async () => {
  await browser?.close();
  assert.deepEqual(sent, [], "the page sent requests");
  assert.deepEqual(errors, [], "the page reported errors");
  fs.rmSync(work, {recursive: true, force: true});
});

test("shows every exit of the ROM as the command line exports it", async () => {
  const cli = CommandLineExport("sample.sfc", fs.readFileSync(path.join(work, "sample.sfc")));
  await OpenRom(path.join(work, "sample.sfc"));
  const exported = fs.readFileSync(path.join(cli, "RoomHeaders.txt"), "utf8");
  assert.equal(await TableAsText(), exported.slice(exported.indexOf("\n") + 1));
  assert.equal(await page.getByRole("alert").textContent(), "");
  await page.screenshot({path: screenshot});
});

test("downloads the edited exits and the new ROM byte for byte as the command line writes them",
     async () => {
  const rom = fs.readFileSync(path.join(work, "copier.smc"));
  const cli = CommandLineExport("copier.smc", rom);
  await OpenRom(path.join(work, "copier.smc"));
  await Field(5, "Hole/Warp", false).fill("200");
  await Field(5, "Staircase1", true).fill("2");
  await Field(261, "Staircase4/Door2", false).fill(" 007");
  await Field(261, "Staircase4/Door2", true).fill("3");
  assert.match(await Field(5, "Hole/Warp", false).getAttribute("class"), /edited/);

  // The same edits, made by hand in the command line's file.
  let text = fs.readFileSync(path.join(cli, "RoomHeaders.txt"), "utf8");
  const exits = (await TableAsText()).split("\n");
  for (const room of [5, 261]) text = ReplaceRoomLine(text, room, exits[room]);
  fs.writeFileSync(path.join(cli, "RoomHeaders.txt"), text);
  assert.equal(RunTool(cli, "copier.smc").status, 0);

  const downloadedText = await DownloadOf("Download RoomHeaders.txt");
  assert.equal(downloadedText.name, "RoomHeaders.txt");
  assert.equal(downloadedText.bytes.toString("latin1"), text);
  const downloadedRom = await DownloadOf("Download new ROM");
  assert.equal(downloadedRom.name, "_copier.smc");
  assert.ok(downloadedRom.bytes.equals(fs.readFileSync(path.join(cli, "_copier.smc"))),
            "the new ROM differs from the command line's");
  assert.ok(fs.readFileSync(path.join(cli, "copier.smc")).equals(rom), "the source was changed");

  // Only the two edited rooms are left when the switch shows the changed ones.
  await page.getByLabel("Show only the rooms that changed").check();
  assert.deepEqual(await page.locator("tbody tr:visible th").allTextContents(), ["5", "261"]);
  await page.getByLabel("Show only the rooms that changed").uncheck();
});

test("a field out of range is named and blocks both downloads until it is mended", async () => {
  await OpenRom(path.join(work, "sample.sfc"));
  const field = Field(7, "Staircase2", false);
  await field.fill("300");
  assert.equal(await field.getAttribute("aria-invalid"), "true");
  assert.equal(await page.getByRole("alert").textContent(),
               "Room 7: Staircase2 value 300 is out of range 0-255");
  for (const name of ["Download RoomHeaders.txt", "Download new ROM"]) {
    assert.ok(await page.getByRole("button", {name, exact: true}).isDisabled(), name);
  }
  await Field(7, "Hole/Warp", true).fill("x");
  await field.fill("30");
  assert.equal(await page.getByRole("alert").textContent(), "Room 7: expected Hole/Warp plane, found 'x'");
  assert.ok(await page.getByRole("button", {name: "Download new ROM", exact: true}).isDisabled());
  await Field(7, "Hole/Warp", true).fill("1");
  assert.equal(await page.getByRole("alert").textContent(), "");
  for (const name of ["Download RoomHeaders.txt", "Download new ROM"]) {
    assert.ok(await page.getByRole("button", {name, exact: true}).isEnabled(), name);
  }
});

test("a refused RoomHeaders.txt and a wrong ROM show the command line's messages", async () => {
  const cli = CommandLineExport("sample.sfc", fs.readFileSync(path.join(work, "sample.sfc")));
  await OpenRom(path.join(work, "sample.sfc"));
  const exported = fs.readFileSync(path.join(cli, "RoomHeaders.txt"), "utf8");
  const before = await TableAsText();
  const refused = path.join(cli, "refused.txt");
  fs.writeFileSync(refused, ReplaceRoomLine(exported, 7, "7:256-0,0-0,0-0,0-0,0-0"));
  await page.getByLabel("RoomHeaders.txt", {exact: true}).setInputFiles(refused);
  await page.getByRole("alert").filter({hasText: "RoomHeaders.txt:"}).waitFor();
  fs.copyFileSync(refused, path.join(cli, "RoomHeaders.txt"));
  assert.equal((await page.getByRole("alert").textContent()) + "\n", RunTool(cli, "sample.sfc").output);
  assert.equal(await TableAsText(), before, "a refused file changed the table");

  // An accepted file is taken whole.
  const accepted = path.join(cli, "accepted.txt");
  fs.writeFileSync(accepted, ReplaceRoomLine(exported, 9, "9:1-1,2-2,3-3,4-0,5-1 // edited"));
  await page.getByLabel("RoomHeaders.txt", {exact: true}).setInputFiles(accepted);
  await page.getByRole("alert").filter({hasNotText: "RoomHeaders.txt:"}).waitFor();
  assert.equal(await Field(9, "Staircase3/Door1", false).inputValue(), "4");

  const wrong = path.join(work, "wrong.sfc");
  fs.writeFileSync(wrong, Buffer.alloc(0x30000));
  await page.getByLabel("ROM file", {exact: true}).setInputFiles(wrong);
  await page.getByRole("alert").filter({hasText: "wrong ROM"}).waitFor();
  const wrongDirectory = fs.mkdtempSync(path.join(work, "wrong-"));
  fs.copyFileSync(wrong, path.join(wrongDirectory, "wrong.sfc"));
  assert.equal((await page.getByRole("alert").textContent()) + "\n",
               RunTool(wrongDirectory, "-export", "wrong.sfc").output);
  assert.ok(await page.getByRole("button", {name: "Download new ROM", exact: true}).isDisabled());
});

test("the picture shows where a room's exits lead and which rooms lead to it", async () => {
  await OpenRom(path.join(work, "sample.sfc"));
  // From room 261 (0x105) a value of 32 leads to room 288 (0x120).
  await Field(261, "Staircase1", false).fill("32");
  const picture = page.getByRole("img", {name: "Where the exits of room 261 lead"});
  await picture.waitFor();
  assert.match(await picture.textContent(), /Staircase1 32-/);
  await picture.getByRole("link", {name: "Room 288", exact: true}).first().click();
  const far = page.getByRole("img", {name: "Where the exits of room 288 lead"});
  await far.waitFor();
  assert.ok(await far.getByRole("link", {name: "Room 261", exact: true}).count() >= 1,
            "room 288 does not name room 261 among the rooms that lead to it");
  assert.match(await page.locator("tr.selected th").textContent(), /^288$/);
});
