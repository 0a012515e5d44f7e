// End-to-end tests of the map of build/web/Tamzil.html: the arrows that it draws against the
// links of the RoomHeaders.txt that the command line exports, the edited exits, the keys and
// taps, what a screen reader hears, and the map as a file.
import {test} from "node:test";
import assert from "node:assert/strict";
import fs from "node:fs";
import {pathToFileURL} from "node:url";
import {DownloadOf, ExportedText, Field, HasFocus, OpenRom, Sample, Type, UsePage, page} from "./helpers.mjs";

UsePage();

const kRooms = 320;

// The exits of an exported RoomHeaders.txt: exits[room][exit] = {value, plane}.
function ExitsOf(text) {
  const exits = [];
  for (const [, room, pairs] of text.matchAll(/^(\d+):([^ /\n]*)/gm)) {
    exits[Number(room)] = pairs.split(",").map((pair) => {
      const [value, plane] = pair.split("-").map(Number);
      return {value, plane};
    });
  }
  return exits;
}

// Where an exit of `value` in `room` leads, as the room header table has it: the value is the low
// byte, the room's own high byte the rest; past the last room is no room.
function Destination(room, value) {
  const to = (room & 0x100) | value;
  return to < kRooms ? to : -1;
}

// The links of the text, "FROM.EXIT>TO": every exit that leads to a room.
function Links(exits, keep = () => true) {
  const links = [];
  exits.forEach((list, from) => list.forEach(({value}, exit) => {
    const to = Destination(from, value);
    if (to >= 0 && keep({from, exit, to, value})) links.push(`${from}.${exit}>${to}`);
  }));
  return links.sort();
}

// The arrows drawn in the map's `layer` ("selected" or "others"), each "FROM.EXIT>TO" with its
// classes after a space.
function Arrows(layer) {
  return page.locator(`#map .map-${layer} path`).evaluateAll((paths) => paths.map((path) =>
    `${path.dataset.from}.${path.dataset.exit}>${path.dataset.to}${path.getAttribute("class") ? ` ${path.getAttribute("class")}` : ""}`).sort());
}

const Cell = (room) => page.locator(`#map [data-room="${room}"]`);
const Links0 = (arrows) => arrows.map((arrow) => arrow.split(" ")[0]).sort();

// "147, 200 and 2"
const ListOf = (numbers) => numbers.length < 2 ? numbers.join("") : `${numbers.slice(0, -1).join(", ")} and ${numbers.at(-1)}`;

test("the arrows drawn for a room are the links of the exported RoomHeaders.txt, and so is its name", async () => {
  const exits = ExitsOf(ExportedText(Sample("sample.sfc")));
  await OpenRom(Sample("sample.sfc"));
  for (const room of [0, 146, 255, 256, 300, 319]) {
    await Cell(room).click();
    assert.match(await page.locator("tr.selected th").textContent(), new RegExp(`^${room}$`));
    assert.equal(await page.getByRole("group", {name: `Where the exits of room ${room} lead`}).count(), 1);
    const touches = ({from, to}) => from === room || to === room;
    const arrows = await Arrows("selected");
    assert.deepEqual(Links0(arrows), Links(exits, touches), `room ${room}`);
    // An exit of value 0 is drawn apart; the exits that lead here are drawn as arrows in.
    for (const arrow of arrows) {
      const [link, ...kinds] = arrow.split(" ");
      const [from, exit] = link.split(/[.>]/).map(Number);
      assert.equal(kinds.includes("zero"), exits[from][exit].value === 0, arrow);
      assert.equal(kinds.includes("in"), from !== room, arrow);
    }
    await page.getByLabel("Exits of value 0").uncheck();
    assert.deepEqual(Links0(await Arrows("selected")), Links(exits, (link) => touches(link) && link.value !== 0));
    await page.getByLabel("Exits of value 0").check();

    // Its name: what it is, the rooms that it leads to and those that lead to it, each once, by
    // the arrows' rule: with the exits of value 0 drawn, they count.
    const to = [];
    const here = [];
    exits.forEach((list, from) => list.forEach(({value}) => {
      const destination = Destination(from, value);
      if (destination < 0) return;
      if (from === room && !to.includes(destination)) to.push(destination);
      if (destination === room && !here.includes(from)) here.push(from);
    }));
    const name = `Room ${room}: selected; ` +
                 (to.length ? `leads to ${to.length === 1 ? "room" : "rooms"} ${ListOf(to)}` : "leads nowhere") + "; " +
                 (here.length ? `${here.length === 1 ? "room" : "rooms"} ${ListOf(here)} ${here.length === 1 ? "leads" : "lead"} here`
                  : "no room leads here");
    assert.equal(await page.getByRole("gridcell", {name, exact: true}).count(), 1, name);
    for (const led of to) assert.match(await Cell(led).getAttribute("class"), /\bto\b/);
    for (const leading of here) assert.match(await Cell(leading).getAttribute("class"), /\bfrom\b/);
  }
  // "all rooms" draws every link, the selected room's on top.
  await page.getByLabel("all rooms").check();
  const all = [...await Arrows("selected"), ...await Arrows("others")];
  assert.deepEqual(Links0(all), Links(exits));
});

