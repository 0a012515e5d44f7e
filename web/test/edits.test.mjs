// End-to-end tests of how build/web/Tamzil.html keeps the user's edits: it asks before it drops
// edits that are kept nowhere, saves every edit in the browser's storage, steps through them with
// Undo and Redo, lists the edited rooms, and never shows invalid text as a value.
import {test} from "node:test";
import assert from "node:assert/strict";
import fs from "node:fs";
import path from "node:path";
import {pathToFileURL} from "node:url";
import {
  Alert, Button, CommandLineRebuild, Commit, Dialog, DownloadOf, Drop, ExitOf, ExportedText, Field, HasFocus,
  Idle, OpenRom, Reload, ReplaceRoomLine, RomChooser, Rooms, Sample, SavedRecords, Sha256, Status, StatusOf,
  TableAsText, TextChooser, Type, UsePage, ValueOf, WaitForValue, page, root,
} from "./helpers.mjs";

const kPagePath = process.env.TAMZIL_PAGE ?? path.join(root, "build/web/Tamzil.html");

UsePage();

// A RoomHeaders.txt of sample.sfc with `lines` ({room: line}) in place of the ROM's.
function EditedText(lines) {
  let text = ExportedText(Sample("sample.sfc"));
  for (const [room, line] of Object.entries(lines)) text = ReplaceRoomLine(text, room, line);
  return text;
}

function WriteText(name, text) {
  fs.writeFileSync(Sample(name), text);
  return Sample(name);
}

function Discard() {
  return Dialog("Discard your edits?").getByRole("button", {name: "Discard edits", exact: true}).click();
}

function Picture(room) {
  return page.getByRole("group", {name: `Where the exits of room ${room} lead`});
}

test("edits kept nowhere are dropped only when the dialog says to discard them", async () => {
  const sampleRooms = Rooms(ExportedText(Sample("sample.sfc")));
  const loaded = EditedText({9: "9:1-1,2-2,3-3,4-0,5-1"});
  const actions = [
    {name: "Revert all rooms", edits: [5], keep: "Escape", asked: "1 room edited and not downloaded.",
     act: () => Button("Revert all rooms").click(),
     done: async () => {
       await page.getByText("No room edited").waitFor();
       assert.equal(await TableAsText(), sampleRooms);
     }},
    {name: "choosing another ROM", edits: [5, 261], keep: "Keep editing", asked: "2 rooms edited and not downloaded.",
     act: () => RomChooser().setInputFiles(Sample("other.sfc")),
     done: async () => {
       await StatusOf("other.sfc").waitFor();
       assert.equal(await TableAsText(), Rooms(ExportedText(Sample("other.sfc"))));
     }},
    {name: "dropping a ROM", edits: [5, 7, 261], keep: "Escape", asked: "3 rooms edited and not downloaded.",
     act: () => Drop(Sample("copier.smc")),
     done: async () => {
       await StatusOf("copier.smc").waitFor();
       assert.equal(await TableAsText(), sampleRooms);
     }},
    {name: "loading a RoomHeaders.txt", edits: [5], keep: "Keep editing", asked: "1 room edited and not downloaded.",
     act: () => TextChooser().setInputFiles(WriteText("loaded.txt", loaded)),
     done: async () => {
       await WaitForValue(Field(9, "Hole/Warp", false), "1");
       assert.equal(await TableAsText(), Rooms(loaded));
     }},
  ];
  await OpenRom(Sample("sample.sfc"));
  const dialog = Dialog("Discard your edits?");
  for (const {name, edits, keep, asked, act, done} of actions) {
    for (const room of edits) await Type(Field(room, "Hole/Warp", false), "200");
    const status = await Status().textContent();
    const table = await TableAsText();

    await act();
    await dialog.waitFor();
    assert.ok((await dialog.textContent()).includes(asked), `${name}: ${await dialog.textContent()}`);
    assert.deepEqual(await dialog.getByRole("button").allTextContents(), ["Discard edits", "Keep editing"]);
    assert.ok(await HasFocus(dialog.getByRole("button", {name: "Keep editing"})), name);
    if (keep === "Escape") await page.keyboard.press("Escape");
    else await dialog.getByRole("button", {name: keep}).click();
    await dialog.waitFor({state: "hidden"});
    assert.equal(await Status().textContent(), status, `${name}, kept`);
    assert.equal(await TableAsText(), table, `${name}, kept`);

    await act();
    await Discard();
    await done();
  }
});

