// End-to-end tests of build/web/Tamzil.html, opened from disk in headless Chromium: what the page
// shows and downloads must be what the command line prints and writes, byte for byte; a file that
// the page refuses changes nothing; files come in by the choosers or dropped, of any size.
import {test} from "node:test";
import assert from "node:assert/strict";
import fs from "node:fs";
import path from "node:path";
import {
  Alert, Button, CommandLineExport, Dialog, DownloadOf, Drop, ExitOf, ExportedText, Field, kExits, OpenRom, ReplaceRoomLine,
  RomChooser, Rooms, RunTool, Sample, Status, StatusOf, TableAsText, TextChooser, Type, UsePage, ValueOf,
  WaitForValue, page, root, work,
} from "./helpers.mjs";

const screenshot = process.env.TAMZIL_SCREENSHOT ?? path.join(root, "build/web/Tamzil.png");

UsePage();

test("shows every exit of the ROM as the command line exports it", async () => {
  await OpenRom(Sample("sample.sfc"));
  assert.equal(await TableAsText(), Rooms(ExportedText(Sample("sample.sfc"))));
  assert.equal(await Alert().textContent(), "");
  await page.screenshot({path: screenshot});
});

test("downloads the edited exits and the new ROM byte for byte as the command line writes them",
     async () => {
  const rom = fs.readFileSync(Sample("copier.smc"));
  const cli = CommandLineExport("copier.smc", rom);
  await OpenRom(Sample("copier.smc"));
  await Type(Field(5, "Hole/Warp", false), "200");
  await Type(Field(5, "Staircase1", true), "2");
  await Type(Field(261, "Staircase4/Door2", false), " 007");
  await Type(Field(261, "Staircase4/Door2", true), "3");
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
});

test("a field out of range is named and blocks every download until it is mended", async () => {
  await OpenRom(Sample("sample.sfc"));
  const field = Field(7, "Staircase2", false);
  await Type(field, "300");
  assert.equal(await field.getAttribute("aria-invalid"), "true");
  assert.equal(await Alert().textContent(), "Room 7: Staircase2 value 300 is out of range 0-255");
  for (const name of ["Download RoomHeaders.txt", "Download new ROM", "Download patch (BPS)"]) {
    assert.ok(await Button(name).isDisabled(), name);
  }
  await Type(Field(7, "Hole/Warp", true), "x");
  await Type(field, "30");
  assert.equal(await Alert().textContent(), "Room 7: expected Hole/Warp plane, found 'x'");
  assert.ok(await Button("Download new ROM").isDisabled());
  await Type(Field(7, "Hole/Warp", true), "1");
  assert.equal(await Alert().textContent(), "");
  for (const name of ["Download RoomHeaders.txt", "Download new ROM", "Download patch (BPS)"]) {
    assert.ok(await Button(name).isEnabled(), name);
  }
  // The buttons are drawn when the page is idle after a key: a click before that, in the same
  // moment as the key that made a field invalid, downloads nothing.
  await Field(7, "Staircase2", false).press("F2");
  const downloaded = page.waitForEvent("download", {timeout: 1500}).then(() => true, () => false);
  await page.evaluate(() => {
    const editor = document.activeElement;
    editor.value = "301";
    editor.dispatchEvent(new Event("input", {bubbles: true}));
    for (const id of ["download-text", "download-rom", "download-patch"]) document.getElementById(id).click();
  });
  assert.equal(await downloaded, false, "a download was made while a field was invalid");
  assert.ok(await Button("Download new ROM").isDisabled());
});

