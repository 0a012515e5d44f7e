// End-to-end tests of build/web/Tamzil.html on every screen and under every hand: narrow and wide
// layouts, the table's keys, "Go to room", the hexadecimal view, the picture's links, and an
// axe-core audit of the page in each of its states.
import {test} from "node:test";
import assert from "node:assert/strict";
import fs from "node:fs";
import path from "node:path";
import {
  Alert, Button, Commit, DownloadOf, ExitOf, ExportedText, Field, GeneratedRom, HasFocus, Idle, OpenRom, Reload,
  Sample, Type, UsePage, ValueOf, page, root,
} from "./helpers.mjs";

UsePage();

const kAxe = fs.readFileSync(path.join(root, "web/test/node_modules/axe-core/axe.min.js"), "utf8");
const kPhone = {width: 390, height: 844};

// Whether the page scrolls sideways, and whether it scrolls at all.
// Has rooms 1 to 8 lead to room 9, more than the picture draws, and selects room 9; `shown` gives
// a room's number as the view shows it.
async function LeadToRoom9(shown = String) {
  await page.getByLabel("Show only the rooms that changed").uncheck();
  for (let room = 1; room <= 8; ++room) {
    await Type(Field(shown(room), "Hole/Warp", false), "9");
    await Field(shown(room), "Hole/Warp", false).press("Tab");
  }
  await page.locator('#map [data-room="9"]').click();
}

function PageScroll() {
  return page.evaluate(() => {
    const html = document.documentElement;
    return {sideways: html.scrollWidth > html.clientWidth, down: html.scrollHeight > html.clientHeight};
  });
}

async function OnScreen(locator) {
  const box = await locator.boundingBox();
  const size = page.viewportSize();
  return box !== null && box.x >= 0 && box.y >= 0 && box.x + box.width <= size.width &&
         box.y + box.height <= size.height;
}

test("every exit of a room can be seen and edited at a phone's width and at 1024x768", async () => {
  await page.setViewportSize(kPhone);
  await OpenRom(Sample("sample.sfc"));
  assert.equal((await PageScroll()).sideways, false, "the page scrolls sideways at 390 px");
  for (const room of [0, 319]) {
    for (const exit of ["Hole/Warp", "Staircase4/Door2"]) {
      const field = Field(room, exit, true);
      await field.scrollIntoViewIfNeeded();
      assert.ok(await OnScreen(field), `room ${room} ${exit} is off the screen`);
      const own = await ValueOf(field);
      const edited = own === "3" ? "2" : "3";
      await Type(field, edited);
      // An edited field is marked beyond its colour, and its description says what the ROM has.
      assert.match(await field.getAttribute("class"), /\bedited\b/);
      assert.equal(await field.evaluate((input) => getComputedStyle(input).fontWeight), "700");
      assert.equal(await field.getAttribute("title"), `edited; the ROM has ${own}`);
    }
  }
  assert.equal((await PageScroll()).sideways, false);
  // PageDown moves by a screen of rows where the page scrolls as a whole, too.
  await Field(0, "Hole/Warp", false).focus();
  await page.keyboard.press("PageDown");
  const below = await page.evaluate(() => Number(document.activeElement.closest("tr").dataset.room));
  assert.ok(below > 0 && below < 10, `PageDown at 390 px reached room ${below}`);

  // At 1024x768 a row's five exits are all on screen and the page itself does not scroll.
  await page.setViewportSize({width: 1024, height: 768});
  for (const exit of ["Hole/Warp", "Staircase4/Door2"]) {
    assert.ok(await OnScreen(Field(0, exit, true)), `room 0 ${exit} is off the screen at 1024 px`);
  }
  assert.deepEqual(await PageScroll(), {sideways: false, down: false});
});