test("edits downloaded or loaded from a file, or no room edited, are dropped without asking", async () => {
  const cases = [
    {name: "Download RoomHeaders.txt", keep: async () => {
      await Type(Field(5, "Hole/Warp", false), "200");
      await DownloadOf("Download RoomHeaders.txt");
    }},
    {name: "Download new ROM", keep: async () => {
      await Type(Field(5, "Hole/Warp", false), "200");
      await DownloadOf("Download new ROM");
    }},
    {name: "a loaded RoomHeaders.txt", keep: async () => {
      await TextChooser().setInputFiles(WriteText("kept.txt", EditedText({9: "9:1-1,2-2,3-3,4-0,5-1"})));
      await WaitForValue(Field(9, "Hole/Warp", false), "1");
    }},
  ];
  await OpenRom(Sample("sample.sfc"));
  for (const {name, keep} of cases) {
    await keep();
    await Button("Revert all rooms").click();
    await page.getByText("No room edited").waitFor();
    assert.equal(await page.locator("dialog[open]").count(), 0, name);
  }
  // Exits that differ from the download, in no room that differs from the ROM.
  await Type(Field(5, "Hole/Warp", false), "200");
  await DownloadOf("Download RoomHeaders.txt");
  await page.getByRole("rowheader", {name: "5", exact: true}).click();
  await Button("Revert room 5").click();
  await RomChooser().setInputFiles(Sample("other.sfc"));
  await StatusOf("other.sfc").waitFor();
  assert.equal(await page.locator("dialog[open]").count(), 0);
});

test("leaving the page is stopped only while edits are kept nowhere", async () => {
  // Whether the page's beforeunload handler would stop leaving now.
  const UnloadStopped = () => page.evaluate(() => {
    const event = document.createEvent("BeforeUnloadEvent");
    event.initEvent("beforeunload", false, true);
    window.dispatchEvent(event);
    return event.defaultPrevented;
  });
  const states = [
    {name: "no ROM", reach: async () => {}, stopped: false},
    {name: "a ROM opened", reach: () => OpenRom(Sample("sample.sfc")), stopped: false},
    {name: "an edit", reach: () => Type(Field(5, "Hole/Warp", false), "200"), stopped: true},
    {name: "the edit downloaded", reach: () => DownloadOf("Download RoomHeaders.txt"), stopped: false},
    {name: "another edit", reach: () => Type(Field(6, "Hole/Warp", false), "200"), stopped: true},
  ];
  for (const {name, reach, stopped} of states) {
    await reach();
    assert.equal(await UnloadStopped(), stopped, name);
  }
  // The browser asks too, when the page is closed for real.
  const asked = page.waitForEvent("dialog");
  await page.close({runBeforeUnload: true});
  const dialog = await asked;
  assert.equal(dialog.type(), "beforeunload");
  await dialog.accept();
});

test("every edit is saved under the ROM's SHA-256 and offered back when the ROM is opened again",
     async () => {
  // Each field's record holds its number as the table shows it, once it is committed; text typed
  // and not committed is saved as the tab's typing.
  const Stored = async () => (await SavedRecords(Sample("sample.sfc"))).map(({field, value}) => [field, value]);
  const Typing = async () => (await SavedRecords(Sample("sample.sfc"), {store: "typing"})).map(({texts}) => texts);
  const exported = ExportedText(Sample("sample.sfc"));
  await OpenRom(Sample("sample.sfc"));
  assert.deepEqual(await Stored(), []);
  const edits = [[5, "Hole/Warp", false, "200", 50], [261, "Staircase4/Door2", true, "3", 2619]];
  for (const [index, [room, exit, plane, text, field]] of edits.entries()) {
    await Type(Field(room, exit, plane), text);
    assert.deepEqual(await Stored(), edits.slice(0, index).map((edit) => [edit[4], Number(edit[3])]), "typed");
    assert.deepEqual(await Typing(), [[[field, text]]]);
    await Field(room, exit, plane).press("Tab");
    const records = await SavedRecords(Sample("sample.sfc"));
    assert.deepEqual(Object.keys(records.at(-1)).sort(), ["at", "field", "hash", "kept", "tab", "value"]);
    assert.ok(Math.abs(records.at(-1).at - Date.now()) < 60000, String(records.at(-1).at));
    assert.deepEqual(await Stored(), edits.slice(0, index + 1).map((edit) => [edit[4], Number(edit[3])]), "committed");
    assert.deepEqual(await Typing(), []);
  }
  const edited = await TableAsText();

  const dialog = Dialog("Restore your edits?");
  const answers = [
    {answer: "Restore edits", table: edited, stored: true},
    {answer: "Start from the ROM", table: Rooms(exported), stored: false},
  ];
  for (const {answer, table, stored} of answers) {
    await Reload();
    await OpenRom(Sample("sample.sfc"));
    await dialog.waitFor();
    assert.deepEqual(await dialog.getByRole("button").allTextContents(), ["Start from the ROM", "Restore edits"]);
    assert.ok(await HasFocus(dialog.getByRole("button", {name: "Restore edits"})));
    for (const press of ["first", "second"]) {
      await page.keyboard.press("Escape");
      assert.ok(await dialog.isVisible(), `the ${press} Escape closed the dialog`);
    }
    await dialog.getByRole("button", {name: answer}).click();
    await dialog.waitFor({state: "hidden"});
    if (stored) await WaitForValue(Field(5, "Hole/Warp", false), "200");
    assert.equal(await TableAsText(), table, answer);
    assert.equal((await Stored()).length, stored ? 2 : 0, answer);
    await Reload();
  }
});

