// End-to-end tests of build/web/Tamzil.html for every user: what a screen reader hears of each
// action, downloads that the browser cancels, two tabs on one ROM and a crash, a phone's
// keyboard and the picture one control away, and the small messages that come and go.
import {test} from "node:test";
import assert from "node:assert/strict";
import fs from "node:fs";
import path from "node:path";
import {pathToFileURL} from "node:url";
import {
  Alert, Button, ClearSavedEdits, Commit, Dialog, ExitOf, ExportedText, Field, HasFocus, Idle, NewContext, OpenRom,
  Reload, ReplaceRoomLine, RomChooser, Sample, SavedRecords, Status, StatusOf, TextChooser, Type, UsePage,
  ValueOf, WaitForValue, page, root,
} from "./helpers.mjs";

UsePage();

const kPagePath = process.env.TAMZIL_PAGE ?? path.join(root, "build/web/Tamzil.html");

// Makes the page's saves of edits throw as a full or refused storage does, from its next load
// on, for as long as `window.tamzilRefuse` holds; the page has no file picker.
async function RefuseStorage() {
  await page.addInitScript(() => {
    // As in a browser without a file picker, so that downloads are downloads (the page saves
    // through one where the storage does not keep the edits, tested on its own).
    Object.defineProperty(window, "showSaveFilePicker", {value: undefined});
    window.tamzilRefuse = true;
    const put = IDBObjectStore.prototype.put;
    IDBObjectStore.prototype.put = function (...record) {
      if (window.tamzilRefuse) throw new DOMException("The quota has been exceeded.", "QuotaExceededError");
      return put.apply(this, record);
    };
  });
  await Reload();
}

// Clicks the download button `name` and cancels the download, as a cancelled Save As does.
async function CancelledDownload(name) {
  const [download] = await Promise.all([page.waitForEvent("download"), Button(name).click()]);
  // A small file may be saved before the cancel reaches it: the page cannot tell either way.
  await download.cancel();
  return download.suggestedFilename();
}

function Announced() {
  return page.locator("#announcement");
}

// Waits until the live region says something matching `pattern`.
async function WaitForAnnouncement(pattern) {
  await page.waitForFunction((source) => new RegExp(source).test(document.getElementById("announcement").textContent),
                             pattern.source, {timeout: 5000}).catch(() => {});
  assert.match(await Announced().textContent(), pattern);
}

test("a cancelled download never counts as kept, with the storage and without", async () => {
  const cases = [
    {name: "storage works", refuse: false, asked: null},
    {name: "storage refused", refuse: true,
     asked: /^1 room edited\. Opening other\.sfc discards these edits\. This browser cannot keep them: they were last downloaded at .+, if the browser saved that file\.$/},
  ];
  for (const {name, refuse, asked} of cases) {
    if (refuse) {
      await ClearSavedEdits();
      await RefuseStorage();
    }
    await OpenRom(Sample("sample.sfc"));
    await Type(Field(7, "Hole/Warp", false), "200");
    await Idle();
    if (refuse) await StatusOf("Edits cannot be saved in this browser (QuotaExceededError)").waitFor();
    await CancelledDownload("Download new ROM");
    await CancelledDownload("Download RoomHeaders.txt");
    await RomChooser().setInputFiles(Sample("other.sfc"));
    const dialog = Dialog("Discard your edits?");
    if (asked) {
      // Where nothing else keeps them, the page asks, downloaded or not; leaving asks too.
      await dialog.waitFor();
      assert.match(await page.locator("#choice-text").textContent(), asked, name);
      await dialog.getByRole("button", {name: "Keep editing"}).click();
      assert.equal(await ValueOf(Field(7, "Hole/Warp", false)), "200", name);
      const stopped = await page.evaluate(() => {
        const event = new Event("beforeunload", {cancelable: true});
        window.dispatchEvent(event);
        return event.defaultPrevented;
      });
      assert.equal(stopped, true, `${name}: leaving is not stopped`);
      // An edit after the download: the dialog says which edits the download holds and which not.
      await Commit(Field(11, "Staircase1", false), "7");
      await RomChooser().setInputFiles(Sample("other.sfc"));
      await dialog.waitFor();
      assert.match(await page.locator("#choice-text").textContent(),
                   /^2 rooms edited\. Opening other\.sfc discards these edits\. This browser cannot keep them: the download at .+ holds the edit of 1 room, if the browser saved that file; Room 11 was edited after it\.$/,
                   name);
      await dialog.getByRole("button", {name: "Keep editing"}).click();
      continue;
    }
    // Where the storage keeps them, they are offered again on reopening the ROM.
    await StatusOf("other.sfc").waitFor();
    await RomChooser().setInputFiles(Sample("sample.sfc"));
    const restore = Dialog("Restore your edits?");
    await restore.waitFor();
    assert.match(await restore.textContent(), /kept edits of 1 room of sample\.sfc/, name);
    await restore.getByRole("button", {name: "Restore edits"}).click();
    await WaitForValue(Field(7, "Hole/Warp", false), "200");
    // Opening another ROM says that the edits stay offered.
    await Type(Field(8, "Hole/Warp", false), "201");
    await RomChooser().setInputFiles(Sample("other.sfc"));
    await dialog.waitFor();
    assert.match(await page.locator("#choice-text").textContent(),
                 /Discarded edits stay offered in this browser when you open this ROM again, until you choose \u201cStart from the ROM\u201d\.$/);
    await dialog.getByRole("button", {name: "Keep editing"}).click();
    await Reload();
  }
});