test("a refused RoomHeaders.txt and a wrong ROM show the command line's messages", async () => {
  const cli = CommandLineExport("sample.sfc", fs.readFileSync(Sample("sample.sfc")));
  await OpenRom(Sample("sample.sfc"));
  const exported = fs.readFileSync(path.join(cli, "RoomHeaders.txt"), "utf8");
  const before = await TableAsText();
  const refused = path.join(cli, "refused.txt");
  fs.writeFileSync(refused, ReplaceRoomLine(exported, 7, "7:256-0,0-0,0-0,0-0,0-0"));
  await TextChooser().setInputFiles(refused);
  await Alert().filter({hasText: "refused.txt:"}).waitFor();
  fs.copyFileSync(refused, path.join(cli, "RoomHeaders.txt"));
  // The command line's message, with the line reference naming the file that was loaded.
  const message = RunTool(cli, "sample.sfc").output;
  assert.match(message, /^RoomHeaders\.txt:\d+: /m);
  assert.equal(await Alert().textContent() + "\n",
               `refused.txt was not opened:\n${message.replace(/^RoomHeaders\.txt:(\d+): /m, "refused.txt:$1: ")}`);
  assert.equal(await TableAsText(), before, "a refused file changed the table");

  // An accepted file is taken whole.
  const accepted = path.join(cli, "accepted.txt");
  fs.writeFileSync(accepted, ReplaceRoomLine(exported, 9, "9:1-1,2-2,3-3,4-0,5-1 // edited"));
  await TextChooser().setInputFiles(accepted);
  await Alert().filter({hasNotText: "refused.txt:"}).waitFor();
  assert.equal(await ValueOf(Field(9, "Staircase3/Door1", false)), "4");
  const edited = await TableAsText();

  // A wrong ROM leaves the open one as it was.
  const wrong = path.join(work, "wrong.sfc");
  fs.writeFileSync(wrong, Buffer.alloc(0x30000));
  await RomChooser().setInputFiles(wrong);
  await Alert().filter({hasText: "wrong ROM"}).waitFor();
  const wrongDirectory = fs.mkdtempSync(path.join(work, "wrong-"));
  fs.copyFileSync(wrong, path.join(wrongDirectory, "wrong.sfc"));
  assert.equal(await Alert().textContent() + "\n",
               `wrong.sfc was not opened:\n${RunTool(wrongDirectory, "-export", "wrong.sfc").output}`);
  assert.match(await Status().textContent(), /^sample\.sfc: /);
  assert.equal(await TableAsText(), edited);
  assert.match(await Field(9, "Staircase3/Door1", false).getAttribute("class"), /edited/);
  for (const name of ["Download RoomHeaders.txt", "Download new ROM", "Download patch (BPS)"]) {
    assert.ok(await Button(name).isEnabled(), name);
  }
});

test("a refused ROM, chosen or dropped, of any size, keeps the open ROM, its edits and the downloads",
     async () => {
  const wrong = Sample("wrong.sfc");
  fs.writeFileSync(wrong, Buffer.alloc(0x30000));
  const wrongDirectory = fs.mkdtempSync(path.join(work, "wrong-"));
  fs.copyFileSync(wrong, path.join(wrongDirectory, "wrong.sfc"));
  const wrongMessage = RunTool(wrongDirectory, "-export", "wrong.sfc").output.trimEnd();
  // A valid ROM in a sparse file of 1.5 GiB: refused on its size, before the page reads it.
  const huge = Sample("huge.sfc");
  fs.copyFileSync(Sample("sample.sfc"), huge);
  fs.truncateSync(huge, 1.5 * 1024 ** 3);
  const cases = [
    {how: "chosen", give: () => RomChooser().setInputFiles(wrong), name: "wrong.sfc", message: wrongMessage},
    {how: "dropped", give: () => Drop(wrong), name: "wrong.sfc", message: wrongMessage},
    {how: "chosen", give: () => RomChooser().setInputFiles(huge), name: "huge.sfc",
     message: /^The file has 1610612736 bytes, more than the page can hold .*: rebuild it with the command-line tool, Tamzil$/},
  ];

  await OpenRom(Sample("sample.sfc"));
  const status = await Status().textContent();
  for (const [index, {how, give, name, message}] of cases.entries()) {
    // An edit of its own before each, kept nowhere, which also clears the last message.
    await Type(Field(5 + index, "Hole/Warp", false), "200");
    const table = await TableAsText();
    await give();
    const alert = Alert().filter({hasText: `${name} was not opened:\n`});
    await alert.waitFor();
    const [first, ...why] = (await alert.textContent()).split("\n");
    assert.equal(first, `${name} was not opened:`, `${name} ${how}`);
    if (typeof message === "string") assert.equal(why.join("\n"), message, `${name} ${how}`);
    else assert.match(why.join("\n"), message, `${name} ${how}`);
    assert.equal(await Status().textContent(), status, `${name} ${how}`);
    assert.equal(await TableAsText(), table, `${name} ${how}`);
    assert.equal(await page.locator("dialog[open]").count(), 0, `${name} ${how} asked to discard edits`);
    for (const button of ["Download RoomHeaders.txt", "Download new ROM"]) {
      assert.ok(await Button(button).isEnabled(), `${button} after ${name} ${how}`);
    }
  }
  // The core still holds the ROM and its edits.
  const text = await DownloadOf("Download RoomHeaders.txt");
  assert.equal(Rooms(text.bytes.toString("latin1")), await TableAsText());
  assert.equal((await DownloadOf("Download new ROM")).name, "_sample.sfc");
  fs.rmSync(huge);
});