test("restored edits that were downloaded before are not counted as kept nowhere", async () => {
  await OpenRom(Sample("sample.sfc"));
  await Type(Field(7, "Hole/Warp", false), "200");
  await DownloadOf("Download RoomHeaders.txt");
  await Reload();
  await OpenRom(Sample("sample.sfc"));
  await Dialog("Restore your edits?").getByRole("button", {name: "Restore edits"}).click();
  await WaitForValue(Field(7, "Hole/Warp", false), "200");
  await Type(Field(8, "Hole/Warp", false), "201");
  await RomChooser().setInputFiles(Sample("other.sfc"));
  const dialog = Dialog("Discard your edits?");
  await dialog.waitFor();
  assert.match(await dialog.textContent(), /1 room edited and not downloaded\./);
  await dialog.getByRole("button", {name: "Keep editing"}).click();
});

test("edits that an earlier page kept in localStorage are offered, and moved to the durable store", async () => {
  const key = `tamzil-edits-${Sha256(Sample("sample.sfc"))}`;
  const text = EditedText({7: "7:200-1,1-1,2-2,3-3,4-0", 300: "300:9-0,9-1,9-2,9-3,9-0"});
  const kept = EditedText({7: "7:200-1,1-1,2-2,3-3,4-0"});
  await page.evaluate(([key, item]) => localStorage.setItem(key, item),
                      [key, JSON.stringify({text, kept, rooms: 2, savedAt: "2026-12-20T10:00:00.000Z"})]);
  await OpenRom(Sample("sample.sfc"));
  const dialog = Dialog("Restore your edits?");
  await dialog.waitFor();
  assert.match(await dialog.textContent(), /kept edits of 2 rooms of sample\.sfc, saved /);
  // Moved before the answer: gone from localStorage, in the store, whatever is answered next.
  assert.equal(await page.evaluate((key) => localStorage.getItem(key), key), null);
  assert.deepEqual([...new Set((await SavedRecords(Sample("sample.sfc"))).map((record) => Math.floor(record.field / 10)))],
                   [7, 300]);
  await dialog.getByRole("button", {name: "Restore edits"}).click();
  await WaitForValue(Field(300, "Hole/Warp", false), "9");
  assert.equal(await TableAsText(), Rooms(text));
  // What the earlier page said was downloaded still counts as kept.
  await RomChooser().setInputFiles(Sample("other.sfc"));
  await Dialog("Discard your edits?").waitFor();
  assert.match(await page.locator("#choice-text").textContent(), /^1 room edited and not downloaded\./);
  await Dialog("Discard your edits?").getByRole("button", {name: "Keep editing"}).click();
});

// Writes `records` into the store `store` of the database "tamzil" at `version`, making it with
// `stores` where it is new; the page in `page` holds no connection to it.
function WriteDatabase(version, stores, store, records) {
  return page.evaluate(([version, stores, store, records]) => new Promise((resolve, reject) => {
    const open = indexedDB.open("tamzil", version);
    open.onupgradeneeded = () => stores.forEach((name) => open.result.createObjectStore(name));
    open.onerror = () => reject(open.error);
    open.onsuccess = () => {
      const transaction = open.result.transaction(store, "readwrite");
      for (const [key, record] of records) transaction.objectStore(store).put(record, key);
      transaction.oncomplete = () => {
        open.result.close();
        resolve();
      };
      transaction.onerror = () => reject(transaction.error);
    };
  }), [version, stores, store, records]);
}

test("a damaged record of a saved field is never restored, and is said", async () => {
  await OpenRom(Sample("sample.sfc"));
  const hash = Sha256(Sample("sample.sfc"));
  const records = [
    {tab: "gone", field: 70, value: 9, kept: 9, at: 5},
    {tab: "gone", field: 80, value: 300, kept: 0, at: 5},
    {tab: "gone", field: 90, value: "9", kept: 0, at: 5},
  ];
  await WriteDatabase(undefined, [], "fields", records.map((record) => [[hash, record.field], {...record, hash}]));
  await Reload();
  await OpenRom(Sample("sample.sfc"));
  const dialog = Dialog("Restore your edits?");
  await dialog.waitFor();
  assert.match(await dialog.textContent(), /kept edits of 1 room of sample\.sfc/);
  assert.equal(await Alert().textContent(), "2 saved fields were damaged and not offered.");
  await dialog.getByRole("button", {name: "Restore edits"}).click();
  await WaitForValue(Field(7, "Hole/Warp", false), "9");
  assert.deepEqual(await page.locator("#rooms-table .edited").evaluateAll((fields) => [...new Set(fields.map((field) => field.getAttribute("aria-label").split(" ")[1]))]), ["7"]);
});