test("the table is one Tab stop whose keys move the focus as a grid's do", async () => {
  await OpenRom(Sample("sample.sfc"));
  const start = Field(5, "Hole/Warp", false);
  await start.click();
  const moves = [
    ["ArrowRight", Field(5, "Hole/Warp", true)],
    ["ArrowRight", Field(5, "Staircase1", false)],
    ["ArrowLeft", Field(5, "Hole/Warp", true)],
    ["ArrowDown", Field(6, "Hole/Warp", true)],
    ["ArrowUp", Field(5, "Hole/Warp", true)],
    ["End", Field(5, "Staircase4/Door2", true)],
    ["Home", Field(5, "Hole/Warp", false)],
    ["Control+End", Field(319, "Hole/Warp", false)],
    ["Control+Home", Field(0, "Hole/Warp", false)],
    // Enter opens the cell's editor, which then has the field's name, and Enter in it commits and
    // moves down.
    ["Enter", Field(0, "Hole/Warp", false)],
    ["Enter", Field(1, "Hole/Warp", false)],
  ];
  for (const [key, to] of moves) {
    await page.keyboard.press(key);
    assert.ok(await HasFocus(to), `${key} did not reach ${await to.getAttribute("aria-label")}`);
    // The field reached is in sight: clear of the sticky header and inside the table's box.
    const [field, head, box] = await Promise.all([to.boundingBox(), page.locator("thead").boundingBox(),
                                                  page.locator("#rooms-fields").boundingBox()]);
    assert.ok(field.y >= head.y + head.height && field.y + field.height <= box.y + box.height,
              `${key} left ${await to.getAttribute("aria-label")} out of sight`);
  }
  await page.keyboard.press("PageDown");
  const below = await page.evaluate(() => Number(document.activeElement.closest("tr").dataset.room));
  assert.ok(below > 5, `PageDown reached room ${below}`);
  await page.keyboard.press("PageUp");
  assert.ok(await HasFocus(Field(1, "Hole/Warp", false)), "PageUp did not come back");

  // A field takes the focus with its text selected; Escape puts back the text from before.
  const field = Field(1, "Hole/Warp", false);
  const before = await ValueOf(field);
  await page.keyboard.type("9");
  assert.equal(await ValueOf(field), "9");
  await page.keyboard.press("Escape");
  assert.equal(await ValueOf(field), before);
  assert.doesNotMatch(await field.getAttribute("class"), /edited/);

  // Tab leaves the table for the picture at once, and Shift+Tab comes back to the same field.
  await page.keyboard.press("Tab");
  assert.equal(await page.evaluate(() => document.activeElement.closest("#picture") !== null), true);
  await page.keyboard.press("Shift+Tab");
  assert.ok(await HasFocus(field));
  assert.equal(await page.locator("#rooms-table [tabindex='0']").count(), 1);
});

test("Go to room takes a decimal or 0x number and says when it is no room", async () => {
  await OpenRom(Sample("sample.sfc"));
  const goTo = page.getByLabel("Go to room", {exact: true});
  await goTo.fill("0x105");
  await goTo.press("Enter");
  assert.ok(await HasFocus(Field(261, "Hole/Warp", false)));
  assert.match(await page.locator("tr.selected th").textContent(), /^261$/);
  for (const [text, says] of [["400", "There is no room 400: the rooms are 0 to 319"],
                              ["room", "Type a room number, such as 261 or 0x105"]]) {
    await goTo.fill(text);
    await goTo.press("Enter");
    assert.equal(await goTo.getAttribute("aria-invalid"), "true");
    assert.equal(await goTo.evaluate((field) => field.validationMessage), says);
    assert.equal(await page.locator("#go-to-message").textContent(), says);
  }
});

