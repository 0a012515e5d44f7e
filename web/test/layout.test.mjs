// End-to-end tests of build/web/Tamzil.html on every screen and under every hand: narrow and wide
// layouts, the table's keys, "Go to room", the hexadecimal view, the picture's links, and an
// axe-core audit of the page in each of its states.
import {test} from "node:test";
import assert from "node:assert/strict";
import fs from "node:fs";
import path from "node:path";
import {
  Alert, DownloadOf, ExportedText, Field, GeneratedRom, HasFocus, OpenRom, Reload, Sample, UsePage, page, root,
} from "./helpers.mjs";

UsePage();

const kAxe = fs.readFileSync(path.join(root, "web/test/node_modules/axe-core/axe.min.js"), "utf8");
const kPhone = {width: 390, height: 844};

// Whether the page scrolls sideways, and whether it scrolls at all.
// Has rooms 1 to 8 lead to room 9, more than the picture draws, and selects room 9.
async function LeadToRoom9() {
  await page.getByLabel("Show only the rooms that changed").uncheck();
  for (let room = 1; room <= 8; ++room) {
    await Field(room, "Hole/Warp", false).fill("9");
    await Field(room, "Hole/Warp", false).press("Tab");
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
      const own = await field.inputValue();
      const edited = own === "3" ? "2" : "3";
      await field.fill(edited);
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
  const below = await page.evaluate(() => Number(document.activeElement.dataset.room));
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
  const below = await page.evaluate(() => Number(document.activeElement.dataset.room));
  assert.ok(below > 5, `PageDown reached room ${below}`);
  await page.keyboard.press("PageUp");
  assert.ok(await HasFocus(Field(1, "Hole/Warp", false)), "PageUp did not come back");

  // A field takes the focus with its text selected; Escape puts back the text from before.
  const field = Field(1, "Hole/Warp", false);
  const before = await field.inputValue();
  await page.keyboard.type("9");
  assert.equal(await field.inputValue(), "9");
  await page.keyboard.press("Escape");
  assert.equal(await field.inputValue(), before);
  assert.doesNotMatch(await field.getAttribute("class"), /edited/);

  // Tab leaves the table for the picture at once, and Shift+Tab comes back to the same field.
  await page.keyboard.press("Tab");
  assert.equal(await page.evaluate(() => document.activeElement.closest("#picture") !== null), true);
  await page.keyboard.press("Shift+Tab");
  assert.ok(await HasFocus(field));
  assert.equal(await page.locator("#rooms input[tabindex='0']").count(), 1);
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

test("the hexadecimal view shows and takes hexadecimal, and the downloads stay as they are", async () => {
  await OpenRom(Sample("sample.sfc"));
  await Field(5, "Hole/Warp", false).fill("32");
  await Field(5, "Hole/Warp", false).press("Tab");
  const decimal = await DownloadOf("Download RoomHeaders.txt");
  const hexadecimal = page.getByLabel("Hexadecimal numbers");
  await hexadecimal.check();
  assert.equal(await page.getByRole("rowheader", {name: "0x105", exact: true}).count(), 1);
  assert.equal(await Field(5, "Hole/Warp", false).inputValue(), "0x20");
  for (const typed of ["0x21", "21", "0X21"]) {
    await Field(5, "Hole/Warp", false).fill(typed);
    await Field(5, "Hole/Warp", false).press("Tab");
    assert.equal(await Field(5, "Hole/Warp", false).inputValue(), "0x21", typed);
  }
  await Field(5, "Staircase1", false).fill("0x100");
  assert.equal(await Alert().textContent(), "Room 0x5: Staircase1 value 0x100 is out of range 0x0-0xFF");
  await Field(5, "Staircase1", false).fill("0x1f");
  assert.match(await page.getByRole("group", {name: "Where the exits of room 0x5 lead"}).textContent(),
               /Staircase1 0x1F-/);
  // RoomHeaders.txt stays decimal: the same edits as typed in decimal give the same file.
  await Field(5, "Hole/Warp", false).fill("0x20");
  const own = Number(ExportedText(Sample("sample.sfc")).match(/^5:\d+-\d,(\d+)-/m)[1]);
  await Field(5, "Staircase1", false).fill(own.toString(16));
  await Field(5, "Staircase1", false).press("Tab");
  assert.ok((await DownloadOf("Download RoomHeaders.txt")).bytes.equals(decimal.bytes));

  await Reload();
  assert.ok(await hexadecimal.isChecked(), "the choice was not remembered");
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
  for (let room = 20; room < 40; ++room) await Field(room, "Hole/Warp", false).fill("7");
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
// holds each of the 3,200 by its name, with an 8 MiB ROM open, wide and narrow.
test("the accessibility tree holds every field of the table by its name at both sizes", async () => {
  const exits = ["Hole/Warp", "Staircase1", "Staircase2", "Staircase3/Door1", "Staircase4/Door2"];
  const expected = [];
  for (let room = 0; room < 320; ++room) {
    for (const exit of exits) expected.push(`Room ${room} ${exit} value`, `Room ${room} ${exit} plane`);
  }
  const session = await page.context().newCDPSession(page);
  for (const size of [{width: 1366, height: 768}, kPhone]) {
    await page.setViewportSize(size);
    await Reload();
    await OpenRom(GeneratedRom("large.sfc", "--seed", "8", "--size", String(8 << 20)));
    await Field(319, "Staircase4/Door2", true).waitFor({state: "attached"});
    const {nodes} = await session.send("Accessibility.getFullAXTree");
    const named = nodes.filter((node) => !node.ignored && node.role?.value === "textbox" &&
                                         /^Room \d+ /.test(node.name?.value ?? ""))
                       .map((node) => node.name.value);
    assert.deepEqual(named.sort(), [...expected].sort(), `${size.width}x${size.height}`);
  }
  await session.detach();
});

// Every state of the page, in both schemes and at both sizes, with no serious or critical finding.
test("axe-core finds nothing serious in any state, scheme or size", async () => {
  const states = [
    ["no ROM open", async () => {}],
    ["a ROM open", () => OpenRom(Sample("sample.sfc"))],
    ["an invalid field", () => Field(7, "Staircase2", false).fill("300")],
    ["the filter on", () => page.getByLabel("Show only the rooms that changed").check()],
    ["the hexadecimal view", () => page.getByLabel("Hexadecimal numbers").check()],
    ["another ROM chosen for the patch", async () => {
      const [chooser] = await Promise.all([page.waitForEvent("filechooser"),
                                           page.getByLabel("Patch from", {exact: true}).selectOption("other")]);
      await chooser.setFiles(Sample("other.sfc"));
      await page.locator("#patch-from").filter({hasText: "other.sfc"}).waitFor();
    }],
    ["the picture's list of more rooms leading to a room open", async () => {
      await LeadToRoom9();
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
  for (const [state, enter] of states) {
    await enter();
    for (const colorScheme of ["light", "dark"]) {
      for (const size of [{width: 1366, height: 768}, kPhone]) {
        await page.emulateMedia({colorScheme});
        await page.setViewportSize(size);
        await page.evaluate(kAxe);
        const violations = await page.evaluate(async () => (await axe.run(document)).violations
          .filter((violation) => violation.impact === "serious" || violation.impact === "critical")
          .map((violation) => `${violation.id}: ${violation.nodes.slice(0, 3).map((node) => node.target).join(" ")}`));
        for (const violation of violations) findings.push(`${state}, ${colorScheme}, ${size.width}px: ${violation}`);
      }
    }
  }
  assert.deepEqual(findings, []);
});

test("forced colours keep a mark of the selected row and of an invalid field", async () => {
  await OpenRom(Sample("sample.sfc"));
  await page.emulateMedia({forcedColors: "active"});
  await Field(7, "Staircase2", false).fill("300");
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