test("edits that the page saved a room each are offered once, and moved into the one set of fields", async () => {
  const hash = Sha256(Sample("sample.sfc"));
  const exported = ExportedText(Sample("sample.sfc"));
  const Row = (room) => exported.split("\n").find((line) => line.startsWith(`${room}:`)).slice(`${room}:`.length)
    .split(/[,-]/).map(Number);
  // Two tabs of the page before saved room 7, one after the other; one saved room 9.
  const seven = Row(7);
  const later = [...seven];
  later[0] = (seven[0] + 1) % 256;
  const older = [...seven];
  older[0] = (seven[0] + 2) % 256;
  older[2] = (seven[2] + 1) % 256;
  const nine = Row(9);
  nine[8] = (nine[8] + 1) % 256;
  const rooms = [
    {tab: "a", room: 7, exits: older, kept: seven, at: 5},
    {tab: "b", room: 7, exits: later, kept: seven, at: 6},
    {tab: "a", room: 9, exits: nine, kept: nine, at: 5},
  ];
  // A page of the same origin, file:, which holds no connection to the database.
  fs.writeFileSync(Sample("blank.html"), "<!doctype html><title>blank</title>");
  await page.goto(pathToFileURL(Sample("blank.html")).href);
  await page.evaluate(() => new Promise((resolve) => {
    const request = indexedDB.deleteDatabase("tamzil");
    request.onsuccess = request.onerror = () => resolve();
  }));
  await WriteDatabase(1, ["rooms"], "rooms", rooms.map((record) => [[hash, record.tab, record.room], {...record, hash}]));
  await page.goto(pathToFileURL(kPagePath).href);
  await page.locator("body[data-ready=true]").waitFor();
  for (const answer of ["Restore edits", "Start from the ROM"]) {
    await OpenRom(Sample("sample.sfc"));
    const dialog = Dialog("Restore your edits?");
    await dialog.waitFor();
    assert.match(await dialog.textContent(), /kept edits of 2 rooms of sample\.sfc/, answer);
    await dialog.getByRole("button", {name: answer}).click();
    if (answer === "Restore edits") {
      // Each field as the later record of its room had it: room 7's Staircase1 is B's, the ROM's.
      await WaitForValue(Field(7, "Hole/Warp", false), String(later[0]));
      assert.equal(await ValueOf(Field(7, "Staircase1", false)), String(seven[2]));
      assert.equal(await ValueOf(Field(9, "Staircase4/Door2", false)), String(nine[8]));
      assert.equal(await page.evaluate(() => indexedDB.databases().then((all) => all.find(({name}) => name === "tamzil").version)), 2);
      await Reload();
    }
  }
  // "Start from the ROM" removes them once the storage has written it, which nothing shows.
  for (let tries = 0; tries < 50 && (await SavedRecords(Sample("sample.sfc"))).length; ++tries) await Idle();
  await Reload();
  await OpenRom(Sample("sample.sfc"));
  await Idle();
  assert.equal(await Dialog("Restore your edits?").isVisible(), false, "offered once more after Start from the ROM");
});

test("damaged saved edits are refused with the strict reader's message and change nothing", async () => {
  const key = `tamzil-edits-${Sha256(Sample("sample.sfc"))}`;
  const rooms = Rooms(ExportedText(Sample("sample.sfc")));
  const damaged = EditedText({7: "7:300-0,0-0,0-0,0-0,0-0"});
  const stores = [
    {name: "a value out of range", item: JSON.stringify({text: damaged, rooms: 1, savedAt: new Date().toISOString()}),
     text: damaged},
    {name: "no JSON", item: "5:1-1", text: "5:1-1"},
  ];
  await OpenRom(Sample("sample.sfc"));
  for (const {name, item, text} of stores) {
    await page.evaluate(([key, item]) => localStorage.setItem(key, item), [key, item]);
    await Reload();
    await OpenRom(Sample("sample.sfc"));
    await Dialog("Restore your edits?").getByRole("button", {name: "Restore edits"}).click();
    await Alert().filter({hasText: "The saved edits were not restored:"}).waitFor();
    assert.equal(await Alert().textContent() + "\n",
                 `The saved edits were not restored:\n${CommandLineRebuild(text)}`, name);
    assert.match(await Alert().textContent(), /\nRoomHeaders\.txt:\d+: /, name);
    assert.equal(await TableAsText(), rooms, name);
    assert.equal(await page.locator("#rooms-table .edited").count(), 0, name);
  }
});