test("the hexadecimal view shows, names and takes hexadecimal, says numbers in it, and the downloads stay as they are",
     async () => {
  await OpenRom(Sample("sample.sfc"));
  await Type(Field(5, "Hole/Warp", false), "32");
  await Field(5, "Hole/Warp", false).press("Tab");
  const decimal = await DownloadOf("Download RoomHeaders.txt");
  const hexadecimal = page.getByLabel("Hexadecimal numbers");
  await hexadecimal.check();
  assert.equal(await page.getByRole("rowheader", {name: "0x105", exact: true}).count(), 1);
  // The fields are named with the rooms' numbers as the view shows them, rows beyond the first
  // screen too, and the editor while it is open.
  assert.equal(await Field(150, "Hole/Warp", false).count(), 0);
  assert.equal(await Field("0x96", "Staircase4/Door2", true).count(), 1);
  const Room5 = (exit) => Field("0x5", exit, false);
  assert.equal(await ValueOf(Room5("Hole/Warp")), "0x20");
  for (const typed of ["0x21", "21", "0X21"]) {
    await Type(Room5("Hole/Warp"), typed);
    await Room5("Hole/Warp").press("Tab");
    assert.equal(await ValueOf(Room5("Hole/Warp")), "0x21", typed);
  }
  await Type(Room5("Staircase1"), "0x100");
  assert.equal(await Alert().textContent(), "Room 0x5: Staircase1 value 0x100 is out of range 0x0-0xFF");
  // Its messages give a number typed without 0x as the hexadecimal number it is.
  await Type(Room5("Staircase1"), "256");
  assert.equal(await Alert().textContent(), "Room 0x5: Staircase1 value 0x256 is out of range 0x0-0xFF");
  await Type(Room5("Staircase1"), "0x1f");
  assert.match(await page.getByRole("group", {name: "Where the exits of room 0x5 lead"}).textContent(),
               /Staircase1 0x1F-/);
  // A number being typed is neither marked nor said invalid while more typing can make it one;
  // it is once no more typing can, or once it is taken.
  for (const typed of ["", "0", "0x", "0x2"]) {
    await Type(Room5("Staircase2"), typed);
    assert.equal(await Alert().textContent(), "", `"${typed}" raised an alert`);
    assert.equal(await Room5("Staircase2").getAttribute("aria-invalid"), null, `"${typed}" is marked invalid`);
  }
  await Type(Room5("Staircase2"), "0xg");
  assert.equal(await Alert().textContent(), "Room 0x5: unexpected 'x' after Staircase2 value");
  await Type(Room5("Staircase2"), "0x");
  assert.equal(await Alert().textContent(), "");
  await Room5("Staircase2").press("Enter");
  assert.equal(await Alert().textContent(), "Room 0x5: unexpected 'x' after Staircase2 value");
  assert.equal(await Room5("Staircase2").getAttribute("aria-invalid"), "true");

  // RoomHeaders.txt stays decimal: the same edits as typed in decimal give the same file.
  await Type(Room5("Hole/Warp"), "0x20");
  const rom = ExportedText(Sample("sample.sfc"));
  const own = Number(rom.match(/^5:\d+-\d,(\d+)-/m)[1]);
  await Type(Room5("Staircase1"), own.toString(16));
  await Room5("Staircase1").press("Tab");
  await Commit(Room5("Staircase2"), `0x${Number(ExitOf(rom, 5, "Staircase2", false)).toString(16)}`);
  assert.ok((await DownloadOf("Download RoomHeaders.txt")).bytes.equals(decimal.bytes));

  await Reload();
  assert.ok(await hexadecimal.isChecked(), "the choice was not remembered");
});

// Japanese input methods type full-width digits, which are digits to the page.
test("full-width digits are taken as digits, in a field and in Go to room", async () => {
  await OpenRom(Sample("sample.sfc"));
  await Commit(Field(5, "Hole/Warp", false), "\uff11\uff12", "Enter");
  assert.equal(await ValueOf(Field(5, "Hole/Warp", false)), "12");
  await Commit(Field(5, "Staircase1", false), "\u3000\uff13\uff10\uff10", "Enter");
  assert.equal(await Alert().textContent(), "Room 5: Staircase1 value 300 is out of range 0-255");
  await page.getByLabel("Hexadecimal numbers").check();
  await Commit(Field("0x5", "Staircase1", false), "\uff10\uff58\uff11\uff26", "Enter");
  assert.equal(await ValueOf(Field("0x5", "Staircase1", false)), "0x1F");
  assert.equal(await Alert().textContent(), "");
  const goTo = page.getByLabel("Go to room", {exact: true});
  await goTo.fill("\uff10\uff58\uff11\uff10\uff15");
  await goTo.press("Enter");
  assert.ok(await HasFocus(Field("0x105", "Hole/Warp", false)));
});

test("the picture's links say where they lead, more rooms are one control away, none without a ROM",
     async () => {
  assert.equal(await page.locator("#picture a").count(), 0, "links with no ROM open");
  // Nor any number that could pass for an exit's.
  assert.doesNotMatch(await page.locator("#picture svg").textContent(), /\d-\d/);
  assert.equal(await page.getByText("no ROM open", {exact: true}).count(), 5);
  assert.equal(await page.getByRole("img", {name: "Where the exits of room 0 lead"}).count(), 1);
  await OpenRom(Sample("sample.sfc"));
  // Twenty rooms lead to room 7 by their Hole/Warp once it holds 7.
  for (let room = 20; room < 40; ++room) await Type(Field(room, "Hole/Warp", false), "7");
  await page.getByRole("rowheader", {name: "7", exact: true}).click();
  const picture = page.getByRole("group", {name: "Where the exits of room 7 lead"});
  assert.equal(await picture.getByRole("link", {name: "Room 20 leads here by Hole/Warp", exact: true}).count(), 1);
  const more = page.locator("#picture details summary");
  assert.match(await more.textContent(), /^and \d+ more rooms leading here$/);
  await more.click();
  await page.getByRole("link", {name: "Room 39 leads here by Hole/Warp", exact: true}).click();
  assert.match(await page.locator("tr.selected th").textContent(), /^39$/);
  assert.equal(await page.getByRole("link", {name: "Hole/Warp of room 39 leads to room 7", exact: true}).count(), 1);
});