test("one polite live region says what each action did; an invalid field is described by its message", async () => {
  const exported = ExportedText(Sample("sample.sfc"));
  const own = ExitOf(exported, 5, "Hole/Warp", false);
  const loaded = path.join(path.dirname(Sample("sample.sfc")), "loaded.txt");
  fs.writeFileSync(loaded, ReplaceRoomLine(exported, 9, "9:1-1,2-2,3-3,4-0,5-1"));
  const goTo = page.getByLabel("Go to room", {exact: true});
  const GoTo = async (text) => {
    await goTo.fill(text);
    await goTo.press("Enter");
  };
  assert.equal(await page.locator("[aria-live]").count(), 1);
  assert.equal(await Announced().getAttribute("aria-live"), "polite");
  const steps = [
    {act: () => GoTo("5"), says: /^Not gone to a room: Open a ROM first: then go to one of its rooms\.$/},
    {act: () => OpenRom(Sample("sample.sfc")), says: /^Not gone/},
    {act: async () => {
      await Type(Field(5, "Hole/Warp", false), "200");
      await Field(5, "Hole/Warp", false).press("Tab");
    }, says: /^1 room edited\.$/},
    {act: () => Button("Undo").click(), says: new RegExp(`^Undid room 5 Hole/Warp value: 200 to ${own}\\.$`)},
    {act: () => Button("Redo").click(), says: new RegExp(`^Redid room 5 Hole/Warp value: ${own} to 200\\.$`)},
    {act: () => GoTo("0x105"), says: /^Room 261\.$/},
    {act: () => GoTo("room"), says: /^Not gone to a room: Type a room number, such as 261 or 0x105\.$/},
    {act: () => GoTo("5"), says: /^Room 5\.$/},
    {act: () => Button("Revert room 5").click(), says: /^Reverted room 5 to the ROM's exits\.$/},
    {act: () => TextChooser().setInputFiles(loaded), says: /^Loaded loaded\.txt: it edits 1 room\.$/},
    {act: () => page.getByLabel("Show only the rooms that changed").check(),
     says: /^Showing only the rooms that changed: 1 room\.$/},
    {act: () => page.getByLabel("Show only the rooms that changed").uncheck(), says: /^Showing every room, 320 rooms\.$/},
    {act: () => Button("Download new ROM").click(), says: /^Downloading _sample\.sfc\.$/},
    {act: () => Button("Revert all rooms").click(), says: /^Reverted all rooms to the ROM's exits\.$/},
  ];
  for (const {act, says} of steps) {
    const [download] = await Promise.all([page.waitForEvent("download", {timeout: 1000}).catch(() => null), act()]);
    await download?.cancel();
    await WaitForAnnouncement(says);
  }
  // The count is said once it settles, not on every key.
  await page.evaluate(() => {
    window.tamzilSaid = [];
    new MutationObserver(() => window.tamzilSaid.push(document.getElementById("announcement").textContent))
      .observe(document.getElementById("announcement"), {childList: true, characterData: true, subtree: true});
  });
  for (const room of [10, 11, 12]) {
    for (const text of ["2", "20", "201"]) await Type(Field(room, "Staircase1", false), text);
  }
  await WaitForAnnouncement(/^3 rooms edited\.$/);
  assert.deepEqual(await page.evaluate(() => window.tamzilSaid), ["3 rooms edited."]);
  // An invalid field is described by its own problem, in the words of the page's alert.
  const field = Field(7, "Staircase2", false);
  await Type(field, "300");
  const described = await field.evaluate((input) =>
    input.getAttribute("aria-describedby").split(" ").map((id) => document.getElementById(id).textContent).join(" "));
  assert.equal(described, await Alert().textContent());
  await Type(field, "30");
  assert.equal(await field.getAttribute("aria-describedby"), null);
});

// Tabs of the test's browser context: a fresh one showing the page, a room's Hole/Warp value
// field in one, the tab idle once, and a ROM opened in one (answering a "Discard your edits?"
// with `discard`).
async function Fresh() {
  const tab = await page.context().newPage();
  await tab.goto(pathToFileURL(kPagePath).href);
  await tab.locator("body[data-ready=true]").waitFor();
  return tab;
}

const FieldOf = (tab, room) => tab.getByLabel(`Room ${room} Hole/Warp value`, {exact: true});
const IdleIn = (tab) => tab.evaluate(() => new Promise((resolve) => requestIdleCallback(() => resolve(), {timeout: 1000})));
const StatusIn = (tab) => tab.getByRole("status");

async function OpenIn(tab, name = "sample.sfc", discard = false) {
  await tab.getByLabel("ROM file", {exact: true}).setInputFiles(Sample(name));
  if (discard) await tab.getByRole("alertdialog", {name: "Discard your edits?"}).getByRole("button", {name: "Discard edits"}).click();
  await StatusIn(tab).filter({hasText: name}).filter({hasNotText: "Reading "}).waitFor();
}

test("two tabs on one ROM: each tab's saves are merged room by room, and a crash loses none", async () => {
  const context = page.context();
  const Open = (tab) => OpenIn(tab);
  const a = page;
  await Open(a);
  await Type(FieldOf(a, 7), "207");
  await IdleIn(a);
  const b = await Fresh();
  await Open(b);
  await b.getByRole("alertdialog", {name: "Restore your edits?"}).getByRole("button", {name: "Restore edits"}).click();
  await WaitForValue(FieldOf(b, 7), "207");
  await Type(FieldOf(b, 6), "206");
  await IdleIn(b);
  for (const tab of [a, b]) {
    await tab.getByRole("status").filter({hasText: "This ROM is open in another tab too"}).waitFor();
  }
  await Type(FieldOf(a, 8), "208");
  await IdleIn(a);
  // The browser's pages die without unloading.
  for (const tab of [a, b]) {
    const crashed = tab.waitForEvent("crash");
    const session = await context.newCDPSession(tab);
    session.send("Page.crash").catch(() => {});
    await crashed;
  }
  const c = await Fresh();
  await Open(c);
  const restore = c.getByRole("alertdialog", {name: "Restore your edits?"});
  await restore.waitFor();
  assert.match(await restore.textContent(), /kept edits of 3 rooms of sample\.sfc/);
  await restore.getByRole("button", {name: "Restore edits"}).click();
  await WaitForValue(FieldOf(c, 8), "208");
  for (const [room, value] of [[6, "206"], [7, "207"], [8, "208"]]) assert.equal(await ValueOf(FieldOf(c, room)), value);
});

test("a tab never drops the rooms that another open tab saved, and says which of its rooms the other changed", async () => {
  const context = page.context();
  const Open = OpenIn;
  const Answer = (tab, answer) =>
    tab.getByRole("alertdialog", {name: "Restore your edits?"}).getByRole("button", {name: answer}).click();
  const SavedRooms = async () => (await SavedRecords(Sample("sample.sfc"))).map(({room, exits}) => `${room}:${exits[0]}`).sort();
  const shared = "This ROM is open in another tab too";
  const a = page;
  await Open(a);
  await Type(FieldOf(a, 10), "210");
  await Type(FieldOf(a, 11), "211");
  await IdleIn(a);
  const b = await Fresh();
  // B starts from the ROM, then restores and undoes, then restores and reverts: A's rooms stay.
  const steps = [
    {name: "Start from the ROM", answer: "Start from the ROM", act: async () => {}},
    {name: "Undo", answer: "Restore edits", act: async () => {
      // Undo right after the restore takes back the last room restored, and says so.
      await b.getByRole("button", {name: "Undo", exact: true}).click();
      await b.locator("#announcement").filter({hasText: /^Undid room 11 Hole\/Warp value: 211 to \d+\.$/}).waitFor();
      assert.equal(await ValueOf(FieldOf(b, 10)), "210");
    }},
    {name: "Revert room", answer: "Restore edits", act: async () => {
      await b.getByRole("rowheader", {name: "10", exact: true}).click();
      await b.getByRole("button", {name: "Revert room 10", exact: true}).click();
    }},
    {name: "Revert all rooms", answer: "Restore edits", act: async () => {
      await b.getByRole("button", {name: "Revert all rooms", exact: true}).click();
      await b.getByRole("alertdialog", {name: "Discard your edits?"}).getByRole("button", {name: "Discard edits"}).click();
    }},
  ];
  for (const {name, answer, act} of steps) {
    await b.reload();
    await b.locator("body[data-ready=true]").waitFor();
    await Open(b);
    await Answer(b, answer);
    if (answer === "Restore edits") await WaitForValue(FieldOf(b, 10), "210");
    await act();
    await IdleIn(b);
    assert.deepEqual([...new Set((await SavedRooms()).filter((room) => room === "10:210" || room === "11:211"))], ["10:210", "11:211"], name);
  }
  await StatusIn(a).filter({hasText: shared}).waitFor();
  // B changes a room that A edited: A shows the later edit, naming the room and what it showed,
  // so that what it shows is what a crash brings back; B is not told of its own edit again.
  await Commit(FieldOf(b, 10), "150");
  await IdleIn(b);
  await WaitForValue(FieldOf(a, 10), "150");
  await a.locator("#announcement").filter({hasText: "Room 10 now shows the later edit of another tab of this ROM: " +
                                                     "Hole/Warp value 150, was 210 here. Undo brings back this tab's edit."}).waitFor();
  assert.equal(await ValueOf(FieldOf(a, 11)), "211");
  // A saves the edit that it took as its own.
  const Room10 = async () => (await SavedRooms()).filter((room) => room.startsWith("10:")).join();
  for (let tries = 0; tries < 50 && await Room10() !== "10:150,10:150"; ++tries) await IdleIn(a);
  assert.equal(await Room10(), "10:150,10:150");
  // Undo in A brings its own edit back as the later one, which B takes in turn.
  await a.getByRole("button", {name: "Undo", exact: true}).click();
  await IdleIn(a);
  await WaitForValue(FieldOf(b, 10), "210");
  await b.locator("#announcement").filter({hasText: /^Room 10 now shows the later edit of another tab of this ROM: Hole\/Warp value 210, was 150 here\./}).waitFor();
  assert.equal(await ValueOf(FieldOf(a, 10)), "210");
  assert.doesNotMatch(await StatusIn(a).textContent(), /differs/);
  // The other tab's word goes when it opens another ROM, comes back with this one, goes when it closes.
  await Open(b, "other.sfc", true);
  await StatusIn(a).filter({hasNotText: shared}).waitFor();
  await Open(b);
  await Answer(b, "Start from the ROM");
  await StatusIn(a).filter({hasText: shared}).waitFor();
  await b.close();
  await StatusIn(a).filter({hasNotText: shared}).waitFor();
  // A crashes: its rooms are offered to the next tab, as A showed them.
  const crashed = a.waitForEvent("crash");
  (await context.newCDPSession(a)).send("Page.crash").catch(() => {});
  await crashed;
  const c = await Fresh();
  await Open(c);
  const restore = c.getByRole("alertdialog", {name: "Restore your edits?"});
  await restore.waitFor();
  assert.match(await restore.textContent(), /kept edits of 2 rooms of sample\.sfc/);
  await Answer(c, "Restore edits");
  await WaitForValue(FieldOf(c, 10), "210");
  assert.equal(await ValueOf(FieldOf(c, 11)), "211");
});


test("on a phone: a text keyboard for hexadecimal, the picture one control from its row, its text 12 px or more",
     async () => {
  await page.setViewportSize({width: 390, height: 844});
  await OpenRom(Sample("sample.sfc"));
  // The editor asks for a number pad, or for text where hexadecimal needs A-F and x.
  const InputMode = async (field) => {
    await field.press("F2");
    const mode = await field.getAttribute("inputmode");
    await field.press("Escape");
    return mode;
  };
  assert.equal(await InputMode(Field(300, "Hole/Warp", false)), "numeric");
  await page.getByLabel("Hexadecimal numbers").check();
  assert.equal(await InputMode(Field(300, "Hole/Warp", false)), "text");
  assert.equal(await InputMode(Field(300, "Hole/Warp", true)), "numeric");
  await page.getByLabel("Hexadecimal numbers").uncheck();

  await Field(200, "Staircase1", false).focus();
  const toPicture = Button("Where the exits lead");
  assert.ok(await toPicture.isVisible(), "no control leads to the picture");
  await toPicture.click();
  assert.ok(await HasFocus(page.locator("#picture-box")));
  const picture = await page.getByRole("group", {name: "Where the exits of room 200 lead"}).boundingBox();
  assert.ok(picture.y >= 0 && picture.y < 844, `the picture is at ${picture.y}`);
  await Button("Back to room 200").click();
  assert.ok(await HasFocus(Field(200, "Hole/Warp", false)));

  for (const width of [320, 390, 600, 859, 1024, 1400]) {
    await page.setViewportSize({width, height: 800});
    const smallest = await page.evaluate(() => {
      const svg = document.querySelector("#picture svg");
      const scale = svg.getBoundingClientRect().width / svg.viewBox.baseVal.width;
      return Math.min(...[...svg.querySelectorAll("text")].map((text) => Number(text.getAttribute("font-size")) * scale));
    });
    assert.ok(smallest >= 12, `the picture's text is ${smallest} px at ${width} px`);
    const sideways = await page.evaluate(() => document.documentElement.scrollWidth > document.documentElement.clientWidth);
    assert.equal(sideways, false, `the page scrolls sideways at ${width} px`);
    assert.equal(await toPicture.isVisible(), width < 860, `the control to the picture at ${width} px`);
  }
});

// A phone's browser, which taps: a tap on a cell opens its editor at once, with the focus in it
// (which brings up the keyboard) and the keyboard that its numbers need; what is typed there is
// the room's new exit, and a tap elsewhere commits it.
test("on a phone a tap opens the cell's editor with the keyboard for its numbers", async () => {
  const {context: phone, page: tab} = await NewContext({viewport: {width: 390, height: 844}, hasTouch: true,
                                                         isMobile: true, deviceScaleFactor: 3});
  await tab.getByLabel("ROM file", {exact: true}).setInputFiles(Sample("sample.sfc"));
  await tab.getByRole("status").filter({hasText: "sample.sfc: original ROM"}).waitFor();
  const FieldOn = (room, exit, plane) =>
    tab.getByLabel(`Room ${room} ${exit} ${plane ? "plane" : "value"}`, {exact: true});
  for (const [hexadecimal, plane, mode] of [[false, false, "numeric"], [false, true, "numeric"], [true, false, "text"]]) {
    await tab.getByLabel("Hexadecimal numbers").setChecked(hexadecimal);
    const field = FieldOn(12, "Staircase2", plane);
    await field.scrollIntoViewIfNeeded();
    await field.tap();
    const editor = await tab.evaluate(() => {
      const focused = document.activeElement;
      return [focused.tagName, focused.getAttribute("aria-label"), focused.inputMode];
    });
    assert.deepEqual(editor, ["INPUT", `Room 12 Staircase2 ${plane ? "plane" : "value"}`, mode]);
    await tab.keyboard.press("Escape");
  }
  await tab.getByLabel("Hexadecimal numbers").uncheck();
  await FieldOn(12, "Staircase2", false).tap();
  await tab.keyboard.type("77");
  await tab.getByRole("rowheader", {name: "14", exact: true}).tap();
  assert.equal(await FieldOn(12, "Staircase2", false).evaluate((cell) => [cell.tagName, cell.textContent].join(" ")), "SPAN 77");
  assert.match(await FieldOn(12, "Staircase2", false).getAttribute("class"), /\bedited\b/);
  const [download] = await Promise.all([tab.waitForEvent("download"),
                                        tab.getByRole("button", {name: "Download RoomHeaders.txt", exact: true}).click()]);
  const text = fs.readFileSync(await download.path(), "utf8");
  assert.equal(ExitOf(text, 12, "Staircase2", false), "77");
  await phone.close();
});

test("messages that come and go: the storage refused and again working, a refused file, Go to room", async () => {
  await RefuseStorage();
  await OpenRom(Sample("sample.sfc"));
  await Type(Field(5, "Hole/Warp", false), "200");
  await Idle();
  await StatusOf("Edits cannot be saved in this browser").waitFor();
  await page.evaluate(() => { window.tamzilRefuse = false; });
  await Type(Field(6, "Hole/Warp", false), "200");
  await Idle();
  await Status().filter({hasNotText: "cannot be saved"}).waitFor();
  assert.equal(await Status().textContent(), "sample.sfc: original ROM, 320 rooms.");

  // A refused file's message goes once the next file is opened.
  const wrong = path.join(path.dirname(Sample("sample.sfc")), "notes.txt");
  fs.writeFileSync(wrong, "not a ROM\n");
  await RomChooser().setInputFiles(wrong);
  await Alert().filter({hasText: "notes.txt was not opened"}).waitFor();
  await Button("Download RoomHeaders.txt").click();
  await RomChooser().setInputFiles(Sample("other.sfc"));
  await StatusOf("other.sfc").waitFor();
  assert.equal(await Alert().textContent(), "");
});

test("the name that a download is said by is the name that the browser saves it under", async () => {
  const rom = Sample('Zelda: a "link" <to> the past?|*.sfc');
  fs.copyFileSync(Sample("sample.sfc"), rom);
  await OpenRom(rom);
  await Type(Field(5, "Hole/Warp", false), "200");
  for (const button of ["Download new ROM", "Download patch (BPS)"]) {
    const [download] = await Promise.all([page.waitForEvent("download"), Button(button).click()]);
    const saved = download.suggestedFilename();
    assert.match(saved, /^_Zelda_ a _link_ _to_ the past___\.(sfc|bps)$/, button);
    await WaitForAnnouncement(new RegExp(`^Downloading ${saved.replace(/[.?*|()[\]{}^$+\\]/g, "\\$&")}\\.$`));
    await download.cancel();
  }
});

test("a private window: the status says so, and leaving asks while no file known to be written holds the edits", async () => {
  // The picker: none (as in a browser without one), one that writes the file, one that the user
  // closes. A download that the browser refuses (acceptDownloads: false) is not known either way.
  const pickers = [
    {name: "no file picker", picker: "none", says: /^Downloading _sample\.sfc\.$/, kept: false},
    {name: "a file picker that writes", picker: "writes", says: /^Saved _sample\.sfc\.$/, kept: true},
    {name: "a file picker closed", picker: "cancelled", says: /^Not saved: the choice of where to save _sample\.sfc was cancelled\.$/,
     kept: false},
  ];
  for (const {name, picker, says, kept} of pickers) {
    const {context, page: tab} = await NewContext({acceptDownloads: false}, {lasting: false});
    await tab.addInitScript((picker) => {
      if (picker === "none") {
        Object.defineProperty(window, "showSaveFilePicker", {value: undefined});
        return;
      }
      window.showSaveFilePicker = async ({suggestedName}) => {
        if (picker === "cancelled") throw new DOMException("The user aborted a request.", "AbortError");
        return {createWritable: async () => ({
          write: async (blob) => { window.tamzilWritten = {name: suggestedName, size: blob.size}; },
          close: async () => {},
        })};
      };
    }, picker);
    await tab.reload();
    await tab.locator("body[data-ready=true]").waitFor();
    const Leaving = () => tab.evaluate(() => {
      const event = new Event("beforeunload", {cancelable: true});
      window.dispatchEvent(event);
      return event.defaultPrevented;
    });
    await tab.getByLabel("ROM file", {exact: true}).setInputFiles(Sample("sample.sfc"));
    await tab.getByRole("status").filter({hasText: "Edits may be kept only while this window is open"}).waitFor();
    await Type(tab.getByLabel("Room 7 Hole/Warp value", {exact: true}), "200");
    assert.equal(await Leaving(), true, name);
    await tab.getByRole("button", {name: "Download new ROM", exact: true}).click();
    await tab.waitForFunction((source) => new RegExp(source).test(document.getElementById("announcement").textContent),
                              says.source);
    assert.equal(await Leaving(), !kept, `${name}: leaving after the save`);
    if (picker === "writes") {
      assert.deepEqual(await tab.evaluate(() => window.tamzilWritten), {name: "_sample.sfc", size: 0x1F8000 + 320 * 14},
                       "the new ROM: the block of 320 headers at 0x1F8000");
    }
    // Opening another ROM asks as leaving does, and says why.
    await tab.getByLabel("ROM file", {exact: true}).setInputFiles(Sample("other.sfc"));
    if (!kept) {
      const dialog = tab.getByRole("alertdialog", {name: "Discard your edits?"});
      await dialog.waitFor();
      assert.match(await dialog.textContent(), /This browser may keep them only while this window is open/, name);
      await dialog.getByRole("button", {name: "Discard edits"}).click();
    }
    await tab.getByRole("status").filter({hasText: "other.sfc"}).filter({hasNotText: "Reading "}).waitFor();
    await context.close();
  }
});

test("the alert says each field that becomes invalid once, with its own message, and names the others", async () => {
  await OpenRom(Sample("sample.sfc"));
  await page.evaluate(() => {
    window.tamzilAlerts = [];
    new MutationObserver(() => window.tamzilAlerts.push(document.getElementById("message").textContent))
      .observe(document.getElementById("message"), {childList: true, characterData: true, subtree: true});
  });
  const first = Field(7, "Staircase2", false);
  const second = Field(9, "Hole/Warp", true);
  await Type(first, "300");
  await Type(first, "300");
  await first.press("Tab");
  const firstSaid = await Alert().textContent();
  assert.match(firstSaid, /^Room 7: /);
  await Type(second, "9");
  const both = await Alert().textContent();
  assert.match(both, /^Room 9: .*\nAlso invalid: Room 7 Staircase2 value\.$/s);
  assert.notEqual(both.split("\n")[0], firstSaid);
  await Type(second, "9");
  assert.deepEqual(await page.evaluate(() => window.tamzilAlerts), [firstSaid, both]);
  await Type(second, "1");
  assert.equal(await Alert().textContent(), firstSaid);
});

test("each fact is said once: a loaded file, restored edits and a revert of every room say their count", async () => {
  const exported = ExportedText(Sample("sample.sfc"));
  let text = exported;
  for (const room of [3, 4, 5]) text = ReplaceRoomLine(text, room, `${room}:1-1,2-2,3-3,4-0,5-1`);
  const loaded = path.join(path.dirname(Sample("sample.sfc")), "edited.txt");
  fs.writeFileSync(loaded, text);
  // The page's timers run on a clock that the test moves past the count's settling, where it
  // would say the count if it were to: no wait on the wall clock.
  await page.clock.install();
  await Reload();
  await OpenRom(Sample("sample.sfc"));
  const Said = () => page.evaluate(() => window.tamzilSaid);
  const Settled = () => page.clock.runFor(1600);
  await page.evaluate(() => {
    window.tamzilSaid = [];
    new MutationObserver(() => window.tamzilSaid.push(document.getElementById("announcement").textContent))
      .observe(document.getElementById("announcement"), {childList: true, characterData: true, subtree: true});
  });
  await TextChooser().setInputFiles(loaded);
  await page.locator("#announcement").filter({hasText: /^Loaded/}).waitFor();
  await Settled();
  assert.deepEqual(await Said(), ["Loaded edited.txt: it edits 3 rooms."]);
  await Idle();
  await Reload();
  await RomChooser().setInputFiles(Sample("sample.sfc"));
  await Dialog("Restore your edits?").getByRole("button", {name: "Restore edits"}).click();
  await page.locator("#announcement").filter({hasText: /^Restored/}).waitFor();
  await page.evaluate(() => {
    window.tamzilSaid = [document.getElementById("announcement").textContent];
    new MutationObserver(() => window.tamzilSaid.push(document.getElementById("announcement").textContent))
      .observe(document.getElementById("announcement"), {childList: true, characterData: true, subtree: true});
  });
  await Settled();
  assert.deepEqual(await Said(), ["Restored the edits of 3 rooms."]);
  await Button("Revert all rooms").click();
  const dialog = Dialog("Discard your edits?");
  if (await dialog.isVisible()) await dialog.getByRole("button", {name: "Discard edits"}).click();
  await page.locator("#announcement").filter({hasText: /^Reverted/}).waitFor();
  await Settled();
  assert.deepEqual(await Said(), ["Restored the edits of 3 rooms.", "Reverted all rooms to the ROM's exits."]);
});
