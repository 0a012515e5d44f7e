// End-to-end tests of the table's clipboard: lines of RoomHeaders.txt and blocks of cells pasted
// with Ctrl+V as one step of Undo, or refused whole with the reader's words; cells and rows copied
// with Ctrl+C; and what the page downloads after a paste, byte for byte the command line's.
import {test} from "node:test";
import assert from "node:assert/strict";
import fs from "node:fs";
import path from "node:path";
import {
  Alert, Button, CommandLineRebuildOf, DownloadOf, ExportedText, Field, OpenRom, ReplaceRoomLine, Rooms, Sample,
  TableAsText, UsePage, WaitForValue, page,
} from "./helpers.mjs";

UsePage();

// The test reads and writes the clipboard as another program does.
const Clipboard = () => page.context().grantPermissions(["clipboard-read", "clipboard-write"]);

async function OnClipboard(text) {
  await Clipboard();
  await page.evaluate((text) => navigator.clipboard.writeText(text), text);
}

async function FromClipboard() {
  await Clipboard();
  return page.evaluate(() => navigator.clipboard.readText());
}

// Pastes `text` with Ctrl+V on `field`'s cell, as a user does.
async function PasteOn(field, text) {
  await OnClipboard(text);
  await field.focus();
  await page.keyboard.press("Control+V");
}

function Announcement() {
  return page.locator("#announcement");
}

test("two lines of RoomHeaders.txt pasted on any cell set those rooms, and one Undo takes them back", async () => {
  await OpenRom(Sample("sample.sfc"));
  const rom = await TableAsText();
  const lines = "//RoomNr:Hole/Warp-Plane,Staircase1-Plane,Staircase2-Plane,Staircase3/Door1-Plane,Staircase4/Door2-Plane\r\n" +
                "13:1-2,3-0,0-0,0-0,255-3\r\n\r\n12:16-3,32-2,48-1,64-0,80-2\r\n";
  await PasteOn(Field(200, "Staircase2", true), lines);
  await WaitForValue(Field(13, "Staircase4/Door2", false), "255");
  await page.getByText("Pasted the exits of rooms 12 and 13.").waitFor();
  let expected = ReplaceRoomLine(rom, 12, "12:16-3,32-2,48-1,64-0,80-2");
  expected = ReplaceRoomLine(expected, 13, "13:1-2,3-0,0-0,0-0,255-3");
  assert.equal(await TableAsText(), expected);
  assert.equal(await Alert().textContent(), "");
  // The rest of the page follows: the count of edited rooms and their list.
  await page.locator("#edited-count").filter({hasText: "2 rooms edited"}).waitFor();

  await Button("Undo").click();
  await WaitForValue(Field(13, "Staircase4/Door2", false), ExpectedOf(rom, 13));
  assert.equal(await TableAsText(), rom);
  assert.equal(await Button("Undo").isDisabled(), true, "the paste was one step");
});

// The Staircase4/Door2 value of `room` in the rooms' lines `rooms`.
function ExpectedOf(rooms, room) {
  return rooms.split("\n")[room].split(",")[4].split("-")[0];
}

test("a paste with a line that the reader refuses changes nothing and says the line and why", async () => {
  await OpenRom(Sample("sample.sfc"));
  const rom = await TableAsText();
  await PasteOn(Field(3, "Hole/Warp", false), "12:16-3,32-2,48-1,64-0,80-2\n13:0-0,300-0,0-0,0-0,0-0\n");
  await Alert().filter({hasText: "Not pasted"}).waitFor();
  assert.equal(await Alert().textContent(), "Not pasted: line 2: Staircase1 value 300 is out of range 0-255");
  assert.equal(await TableAsText(), rom);
  assert.equal(await Button("Undo").isDisabled(), true);
});

test("after a paste the downloads are what the command line writes from the same text", async () => {
  const rom = fs.readFileSync(Sample("sample.sfc"));
  await OpenRom(Sample("sample.sfc"));
  const pasted = "5:200-1,0-0,7-3,9-2,1-0\n261:0-0,0-0,0-0,0-0,32-1\n";
  await PasteOn(Field(0, "Hole/Warp", false), pasted);
  await WaitForValue(Field(261, "Staircase4/Door2", false), "32");

  let text = ExportedText(Sample("sample.sfc"));
  for (const line of pasted.trim().split("\n")) text = ReplaceRoomLine(text, line.split(":")[0], line);
  const cli = CommandLineRebuildOf("sample.sfc", text);
  assert.equal(cli.status, 0);
  const downloadedText = await DownloadOf("Download RoomHeaders.txt");
  assert.equal(downloadedText.bytes.toString("latin1"), text);
  const downloadedRom = await DownloadOf("Download new ROM");
  assert.equal(downloadedRom.name, "_sample.sfc");
  assert.ok(downloadedRom.bytes.equals(fs.readFileSync(path.join(cli.directory, "_sample.sfc"))),
            "the new ROM differs from the command line's");
  assert.ok(fs.readFileSync(Sample("sample.sfc")).equals(rom), "the source was changed");
  assert.equal(Rooms(text).split("\n")[5], "5:200-1,0-0,7-3,9-2,1-0");
});