// A screen reader meets every field of the table, in view or not: Chromium's accessibility tree
// holds each of the 3,200 by its name, with its number as its value, with an 8 MiB ROM open,
// wide and narrow; the numbers are those of the exported RoomHeaders.txt.
test("the accessibility tree holds every field of the table by its name and number at both sizes", async () => {
  const rom = GeneratedRom("large.sfc", "--seed", "8", "--size", String(8 << 20));
  const text = ExportedText(rom);
  const exits = ["Hole/Warp", "Staircase1", "Staircase2", "Staircase3/Door1", "Staircase4/Door2"];
  const expected = [];
  for (let room = 0; room < 320; ++room) {
    for (const exit of exits) {
      for (const plane of [false, true]) {
        expected.push(`Room ${room} ${exit} ${plane ? "plane" : "value"}: ${ExitOf(text, room, exit, plane)}`);
      }
    }
  }
  const session = await page.context().newCDPSession(page);
  for (const size of [{width: 1366, height: 768}, kPhone]) {
    await page.setViewportSize(size);
    await Reload();
    await OpenRom(rom);
    const {nodes} = await session.send("Accessibility.getFullAXTree");
    const named = nodes.filter((node) => !node.ignored && node.role?.value === "textbox" &&
                                         /^Room \d+ /.test(node.name?.value ?? ""))
                       .map((node) => `${node.name.value}: ${node.value?.value}`);
    assert.deepEqual(named.sort(), [...expected].sort(), `${size.width}x${size.height}`);
  }
  await session.detach();
});

// The grid's editor: opened by a digit (which it then holds), Enter, F2, a double click; committed
// by Enter (moving down), Tab (leaving the table), an arrow key or a click elsewhere; Escape puts
// the text back. Each commit is one step of Undo, and the cell shows the number as the state has it.
test("the editor opens on a digit, Enter, F2 or a double click, commits on Enter, Tab, an arrow or leaving, and Escape cancels",
     async () => {
  await OpenRom(Sample("sample.sfc"));
  const rom = ExportedText(Sample("sample.sfc"));
  const IsEditor = (field) => field.evaluate((element) => element.tagName === "INPUT" && element === document.activeElement);
  const cases = [
    {open: (field) => field.press("7"), typed: "7", commit: "Enter", then: Field(11, "Staircase1", false), shown: "7"},
    {open: (field) => field.press("Enter"), typed: "012", commit: "ArrowDown", then: Field(11, "Staircase1", false), shown: "12"},
    {open: (field) => field.press("F2"), typed: "13", commit: "ArrowUp", then: Field(9, "Staircase1", false), shown: "13"},
    {open: (field) => field.dblclick(), typed: "14", commit: "Tab", then: page.locator("#picture a:focus"), shown: "14"},
    {open: (field) => field.press("F2"), typed: "15", commit: "click", then: Field(20, "Hole/Warp", false), shown: "15"},
    {open: (field) => field.press("9"), typed: "9", commit: "Escape", then: Field(10, "Staircase1", false), shown: "15"},
  ];
  for (const {open, typed, commit, then, shown} of cases) {
    const field = Field(10, "Staircase1", false);
    await field.focus();
    await open(field);
    assert.ok(await IsEditor(field), `${commit}: no editor open`);
    if (typed.length > 1) await Type(field, typed);
    assert.equal(await ValueOf(field), typed);
    if (commit === "click") await Field(20, "Hole/Warp", false).click();
    else await page.keyboard.press(commit);
    assert.ok(await HasFocus(then), `${commit} did not reach where it leads`);
    assert.deepEqual(await field.evaluate((cell) => [cell.tagName, cell.textContent]), ["SPAN", shown], commit);
  }
  assert.equal(await page.locator("#rooms-table input").count(), 0, "an editor is left open");
  // Five commits changed the field, each one step of Undo; Escape changed nothing.
  for (const shown of ["14", "13", "12", "7", ExitOf(rom, 10, "Staircase1", false)]) {
    await Button("Undo").click();
    assert.equal(await ValueOf(Field(10, "Staircase1", false)), shown);
  }
  assert.equal(await Button("Undo").isDisabled(), true);
});