test("dropped files: a .txt is loaded as RoomHeaders.txt while a ROM is open, after the ROM dropped with it",
     async () => {
  const lonely = {name: "Lonely.TXT", bytes: ExportedText(Sample("sample.sfc"))};
  await Drop(lonely);
  await Alert().filter({hasText: "Lonely.TXT was not opened:\n"}).waitFor();
  assert.equal(await page.locator("body.no-rom").count(), 1, "a text opened without a ROM");
  assert.match(await Status().textContent(), /^Open a ROM/);

  // Dropped together, the text before the ROM: the ROM is opened, then the text loaded.
  const withRom = {name: "edits.txt",
                   bytes: ReplaceRoomLine(ExportedText(Sample("other.sfc")), 9, "9:1-1,2-2,3-3,4-0,5-1")};
  await Drop(withRom, Sample("other.sfc"));
  await StatusOf("other.sfc").waitFor();
  await WaitForValue(Field(9, "Staircase2", false), "3");
  assert.equal(await TableAsText(), Rooms(withRom.bytes));
  assert.equal(await Alert().textContent(), "");

  const upper = {name: "ROOMHEADERS.TXT",
                 bytes: ReplaceRoomLine(ExportedText(Sample("other.sfc")), 12, "12:7-0,7-1,7-2,7-3,7-0")};
  await Drop(upper);
  await WaitForValue(Field(12, "Staircase2", false), "7");
  assert.equal(await TableAsText(), Rooms(upper.bytes));
  assert.match(await Status().textContent(), /^other\.sfc: /);
  assert.equal(await Dialog("Discard your edits?").count(), 0);

  // A text dropped with a ROM that is not opened, refused or kept out, is not loaded either.
  const before = await TableAsText();
  const wrong = {name: "wrong.sfc", bytes: Buffer.alloc(0x30000)};
  await Drop(wrong, upper);
  await Alert().filter({hasText: "ROOMHEADERS.TXT was not opened:\nThe ROM dropped with it was not opened"}).waitFor();
  assert.equal(await TableAsText(), before);
  await Type(Field(3, "Hole/Warp", false), "1");
  await Field(3, "Hole/Warp", false).press("Tab");
  await Drop(Sample("sample.sfc"), withRom);
  await Dialog("Discard your edits?").getByRole("button", {name: "Keep editing", exact: true}).click();
  await Alert().filter({hasText: "edits.txt was not opened:"}).waitFor();
  assert.equal(await Dialog("Discard your edits?").count(), 0, "a second question for the text");
  assert.match(await Status().textContent(), /^other\.sfc: /);
  assert.equal(await ValueOf(Field(3, "Hole/Warp", false)), "1");
});