test("Undo and Redo step once per committed field, loaded RoomHeaders.txt and revert", async () => {
  await OpenRom(Sample("sample.sfc"));
  const loaded = WriteText("undo.txt", EditedText({9: "9:1-1,2-2,3-3,4-0,5-1", 12: "12:7-0,7-1,7-2,7-3,7-0"}));
  const states = [await TableAsText()];
  const steps = [
    {name: "a field typed in and left with Tab", make: async () => {
      await Field(5, "Hole/Warp", false).click();
      await Field(5, "Hole/Warp", false).selectText();
      await page.keyboard.type("200");
      await page.keyboard.press("Tab");
    }},
    {name: "a field filled and committed with Enter", make: () => Commit(Field(5, "Staircase1", true), "2", "Enter")},
    {name: "a loaded RoomHeaders.txt", make: async () => {
      await TextChooser().setInputFiles(loaded);
      await Discard();
      await WaitForValue(Field(9, "Hole/Warp", false), "1");
      // Enter moved the focus, and the selection, down to room 6.
      await page.getByRole("rowheader", {name: "5", exact: true}).click();
      assert.ok(await Button("Revert room 5").isDisabled(), "room 5 is no longer edited");
    }},
    {name: "Revert room 9", make: async () => {
      await page.getByRole("rowheader", {name: "9", exact: true}).click();
      await Button("Revert room 9").click();
      await page.getByText("1 room edited", {exact: true}).waitFor();
      assert.ok(await Button("Revert room 9").isDisabled());
    }},
    {name: "Revert all rooms", make: async () => {
      await Button("Revert all rooms").click();
      await Discard();
      await page.getByText("No room edited").waitFor();
    }},
  ];
  assert.ok(await Button("Undo").isDisabled());
  for (const {name, make} of steps) {
    await make();
    states.push(await TableAsText());
    assert.notEqual(states.at(-1), states.at(-2), name);
  }
  assert.ok(await Button("Redo").isDisabled());

  const Undo = {button: () => Button("Undo").click(), key: () => page.keyboard.press("Control+z")};
  const Redo = {button: () => Button("Redo").click(), shift: () => page.keyboard.press("Control+Shift+z"),
                y: () => page.keyboard.press("Control+y")};
  const undos = [Undo.button, Undo.key, Undo.button, Undo.key, Undo.key];
  for (const [index, undo] of undos.entries()) {
    await undo();
    assert.equal(await TableAsText(), states[states.length - 2 - index], `undo ${index + 1}`);
  }
  assert.ok(await Button("Undo").isDisabled());
  const redos = [Redo.shift, Redo.y, Redo.button, Redo.y, Redo.shift];
  for (const [index, redo] of redos.entries()) {
    await redo();
    assert.equal(await TableAsText(), states[index + 1], `redo ${index + 1}`);
  }
  assert.ok(await Button("Redo").isDisabled());
});

// The editor's Ctrl+Z is a spreadsheet cell's: it undoes that field's own typing, key by key, or
// does nothing when there is none; it never reaches back into another room's edit.
test("Ctrl+Z in the editor undoes only its own typing, never another room's edit", async () => {
  const rom = ExportedText(Sample("sample.sfc"));
  await OpenRom(Sample("sample.sfc"));
  const first = Field(7, "Hole/Warp", false);
  await Commit(first, "200");
  // Room 100 clicked, the number it already shows typed over it, and Ctrl+Z pressed.
  const field = Field(100, "Hole/Warp", false);
  const own = ExitOf(rom, 100, "Hole/Warp", false);
  await field.click();
  await page.keyboard.type(own);
  const keys = [...[...own].keys()].reverse().map((length) => ["Control+z", own.slice(0, length) || own])
    .concat([["Control+z", own], ["Control+y", own.slice(0, 1)], ["Control+Shift+z", own.slice(0, 2)]]);
  for (const [key, shown] of keys) {
    await page.keyboard.press(key);
    assert.deepEqual([await ValueOf(field), await ValueOf(first)], [shown, "200"], key);
    assert.ok(await field.evaluate((element) => element.tagName === "INPUT"), `${key} closed the editor`);
  }
  await page.keyboard.press("Escape");
  // Outside the editor Ctrl+Z is the page's Undo, and room 7's edit is still there to redo.
  await page.keyboard.press("Control+z");
  assert.equal(await ValueOf(first), ExitOf(rom, 7, "Hole/Warp", false));
  await page.keyboard.press("Control+y");
  assert.equal(await ValueOf(first), "200");
});