// A spreadsheet's two modes: typing on a selected cell replaces its text, and any arrow then
// takes it and moves; F2, Enter or a double click edit the text in place, where Left, Right, Home
// and End move the caret, Up, Down, Tab and Enter take it and move, and Escape puts it back.
test("typing on a cell replaces its text; F2, Enter or a double click edit it, with the caret's keys in the text", async () => {
  await OpenRom(Sample("sample.sfc"));
  const cell = Field(10, "Staircase1", false);
  await Commit(cell, "12", "Enter");
  const Editing = async (text) => {
    assert.ok(await cell.evaluate((element) => element.tagName === "INPUT" && element === document.activeElement),
              `no editor holds ${text}`);
    assert.equal(await ValueOf(cell), text);
  };
  const steps = [
    // The keys of the issue: F2, End, Backspace, 7 edit the end of the text.
    [() => cell.focus(), ["F2", "End", "Backspace", "7"], () => Editing("17")],
    [null, ["Home", "1", "ArrowRight", "ArrowLeft", "Delete"], () => Editing("17")],
    [null, ["Escape"], async () => assert.ok(await HasFocus(cell))],
    [null, ["Enter", "ArrowLeft", "5"], () => Editing("152")],
    [null, ["ArrowDown"], async () => assert.ok(await HasFocus(Field(11, "Staircase1", false)))],
    [() => cell.dblclick(), ["ArrowLeft", "Backspace"], () => Editing("12")],
    [null, ["ArrowUp"], async () => assert.ok(await HasFocus(Field(9, "Staircase1", false)))],
    // Typed on the cell, the text is replaced, and Left, Right, Home and End take it and move.
    [() => cell.focus(), ["9", "ArrowLeft"], async () => assert.ok(await HasFocus(Field(10, "Hole/Warp", true)))],
    [() => cell.focus(), ["8", "End"], async () => assert.ok(await HasFocus(Field(10, "Staircase4/Door2", true)))],
    // F2 in typing turns it to editing.
    [() => cell.focus(), ["4", "F2", "ArrowLeft", "3"], () => Editing("34")],
    [null, ["Tab"], async () => assert.ok(await HasFocus(page.locator("#picture a").first()))],
  ];
  // What the cell shows once its editor is closed, step by step.
  const shown = [null, null, "12", null, "152", null, "12", "9", "8", null, "34"];
  for (const [index, [start, keys, check]] of steps.entries()) {
    if (start) await start();
    for (const key of keys) await page.keyboard.press(key);
    await check();
    if (shown[index] !== null) {
      assert.deepEqual(await cell.evaluate((element) => [element.tagName, element.textContent]), ["SPAN", shown[index]],
                       keys.join(" "));
    }
  }
});

// Find in page finds the numbers of the table, which are text.
test("Find in page finds an exit's number in its cell", async () => {
  await OpenRom(Sample("sample.sfc"));
  await Commit(Field(300, "Hole/Warp", false), "123", "Enter");
  const found = await page.evaluate(() => {
    // From the start of room 300's row, the next match is its first cell.
    getSelection().collapse(document.getElementById("room-300"), 0);
    if (!window.find("123", false, false, false, false, false, false)) return "nothing";
    return getSelection().anchorNode.parentElement.getAttribute("aria-label");
  });
  assert.equal(found, "Room 300 Hole/Warp value");
});