test("the edited-rooms mode draws exactly the edited exits, old and new, and the cells say which", async () => {
  const exits = ExitsOf(ExportedText(Sample("sample.sfc")));
  await OpenRom(Sample("sample.sfc"));
  // New values that lead to rooms: rooms past 255 have 64.
  const other = (value, rooms) => (value % rooms + 7) % rooms || 1;
  const newValue5 = other(exits[5][0].value, 256);
  const newValue261 = other(exits[261][2].value, 64);
  await Type(Field(5, "Hole/Warp", false), String(newValue5));
  await Type(Field(261, "Staircase2", false), String(newValue261));
  await Type(Field(7, "Staircase1", true), String((exits[7][1].plane + 1) % 4));
  await Type(Field(9, "Staircase3/Door1", false), "300");   // invalid: leads nowhere yet
  await page.getByLabel("edited rooms").check();
  const old5 = Destination(5, exits[5][0].value);
  const old261 = Destination(261, exits[261][2].value);
  const expected = [`5.0>${Destination(5, newValue5)} edited`, `261.2>${Destination(261, newValue261)} edited`,
                    `7.1>${Destination(7, exits[7][1].value)} edited`];
  if (old5 >= 0) expected.push(`5.0>${old5} old`);
  if (old261 >= 0) expected.push(`261.2>${old261} old`);
  const Plain = (arrows) => arrows.map((arrow) => arrow.replace(/ (zero|one-way)\b/g, "")).sort();
  assert.deepEqual(Plain(await Arrows("others")), expected.sort());
  const edited = await page.locator("#map .map-cell.edited").evaluateAll((cells) => cells.map((cell) => Number(cell.dataset.room)));
  assert.deepEqual(edited, [5, 7, 261]);
  assert.match(await Cell(5).getAttribute("aria-label"), /^Room 5: edited; /);
  assert.deepEqual(await page.locator("#map .map-cell.invalid").evaluateAll((cells) => cells.map((cell) => cell.dataset.room)), ["9"]);
  assert.match(await Cell(9).getAttribute("aria-label"), /^Room 9: selected; has an invalid field; /);
  // The marks are more than a colour: a corner for edited, "!" for invalid, both seen.
  for (const [room, mark] of [[5, ".m-edited"], [9, ".m-invalid"]]) {
    assert.notEqual(await Cell(room).locator(mark).evaluate((element) => getComputedStyle(element).display), "none");
    assert.equal(await Cell(146).locator(mark).evaluate((element) => getComputedStyle(element).display), "none");
  }
  // Undone, the edited exits are drawn no more.
  await page.getByLabel("the selected room").check();
  await page.getByLabel("edited rooms").check();
  await Type(Field(9, "Staircase3/Door1", false), String(exits[9][3].value));
  await Field(9, "Staircase3/Door1", false).press("Tab");
  await page.getByRole("button", {name: "Revert all rooms"}).click();
  await page.getByRole("alertdialog", {name: "Discard your edits?"}).getByRole("button", {name: "Discard edits", exact: true}).click();
  await page.getByText("No room edited").waitFor();
  assert.deepEqual(await Arrows("others"), []);
  assert.equal(await page.locator("#map .map-cell.edited").count(), 0);
});