test("of two ROMs chosen in quick succession the last one chosen is open", async () => {
  // A valid ROM of 64 MiB: the sample padded with 0xFF.
  const large = Sample("large.sfc");
  const sample = fs.readFileSync(Sample("sample.sfc"));
  fs.writeFileSync(large, Buffer.concat([sample, Buffer.alloc(64 * 1024 * 1024 - sample.length, 0xff)]));
  await RomChooser().setInputFiles(large);
  await RomChooser().setInputFiles(Sample("other.sfc"));
  await StatusOf("other.sfc").waitFor();
  // The work that the page does on the first file, done once more, so that a late end of it would
  // have shown by now.
  await page.evaluate(async (size) => {
    await crypto.subtle.digest("SHA-256", await new Blob([new Uint8Array(size)]).arrayBuffer());
  }, 64 * 1024 * 1024);
  assert.match(await Status().textContent(), /^other\.sfc: /);
  assert.equal(await TableAsText(), Rooms(ExportedText(Sample("other.sfc"))));
  assert.equal(await Alert().textContent(), "");
  fs.rmSync(large);
});

// The rows beyond the first screen are drawn from a ROM just opened when the page is idle: until
// then they show nothing, never the numbers of the ROM open before beside the new one's name.
test("a second ROM opened: no frame shows the first ROM's numbers with its name, and F2 opens its own", async () => {
  await OpenRom(Sample("sample.sfc"));
  const other = ExportedText(Sample("other.sfc"));
  const expected = {};
  for (let room = 0; room < 320; ++room) {
    for (const exit of kExits) {
      for (const plane of [false, true]) expected[`Room ${room} ${exit} ${plane ? "plane" : "value"}`] = ExitOf(other, room, exit, plane);
    }
  }
  await page.evaluate((expected) => {
    const seen = window.seen = {frames: 0, wrong: new Set(), opened: null};
    const Check = () => {
      if (document.getElementById("rom-name").textContent === "other.sfc") {
        ++seen.frames;
        for (const cell of document.querySelectorAll("#rooms-table .cell[aria-label]")) {
          const name = cell.getAttribute("aria-label");
          const seeable = cell.checkVisibility({visibilityProperty: true, opacityProperty: true});
          if (cell.textContent !== expected[name] && seeable) seen.wrong.add(name);
        }
        // In the first frame, F2 on a row far beyond the first screen.
        if (seen.opened === null) {
          const cell = document.querySelector('[aria-label="Room 300 Hole/Warp value"]');
          cell.focus();
          cell.dispatchEvent(new KeyboardEvent("keydown", {key: "F2", bubbles: true, cancelable: true}));
          const editor = document.activeElement;
          seen.opened = editor.tagName === "INPUT" ? editor.value : "no editor";
          editor.dispatchEvent(new KeyboardEvent("keydown", {key: "Escape", bubbles: true, cancelable: true}));
        }
      }
      if (seen.frames < 40) requestAnimationFrame(Check);
    };
    requestAnimationFrame(Check);
  }, expected);
  await RomChooser().setInputFiles(Sample("other.sfc"));
  await StatusOf("other.sfc").waitFor();
  await page.waitForFunction(() => window.seen.frames >= 40);
  const seen = await page.evaluate(() => ({...window.seen, wrong: [...window.seen.wrong].slice(0, 5)}));
  assert.deepEqual(seen.wrong, []);
  assert.equal(seen.opened, expected["Room 300 Hole/Warp value"]);
  assert.equal(await TableAsText(), Rooms(other));
});

test("the picture shows where a room's exits lead and which rooms lead to it", async () => {
  await OpenRom(Sample("sample.sfc"));
  // From room 261 (0x105) a value of 32 leads to room 288 (0x120).
  await Type(Field(261, "Staircase1", false), "32");
  // With links in it the picture is a group of them, each named for where it leads and how.
  const picture = page.getByRole("group", {name: "Where the exits of room 261 lead"});
  await picture.waitFor();
  assert.match(await picture.textContent(), /Staircase1 32-/);
  await picture.getByRole("link", {name: "Staircase1 of room 261 leads to room 288", exact: true}).click();
  const far = page.getByRole("group", {name: "Where the exits of room 288 lead"});
  await far.waitFor();
  assert.equal(await far.getByRole("link", {name: "Room 261 leads here by Staircase1", exact: true}).count(), 1,
               "room 288 does not name room 261 among the rooms that lead to it");
  assert.match(await page.locator("tr.selected th").textContent(), /^288$/);
});