// Every state of the page, audited once on one viewport, with no serious or critical finding; the
// states take the light and the dark scheme in turn, so that each scheme is audited.
test("axe-core finds nothing serious in any state, in either scheme", async () => {
  const states = [
    ["no ROM open", async () => {}],
    ["a ROM open", () => OpenRom(Sample("sample.sfc"))],
    ["an invalid field", () => Type(Field(7, "Staircase2", false), "300")],
    ["a block of fields selected", async () => {
      await Field(3, "Hole/Warp", false).click();
      await Field(4, "Staircase1", false).click({modifiers: ["Shift"]});
    }],
    ["the filter on", () => page.getByLabel("Show only the rooms that changed").check()],
    ["the hexadecimal view", () => page.getByLabel("Hexadecimal numbers").check()],
    ["another ROM chosen for the patch", async () => {
      const [chooser] = await Promise.all([page.waitForEvent("filechooser"),
                                           page.getByLabel("Patch from", {exact: true}).selectOption("other")]);
      await chooser.setFiles(Sample("other.sfc"));
      await page.locator("#patch-from").filter({hasText: "other.sfc"}).waitFor();
    }],
    ["the picture's list of more rooms leading to a room open", async () => {
      await LeadToRoom9((room) => `0x${room.toString(16).toUpperCase()}`);
      await page.locator("#picture summary").click();
    }],
    ["the map larger, with every link and one-way links marked", async () => {
      await page.locator('#map [data-room="146"]').click();
      await page.getByLabel("all rooms").check();
      await page.getByLabel("Mark one-way links").check();
      await page.getByLabel("Larger map").check();
    }],
  ];
  const findings = [];
  await page.setViewportSize({width: 1366, height: 768});
  await page.evaluate(kAxe);
  for (const [index, [state, enter]] of states.entries()) {
    await enter();
    const colorScheme = index % 2 ? "dark" : "light";
    await page.emulateMedia({colorScheme});
    const violations = await page.evaluate(async () => (await axe.run(document)).violations
      .filter((violation) => violation.impact === "serious" || violation.impact === "critical")
      .map((violation) => `${violation.id}: ${violation.nodes.slice(0, 3).map((node) => node.target).join(" ")}`));
    for (const violation of violations) findings.push(`${state}, ${colorScheme}: ${violation}`);
  }
  await page.emulateMedia({colorScheme: "light"});
  assert.deepEqual(findings, []);
});

test("forced colours keep a mark of the selected row and of an invalid field", async () => {
  await OpenRom(Sample("sample.sfc"));
  await page.emulateMedia({forcedColors: "active"});
  await Type(Field(7, "Staircase2", false), "300");
  await page.locator("#rom-kind").focus();
  const Outline = (locator) => locator.evaluate((element) => getComputedStyle(element).outlineStyle);
  assert.notEqual(await Outline(page.locator("tr.selected")), "none");
  assert.equal(await Outline(Field(7, "Staircase2", false)), "dashed");
  assert.equal(await Outline(Field(7, "Staircase1", false)), "none");
  await page.emulateMedia({forcedColors: "none"});
});

test("the picture's list of more rooms leading here is made of targets 24 px tall", async () => {
  await OpenRom(Sample("sample.sfc"));
  await LeadToRoom9();
  const summary = page.locator("#picture summary");
  assert.equal(await summary.count(), 1, "room 9 has no list of more rooms");
  await summary.click();
  const heights = await page.evaluate(() => [document.querySelector("#picture summary"),
                                             ...document.querySelectorAll("#picture li a")]
    .map((target) => target.getBoundingClientRect().height));
  assert.ok(heights.length > 1 && heights.every((height) => height >= 24), `heights ${heights.join(", ")}`);
});

// A key that moves in the table leaves the picture of the room it moved to to be drawn when the
// page is idle, up to 100 ms later; a Tab pressed at once must land in that picture and stay.
test("Tab at once after an arrow or Enter lands on the picture's first link, and the focus stays there", async () => {
  await OpenRom(Sample("sample.sfc"));
  const moves = [["ArrowDown", 41], ["ArrowDown", 42], ["ArrowUp", 41], ["Enter", 42], ["ArrowDown", 43],
                 ["Enter", 44], ["ArrowUp", 43], ["Enter", 44]];
  for (const [key, room] of moves) {
    await Field(room + (key === "ArrowUp" ? 1 : -1), "Staircase1", false).focus();
    // Enter takes the text typed on the cell and moves down.
    if (key === "Enter") await page.keyboard.press("7");
    await page.keyboard.press(key);
    await page.keyboard.press("Tab");
    await Idle();
    await page.waitForTimeout(120);
    const focus = await page.evaluate(() => [document.activeElement.closest("#picture") !== null,
                                             document.querySelector("#picture svg").getAttribute("aria-label")]);
    assert.deepEqual(focus, [true, `Where the exits of room ${room} lead`], `Tab after ${key} to room ${room}`);
    assert.ok(await HasFocus(page.locator("#picture a").first()), `Tab after ${key} to room ${room}`);
  }
});