test("the map is one Tab stop whose keys move as a grid's do; Enter, a click and a tap select", async () => {
  await OpenRom(Sample("sample.sfc"));
  const grid = page.getByRole("grid", {name: "Map of the rooms"});
  assert.equal(await grid.count(), 1);
  assert.match(await page.locator(`#${await grid.getAttribute("aria-describedby")}`).textContent(), /Rooms 0 to 255 in 16 rows of 16/);
  await Cell(146).click();
  assert.ok(await HasFocus(Cell(146)));
  const moves = [["ArrowRight", 147], ["ArrowDown", 163], ["ArrowLeft", 162], ["ArrowUp", 146], ["Home", 144],
                 ["End", 159], ["PageDown", 223], ["PageDown", 287], ["PageDown", 319], ["PageUp", 255],
                 ["Control+End", 319], ["Control+Home", 0]];
  for (const [key, room] of moves) {
    await page.keyboard.press(key);
    assert.ok(await HasFocus(Cell(room)), `${key} did not reach room ${room}`);
    // The keys move the focus; only Enter selects.
    assert.match(await page.locator("tr.selected th").textContent(), /^146$/);
  }
  await page.keyboard.press("ArrowRight");
  await page.keyboard.press("Enter");
  assert.match(await page.locator("tr.selected th").textContent(), /^1$/);
  assert.equal(await Cell(1).getAttribute("aria-selected"), "true");
  assert.equal(await page.getByRole("group", {name: "Where the exits of room 1 lead"}).count(), 1);
  assert.ok(await HasFocus(Cell(1)), "the focus left the map");
  assert.equal(await page.locator("#map [tabindex='0']").count(), 1);
  // Tab leaves the map at once, and Shift+Tab comes back to the same room.
  await page.keyboard.press("Tab");
  assert.equal(await page.evaluate(() => document.activeElement.closest("#map")), null);
  await page.keyboard.press("Shift+Tab");
  assert.ok(await HasFocus(Cell(1)));
  // A room selected elsewhere takes the map's Tab stop.
  await page.getByRole("rowheader", {name: "40", exact: true}).click();
  assert.equal(await Cell(40).getAttribute("tabindex"), "0");

  // On a phone: the map is drawn at a size to read and tap in a box that scrolls sideways, a tap
  // selects, and it can be made larger still.
  const phone = await page.context().browser().newContext({viewport: {width: 390, height: 844}, hasTouch: true, isMobile: true});
  try {
    const other = await phone.newPage();
    await other.goto(page.url());
    await other.locator("body[data-ready=true]").waitFor();
    await other.getByLabel("ROM file", {exact: true}).setInputFiles(Sample("sample.sfc"));
    await other.getByRole("status").filter({hasText: "sample.sfc"}).filter({hasNotText: "Reading "}).waitFor();
    const cell = other.locator('#map [data-room="200"]');
    await cell.scrollIntoViewIfNeeded();
    await cell.tap();
    assert.match(await other.locator("tr.selected th").textContent(), /^200$/);
    const fits = () => other.evaluate(() => {
      const box = document.querySelector("#map svg").getBoundingClientRect();
      return {fits: box.left >= 0 && box.right <= document.documentElement.clientWidth,
              sideways: document.documentElement.scrollWidth > document.documentElement.clientWidth};
    });
    const sizes = await other.evaluate(() => ({
      cell: document.querySelector('#map [data-room="200"] rect').getBoundingClientRect().width,
      number: document.querySelector('#map [data-room="200"] text.n').getBoundingClientRect().height,
      scrolls: document.querySelector("#map").scrollWidth > document.querySelector("#map").clientWidth,
    }));
    assert.ok(sizes.cell >= 24, `cells of ${sizes.cell} px`);
    assert.ok(sizes.number >= 9, `numbers of ${sizes.number} px`);
    assert.equal(sizes.scrolls, true, "the map does not scroll sideways in its box");
    assert.deepEqual(await fits(), {fits: false, sideways: false});
    await other.getByLabel("Larger map").check();
    assert.deepEqual(await fits(), {fits: false, sideways: false});
    assert.ok(await other.locator("#map").evaluate((box) => box.scrollWidth > box.clientWidth), "the larger map does not scroll in its box");
  } finally {
    await phone.close();
  }
});