// One cell's clipboard, as a spreadsheet's: plain text, a paste read in the view's base.
test("Ctrl+C copies a selected cell's text and Ctrl+V sets a cell from it, as one step of Undo, and says so", async () => {
  await page.context().grantPermissions(["clipboard-read", "clipboard-write"]);
  const rom = ExportedText(Sample("sample.sfc"));
  await OpenRom(Sample("sample.sfc"));
  const Clipboard = (text) => page.evaluate((text) => (text === undefined ? navigator.clipboard.readText()
                                                                           : navigator.clipboard.writeText(text)), text);
  const from = Field(5, "Hole/Warp", false);
  const to = Field(9, "Staircase2", false);
  const copied = ExitOf(rom, 9, "Staircase2", false) === "17" ? "18" : "17";
  await Commit(from, copied);
  await from.click();
  await page.keyboard.press("Control+c");
  assert.equal(await Clipboard(), copied);
  await to.click();
  await page.keyboard.press("Control+v");
  assert.equal(await ValueOf(to), copied);
  assert.match(await to.getAttribute("class"), /\bedited\b/);
  assert.equal(await page.locator("#announcement").textContent(), `Pasted ${copied} into room 9 Staircase2 value.`);
  await Button("Undo").click();
  assert.equal(await ValueOf(to), ExitOf(rom, 9, "Staircase2", false));
  await Button("Redo").click();
  assert.equal(await ValueOf(to), copied);

  // In the hexadecimal view: a spreadsheet's cell with its line end, and a plane.
  await page.getByLabel("Hexadecimal numbers").check();
  await Clipboard("1f\r\n");
  await Field("0x9", "Staircase1", false).click();
  await page.keyboard.press("Control+v");
  assert.equal(await ValueOf(Field("0x9", "Staircase1", false)), "0x1F");
  await page.keyboard.press("Control+c");
  assert.equal(await Clipboard(), "0x1F");
  // A paste that is no number in range changes nothing and says why.
  for (const [text, says] of [["1ff", "Not pasted: Room 0x9: Staircase1 value 0x1ff is out of range 0x0-0xFF"],
                              ["1\t2\t3\t4\t5\t6\t7\t8\t9", "Not pasted: a block of 1 row by 9 columns from Room 0x9 " +
                               "Staircase1 value runs past the table's last column"]]) {
    await Clipboard(text);
    await page.keyboard.press("Control+v");
    assert.equal(await ValueOf(Field("0x9", "Staircase1", false)), "0x1F");
    assert.match(await Alert().textContent(), says instanceof RegExp ? says : new RegExp(`^${says}$`));
  }
  await Button("Undo").click();
  assert.equal(await ValueOf(Field("0x9", "Staircase1", false)),
               `0x${Number(ExitOf(rom, 9, "Staircase1", false)).toString(16).toUpperCase()}`);
});

test("Ctrl+Z and Ctrl+Shift+Z on a selected cell step through the page's edits, also once they set it",
     async () => {
  const own = ExitOf(ExportedText(Sample("sample.sfc")), 5, "Hole/Warp", false);
  await OpenRom(Sample("sample.sfc"));
  const field = Field(5, "Hole/Warp", false);
  await Commit(field, "200");
  await Commit(field, "201");
  await field.click();
  const keys = [["Control+z", "200"], ["Control+z", own], ["Control+Shift+z", "200"], ["Control+y", "201"]];
  for (const [index, [key, value]] of keys.entries()) {
    await page.keyboard.press(key);
    assert.equal(await ValueOf(field), value, `${key}, key ${index + 1}`);
  }
  assert.ok(await HasFocus(field));
});

test("the status counts the edited rooms, and their list selects the room chosen", async () => {
  await OpenRom(Sample("sample.sfc"));
  const summary = page.locator("#edited-rooms summary");
  const links = page.locator("#edited-rooms").getByRole("link", {includeHidden: true});
  const counts = [
    {edits: [], says: "No room edited", rooms: []},
    {edits: [261], says: "1 room edited", rooms: ["Room 261"]},
    {edits: [7, 5], says: "3 rooms edited", rooms: ["Room 5", "Room 7", "Room 261"]},
  ];
  for (const {edits, says, rooms} of counts) {
    for (const room of edits) await Type(Field(room, "Hole/Warp", false), "200");
    assert.equal(await summary.textContent(), says);
    assert.deepEqual(await links.allTextContents(), rooms);
  }
  await summary.click();
  await links.getByText("Room 7", {exact: true}).click();
  assert.match(await page.locator("#room-7").getAttribute("class"), /\bselected\b/);
  assert.equal(await page.locator("tr.selected").count(), 1);
  await Picture(7).waitFor();
});