// 1366 px at 150 % and 1920 px at 200 % are 910 px and 960 px wide.
test("from 861 to 1023 px a row's ten fields show beside the picture, with no sideways scrolling", async () => {
  await OpenRom(Sample("sample.sfc"));
  for (const width of [861, 910, 960, 1023]) {
    await page.setViewportSize({width, height: 720});
    const [rooms, last] = await Promise.all([page.locator("#rooms-fields").boundingBox(),
                                             Field(0, "Staircase4/Door2", true).boundingBox()]);
    assert.ok(last.x + last.width <= rooms.x + rooms.width, `the fifth exit is cut off at ${width} px`);
    const sideways = await page.evaluate(() => {
      const box = document.getElementById("rooms-fields");
      return [box.scrollWidth > box.clientWidth, document.documentElement.scrollWidth > document.documentElement.clientWidth];
    });
    assert.deepEqual(sideways, [false, false], `${width} px`);
    assert.ok(await page.locator("#picture svg").isVisible(), `the picture is not beside the table at ${width} px`);
  }
});

// The contrast of a field's border against what lies behind it, in each scheme: 3:1 at least.
test("the fields' borders have 3:1 against what lies behind them in both schemes", async () => {
  await OpenRom(Sample("sample.sfc"));
  await Field(6, "Hole/Warp", false).click();
  const fields = {"Go to room": "#go-to-room", "Patch from": "#patch-source", "a cell of the selected row": "tr.selected .cell",
                  "a cell of another row": "#room-7 .cell", "the editor": ".editor"};
  await page.keyboard.press("F2");
  for (const colorScheme of ["light", "dark"]) {
    await page.emulateMedia({colorScheme});
    const ratios = await page.evaluate((fields) => {
      const Channels = (colour) => colour.match(/[\d.]+/g).map(Number);
      const Luminance = (colour) => {
        const [r, g, b] = Channels(colour).slice(0, 3).map((value) => value / 255)
          .map((value) => (value <= 0.04045 ? value / 12.92 : ((value + 0.055) / 1.055) ** 2.4));
        return 0.2126 * r + 0.7152 * g + 0.0722 * b;
      };
      const Behind = (element) => {
        for (let at = element.parentElement; at; at = at.parentElement) {
          const colour = getComputedStyle(at).backgroundColor;
          if ((Channels(colour)[3] ?? 1) > 0) return colour;
        }
        return "rgb(255, 255, 255)";
      };
      return Object.entries(fields).map(([name, selector]) => {
        const element = document.querySelector(selector);
        const [a, b] = [Luminance(getComputedStyle(element).borderTopColor), Luminance(Behind(element))];
        return [name, Math.round((Math.max(a, b) + 0.05) / (Math.min(a, b) + 0.05) * 100) / 100];
      });
    }, fields);
    for (const [name, ratio] of ratios) assert.ok(ratio >= 3, `${name}: ${ratio}:1 in the ${colorScheme} scheme`);
  }
  await page.emulateMedia({colorScheme: "light"});
});

// The text spacing that WCAG asks a page to bear (line height 1.5, letters 0.12 em, words 0.16 em,
// paragraphs 2 em) clips no text of the picture, in either base.
test("the text spacing that users set clips no text of the picture", async () => {
  await page.setViewportSize({width: 1366, height: 768});
  await OpenRom(Sample("sample.sfc"));
  await page.addStyleTag({content: "* { line-height: 1.5 !important; letter-spacing: 0.12em !important; " +
                                   "word-spacing: 0.16em !important; } p { margin-bottom: 2em !important; }"});
  for (const hexadecimal of [false, true]) {
    await page.getByLabel("Hexadecimal numbers").setChecked(hexadecimal);
    await Idle();
    const clipped = await page.evaluate(() => {
      const svg = document.querySelector("#picture svg").getBoundingClientRect();
      return [...document.querySelectorAll("#picture svg text")].filter((text) => {
        const box = text.getBoundingClientRect();
        return box.left < svg.left || box.right > svg.right || box.top < svg.top || box.bottom > svg.bottom;
      }).map((text) => text.textContent);
    });
    assert.deepEqual(clipped, [], hexadecimal ? "hexadecimal" : "decimal");
  }
});