test("a cell copied with Ctrl+C pastes into another with Ctrl+V, as one step", async () => {
  await OpenRom(Sample("sample.sfc"));
  await Field(7, "Staircase1", false).focus();
  await page.keyboard.press("Control+C");
  const copied = await FromClipboard();
  const rooms = await TableAsText();
  assert.equal(copied, ExpectedOfExit(rooms, 7, 1));
  const target = [8, 9, 10, 11].find((room) => ExpectedOfExit(rooms, room, 0) !== copied);
  await Field(target, "Hole/Warp", false).focus();
  await page.keyboard.press("Control+V");
  await WaitForValue(Field(target, "Hole/Warp", false), copied);
  await page.getByText(`Pasted ${copied} into room ${target} Hole/Warp value.`).waitFor();
});

// The value of exit `exit` of `room` in the rooms' lines `rooms`.
function ExpectedOfExit(rooms, room, exit) {
  return rooms.split("\n")[room].split(":")[1].split(",")[exit].split("-")[0];
}

// The fields whose grid cells are marked as selected, by their names.
function SelectedFields() {
  return page.locator("#rooms-table").getByRole("gridcell", {selected: true}).evaluateAll((cells) => cells.map((cell) => cell.querySelector("[aria-label]").getAttribute("aria-label")));
}

test("a block selected with Shift and the arrows is said, copies as a spreadsheet's, and pastes as one step", async () => {
  await OpenRom(Sample("sample.sfc"));
  const rom = await TableAsText();
  const lines = rom.split("\n");
  const Numbers = (room) => lines[room].split(":")[1].split(/[,-]/);
  await Field(12, "Hole/Warp", false).click();
  for (const key of ["Shift+ArrowRight", "Shift+ArrowRight", "Shift+ArrowDown"]) await page.keyboard.press(key);
  await page.getByText("2 rows by 3 columns selected.").waitFor();
  assert.deepEqual(await SelectedFields(), [
    "Room 12 Hole/Warp value", "Room 12 Hole/Warp plane", "Room 12 Staircase1 value",
    "Room 13 Hole/Warp value", "Room 13 Hole/Warp plane", "Room 13 Staircase1 value"]);
  await page.keyboard.press("Control+C");
  const copied = await FromClipboard();
  assert.equal(copied, [12, 13].map((room) => Numbers(room).slice(0, 3).join("\t")).join("\n"));
  await page.keyboard.press("Escape");
  assert.deepEqual(await SelectedFields(), []);

  // Pasted where the block fits, it fills from the selected field; past the edge, nothing.
  await Field(319, "Staircase4/Door2", false).click();
  await page.keyboard.press("Control+V");
  await Alert().filter({hasText: "runs past the table's last"}).waitFor();
  assert.equal(await TableAsText(), rom);
  await Field(40, "Staircase2", false).click();
  await page.keyboard.press("Control+V");
  await page.getByText("Pasted 2 rows by 3 columns from room 40 Staircase2 value.").waitFor();
  assert.equal(await Alert().textContent(), "");
  let expected = rom;
  for (const [from, to] of [[12, 40], [13, 41]]) {
    const numbers = Numbers(to);
    numbers.splice(4, 3, ...Numbers(from).slice(0, 3));
    const pairs = [0, 2, 4, 6, 8].map((at) => `${numbers[at]}-${numbers[at + 1]}`);
    expected = ReplaceRoomLine(expected, to, `${to}:${pairs.join(",")}`);
  }
  assert.equal(await TableAsText(), expected);
  await Button("Undo").click();
  await page.getByText(/^Undid /).waitFor();
  assert.equal(await TableAsText(), rom, "one Undo takes back the block");

  // Shift+click selects a block too.
  await Field(5, "Staircase1", true).click();
  await Field(7, "Staircase1", false).click({modifiers: ["Shift"]});
  await page.getByText("3 rows by 2 columns selected.").waitFor();
});

test("rows selected by their rooms' numbers copy as the export's lines, which paste back", async () => {
  await OpenRom(Sample("sample.sfc"));
  const rom = await TableAsText();
  const RoomNumber = (room) => page.locator(`#room-${room} th`);
  await RoomNumber(12).click();
  await RoomNumber(14).click({modifiers: ["Shift"]});
  await page.getByText("3 rows selected, rooms 12 to 14.").waitFor();
  assert.equal((await SelectedFields()).length, 30);
  await page.keyboard.press("Control+C");
  const copied = await FromClipboard();
  const exported = ExportedText(Sample("sample.sfc")).split("\n");
  assert.equal(copied, exported.slice(13, 16).join("\n") + "\n");

  // Pasted back once the rooms are edited, the lines set them as they were.
  await PasteOn(Field(0, "Hole/Warp", false), "12:0-0,0-0,0-0,0-0,0-0\n14:1-1,1-1,1-1,1-1,1-1\n");
  await page.getByText("Pasted the exits of rooms 12 and 14.").waitFor();
  await PasteOn(Field(0, "Hole/Warp", false), copied);
  await page.getByText("Pasted the exits of rooms 12, 13 and 14.").waitFor();
  assert.equal(await TableAsText(), rom);
});