// The filter shows the rooms that differ from the ROM, and the row being typed in until it is
// left: by a key to another row, or by a click anywhere else, which closes the editor as well.
test("the filter keeps the row being typed in until a key or a click anywhere leaves it", async () => {
  await OpenRom(Sample("sample.sfc"));
  const rom = ExportedText(Sample("sample.sfc"));
  const own = ExitOf(rom, 5, "Hole/Warp", false);
  const field = Field(5, "Hole/Warp", false);
  const filter = page.getByLabel("Show only the rooms that changed");
  const row = page.locator("#room-5");
  await Commit(Field(9, "Hole/Warp", false), ExitOf(rom, 9, "Hole/Warp", false) === "200" ? "201" : "200");
  const leaves = [
    ["ArrowDown", () => page.keyboard.press("ArrowDown")],
    ["a click on the heading", () => page.locator("header h1").click()],
    ["a click on a button", () => page.locator("#edited-rooms summary").click()],
    ["a click on the map", () => page.locator('#map [data-room="40"]').click()],
    ["a click on another row's cell", () => Field(9, "Staircase1", false).click()],
  ];
  for (const [name, leave] of leaves) {
    await filter.uncheck();
    await Commit(field, own === "200" ? "201" : "200", "Enter");
    await filter.check();
    assert.deepEqual(await page.locator("tbody tr:visible th").allTextContents(), ["5", "9"], name);
    // Typed back to the ROM's value digit by digit, the room is no longer edited, yet stays.
    await field.click();
    for (const digit of own) {
      await page.keyboard.type(digit);
      assert.ok(await row.isVisible(), `${name}: hidden after ${digit}`);
      assert.ok(await HasFocus(field), `${name}: the focus left after ${digit}`);
    }
    // The arrows within the row keep it.
    await page.keyboard.press("ArrowRight");
    assert.ok(await row.isVisible(), `${name}: the row hid while it was still typed in`);
    // Left with the editor open.
    await page.keyboard.press("ArrowLeft");
    await page.keyboard.type(own);
    await leave();
    await row.waitFor({state: "hidden"});
    assert.deepEqual(await page.locator("tbody tr:visible th").allTextContents(), ["9"], name);
    // The arrow keys move over the rows that the filter shows, which the Tab stop is on.
    assert.equal(await page.locator("#rooms-table [tabindex='0']").evaluate((cell) => cell.closest("tr").id), "room-9", name);
  }
});

test("a link to a room that the filter hides shows every room", async () => {
  await OpenRom(Sample("sample.sfc"));
  await Type(Field(5, "Hole/Warp", false), "200");
  const filter = page.getByLabel("Show only the rooms that changed");
  await filter.check();
  const links = [
    {name: "the edited list's Room 5", room: 5, link: async () => {
      await page.locator("#edited-rooms summary").click();
      return page.locator("#edited-rooms").getByRole("link", {name: "Room 5", exact: true});
    }, filtered: true},
    // From room 5 a value of 200 leads to room 200, which has no edits.
    {name: "the picture's Room 200", room: 200,
     link: async () => Picture(5).getByRole("link", {name: /leads to room 200$/}).first(), filtered: false},
  ];
  for (const {name, room, link, filtered} of links) {
    await (await link()).click();
    await Picture(room).waitFor();
    assert.equal(await filter.isChecked(), filtered, name);
    assert.ok(await page.locator(`#room-${room}`).isVisible(), name);
    assert.match(await page.locator(`#room-${room}`).getAttribute("class"), /\bselected\b/, name);
  }
  assert.equal(await page.locator("tbody tr:visible").count(), 320);
});

test("invalid text is shown as invalid in the picture, and is gone once the core sets the field",
     async () => {
  const field = Field(7, "Staircase1", false);
  const sets = [
    {name: "Undo", set: () => Button("Undo").click(),
     value: ExitOf(ExportedText(Sample("sample.sfc")), 7, "Staircase1", false)},
    {name: "a loaded RoomHeaders.txt",
     set: () => TextChooser().setInputFiles(WriteText("set.txt", EditedText({7: "7:1-1,2-2,3-3,4-0,5-1"}))),
     value: "2"},
    {name: "another ROM", set: () => RomChooser().setInputFiles(Sample("other.sfc")),
     value: ExitOf(ExportedText(Sample("other.sfc")), 7, "Staircase1", false)},
  ];
  await OpenRom(Sample("sample.sfc"));
  // A step of the field itself for Undo to undo: Undo takes back only what its step changed.
  await Commit(field, "123");
  for (const {name, set, value} of sets) {
    await Type(field, "300");
    assert.equal(await field.getAttribute("aria-invalid"), "true", name);
    const shown = await Picture(7).textContent();
    assert.ok(shown.includes("Staircase1 invalid"), shown);
    assert.doesNotMatch(shown, /Staircase1 \d/, name);
    await set();
    await WaitForValue(field, value);
    assert.equal(await field.getAttribute("aria-invalid"), null, name);
    assert.equal(await field.getAttribute("aria-describedby"), null, name);
    assert.equal(await Alert().textContent(), "", name);
    assert.match(await Picture(7).textContent(), new RegExp(`Staircase1 ${value}-`), name);
  }
});