test("the map downloads as an SVG file that stands alone", async () => {
  assert.equal(await page.getByRole("button", {name: "Download map (SVG)"}).isDisabled(), true);
  await OpenRom(Sample("sample.sfc"));
  await Cell(146).click();
  await page.getByLabel("Mark one-way links").check();
  // The file takes the light scheme's colours whatever the page shows.
  await page.emulateMedia({colorScheme: "dark"});
  const file = await DownloadOf("Download map (SVG)");
  await page.emulateMedia({colorScheme: "light"});
  assert.equal(file.name, "sample-map.svg");
  const text = file.bytes.toString("utf8");
  assert.match(text, /^<\?xml version="1.0" encoding="UTF-8"\?>\n<svg [^>]*xmlns="http:\/\/www.w3.org\/2000\/svg"/);
  assert.doesNotMatch(text, /var\(--|tabindex|https?:\/\/(?!www\.w3\.org\/2000\/svg)/);
  assert.match(text, /<title>Map of the rooms of sample.sfc<\/title>/);
  // Opened alone, it shows the map as drawn.
  const shown = Sample("map.svg");
  fs.writeFileSync(shown, file.bytes);
  const viewer = await page.context().newPage();
  const errors = [];
  viewer.on("console", (message) => message.type() === "error" && errors.push(message.text()));
  await viewer.goto(pathToFileURL(shown).href);
  assert.equal(await viewer.locator(".map-cell").count(), kRooms);
  assert.equal(await viewer.locator(".map-cell.selected text.n").textContent(), "146");
  assert.equal(await viewer.locator(".map-cell.selected rect").first().evaluate((rect) => getComputedStyle(rect).fill), "rgb(36, 87, 166)");
  assert.equal(await viewer.locator(".map-selected path").count(), await page.locator("#map .map-selected path").count());
  assert.deepEqual(errors, []);
  await viewer.close();
});

test("the hexadecimal view labels the map's rooms in hexadecimal", async () => {
  await OpenRom(Sample("sample.sfc"));
  await page.getByLabel("Hexadecimal numbers").check();
  assert.equal(await Cell(261).locator("text.n").textContent(), "0x105");
  assert.match(await Cell(261).getAttribute("aria-label"), /^Room 0x105: /);
});

test("a room selected on the map takes the table's Tab stop, and the table's Tab lands on it", async () => {
  await OpenRom(Sample("sample.sfc"));
  await page.locator('#map [data-room="200"]').click();
  await page.locator("#rom-kind").focus();
  await page.keyboard.press("Tab");
  assert.equal(await page.evaluate(() => document.activeElement.getAttribute("aria-label")), "Room 200 Hole/Warp value");
  assert.match(await page.locator("tr.selected th").textContent(), /^200$/);
});

test("the arrows, the names, the one-way marks and the picture of room 0 tell one story of what leads there", async () => {
  await OpenRom(Sample("sample.sfc"));
  await page.locator('#map [data-room="0"]').click();
  const Story = () => page.evaluate(() => {
    const arrows = [...document.querySelectorAll('#map .map-selected path.in[data-to="0"]')]
      .map((path) => Number(path.dataset.from)).filter((from) => from !== 0);
    const name = document.querySelector('#map [data-room="0"]').getAttribute("aria-label");
    const more = document.querySelector("#picture summary")?.textContent.match(/and (\d+) more/)?.[1] ?? 0;
    const pictured = document.querySelectorAll('#picture svg a[aria-label*="leads here"]').length + Number(more);
    const marked = document.querySelectorAll('#map .map-cell.from').length;
    return {arrows: arrows.length, rooms: new Set(arrows).size, name, pictured, marked};
  });
  for (const zeros of [true, false]) {
    await page.getByLabel("Exits of value 0").setChecked(zeros);
    const story = await Story();
    assert.equal(story.pictured, story.arrows, `zeros ${zeros}: the picture and the arrows`);
    assert.equal(/no room leads here/.test(story.name), story.rooms === 0, `zeros ${zeros}: ${story.name}`);
    assert.equal(story.marked, story.rooms, `zeros ${zeros}: the cells marked as leading here`);
    if (zeros) assert.ok(story.rooms > 0, "no room of the sample leads to room 0 by an exit of value 0");
  }
  // One-way marks agree with the arrows drawn: an arrow is one-way just when none drawn leads back.
  await page.getByLabel("Exits of value 0").check();
  await page.getByLabel("all rooms").check();
  await page.getByLabel("Mark one-way links").check();
  const disagree = await page.evaluate(() => {
    const paths = [...document.querySelectorAll("#map .map-links path:not(.old)")];
    const pairs = new Set(paths.map((path) => `${path.dataset.from}>${path.dataset.to}`));
    return paths.filter((path) => path.classList.contains("one-way") === pairs.has(`${path.dataset.to}>${path.dataset.from}`))
      .map((path) => `${path.dataset.from}>${path.dataset.to}`).slice(0, 5);
  });
  assert.deepEqual(disagree, []);
});

test("the map's download says its file's name, as the other downloads do", async () => {
  await OpenRom(Sample("sample.sfc"));
  await DownloadOf("Download map (SVG)");
  await page.locator("#announcement").filter({hasText: /^Downloading sample-map\.svg\.$/}).waitFor();
});