test("a field holding invalid text leaves its committed value in the store and the count", async () => {
  await OpenRom(Sample("sample.sfc"));
  const field = Field(7, "Staircase1", false);
  const own = await ValueOf(field);
  await field.click();
  await field.selectText();
  await page.keyboard.type("300");  // "3" and "30" are numbers on the way to it
  await page.keyboard.press("Tab");
  assert.equal(await field.getAttribute("aria-invalid"), "true");
  await page.getByText("No room edited", {exact: true}).waitFor();
  assert.deepEqual(await SavedRecords(Sample("sample.sfc")), [], "a value nobody entered was saved");
  assert.equal(await ValueOf(field), "300");
  assert.ok(own !== "30");
});

test("text typed before the hexadecimal switch is judged again under it", async () => {
  await OpenRom(Sample("sample.sfc"));
  const field = Field(5, "Hole/Warp", false);
  await Commit(field, "ff");
  assert.match(await Alert().textContent(), /^Room 5: /);
  assert.equal(await Button("Download new ROM").isDisabled(), true);
  await page.getByLabel("Hexadecimal numbers").check();
  assert.equal(await Alert().textContent(), "");
  // The fields are named with their rooms' numbers as the view shows them.
  const shown = Field("0x5", "Hole/Warp", false);
  assert.equal(await shown.getAttribute("aria-invalid"), null);
  assert.equal(await ValueOf(shown), "0xFF");
  assert.equal(await Button("Download new ROM").isDisabled(), false);
  // Back in decimal, a text still invalid stays as typed and refused in the base's words.
  await Commit(Field("0x6", "Hole/Warp", false), "0x1G");
  await page.getByLabel("Hexadecimal numbers").uncheck();
  assert.equal(await ValueOf(Field(6, "Hole/Warp", false)), "0x1G");
  assert.match(await Alert().textContent(), /^Room 6: /);
  assert.equal(await ValueOf(field), "255");
});

test("Undo takes back its own step and leaves the text of an invalid field as typed", async () => {
  await OpenRom(Sample("sample.sfc"));
  const own = await ValueOf(Field(5, "Hole/Warp", false));
  await Commit(Field(5, "Hole/Warp", false), "200");
  await Commit(Field(6, "Staircase1", false), "300");
  const alert = await Alert().textContent();
  await Button("Undo").click();
  assert.equal(await ValueOf(Field(5, "Hole/Warp", false)), own);
  assert.equal(await ValueOf(Field(6, "Staircase1", false)), "300");
  assert.equal(await Field(6, "Staircase1", false).getAttribute("aria-invalid"), "true");
  assert.equal(await Alert().textContent(), alert);
  assert.equal(await Button("Download new ROM").isDisabled(), true);
});

test("with the filter on, the table's one Tab stop is always on a row shown", async () => {
  await OpenRom(Sample("sample.sfc"));
  const TabStop = () => page.locator('#rooms-table [tabindex="0"]');
  const filter = page.getByLabel("Show only the rooms that changed");
  // Edit room 5, move down to room 6, tick the filter: room 6 is hidden.
  await Commit(Field(5, "Hole/Warp", false), "200", "Enter");
  assert.equal(await HasFocus(Field(6, "Hole/Warp", false)), true);
  await filter.check();
  assert.equal(await TabStop().count(), 1);
  assert.equal(await TabStop().getAttribute("aria-label"), "Room 5 Hole/Warp value");
  assert.equal(await TabStop().isVisible(), true);
  // Tab from the control before the table lands there.
  await page.locator("#rom-kind").focus();
  await page.keyboard.press("Tab");
  assert.equal(await HasFocus(Field(5, "Hole/Warp", false)), true);
  // Of two edited rooms, the one reverted leaves the Tab stop on the other.
  await filter.uncheck();
  await Commit(Field(7, "Staircase2", false), "9");
  await filter.check();
  await Field(7, "Staircase2", false).focus();
  await Button("Revert room 7").click();
  await page.locator("#rom-kind").focus();
  await page.keyboard.press("Tab");
  assert.match(await page.evaluate(() => document.activeElement.getAttribute("aria-label")), /^Room 5 /);
});
