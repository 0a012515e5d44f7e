// Tests of a text pasted into the table, in Node: lines of RoomHeaders.txt and blocks of cells
// read into the fields they set as one step of the history, or refused with the line and what is
// wrong there, changing nothing; and the texts that a copy gives.
import {test} from "node:test";
import assert from "node:assert/strict";
import * as State from "../state.js";
import {BlockText, RoomLinesText} from "../paste.js";

import {F, kExits, kRooms, Opened, ReadField, Type} from "./opened.mjs";

// The core's reader of one line of RoomHeaders.txt, as the tests know it: blank, a comment, or
// "ROOM:V-P,V-P,V-P,V-P,V-P" of a room of the test's ROM; with `hexadecimal`, numbers with 0x too.
function ReadLine(line, hexadecimal) {
  const text = line.replace(/\r$/, "").trim();
  if (text === "" || text.startsWith("/")) return {ok: true, data: false};
  const number = hexadecimal ? "(0x[0-9a-f]+|[0-9]+)" : "([0-9]+)";
  const pairs = Array(kExits).fill(`${number}-([0-9]+)`).join(",");
  const match = new RegExp(`^${number}:${pairs}$`, "i").exec(text);
  if (!match) return {ok: false, message: `no line of a room: ${text}`};
  const [room, ...numbers] = match.slice(1).map(Number);
  if (room >= kRooms) return {ok: false, message: `RoomNr ${room} is out of range`};
  const large = numbers.find((value, at) => value > (at % 2 ? 3 : 255));
  if (large !== undefined) return {ok: false, message: `value ${large} is out of range`};
  const exits = [];
  for (let at = 0; at < numbers.length; at += 2) exits.push([numbers[at], numbers[at + 1]]);
  return {ok: true, data: true, room, exits};
}

// Pastes `text` with the field of `room` and `column` selected (or with the selection as it is,
// `room` null), as the page does on Ctrl+V; gives what the page says of it.
function Paste(state, text, room = 0, column = 0) {
  if (room !== null) State.Update(state, {type: "select", room, column});
  const effects = State.Update(state, {type: "paste", text, readLine: ReadLine, readField: ReadField});
  return Said(effects);
}

// The sentence of `effects` for the live region, or null.
const Said = (effects) => effects.find((effect) => effect.type === "say")?.text ?? null;

// The fields that differ from the ROM.
function Changed(state) {
  const changed = {};
  state.exits.forEach((number, field) => {
    if (number !== state.romExits[field]) changed[field] = number;
  });
  return changed;
}

test("lines of RoomHeaders.txt set every exit of the rooms that they name, and no other, as one step", () => {
  const state = Opened();
  const text = "//RoomNr:Hole/Warp-Plane,Staircase1-Plane\r\n3:9-1,8-2,7-3,6-0,5-1\r\n\r\n  // room 1\n1:1-0,2-0,1-0,1-0,1-3\n";
  assert.equal(Paste(state, text, 2, 5), "Pasted the exits of rooms 1 and 3.");
  assert.deepEqual(Changed(state), {
    [F(3, 0)]: 9, [F(3, 0, 1)]: 1, [F(3, 1)]: 8, [F(3, 1, 1)]: 2, [F(3, 2)]: 7, [F(3, 2, 1)]: 3,
    [F(3, 3)]: 6, [F(3, 4)]: 5, [F(3, 4, 1)]: 1, [F(1, 1)]: 2, [F(1, 4, 1)]: 3,
  });
  assert.equal(state.history.length, 1);
  assert.equal(state.message, "");
  // The fields that changed are what this tab is to write to the ROM's set of edits, at once.
  assert.deepEqual(State.PendingWrites(state, 1).fields.map(({field}) => field).sort((a, b) => a - b),
                   Object.keys(Changed(state)).map(Number).sort((a, b) => a - b));
  State.Update(state, {type: "step", by: -1});
  assert.deepEqual(Changed(state), {}, "one Undo takes back the whole paste");
});

test("a pasted text that the reader refuses anywhere changes nothing, and says the line and why", () => {
  const cases = [
    {name: "a line refused", text: "1:2-0,2-0,2-0,2-0,2-0\n2:2-0,300-0,2-0,2-0,2-0\n",
     problem: "line 2: value 300 is out of range"},
    {name: "a room twice", text: "2:2-0,2-0,2-0,2-0,2-0\r\n\r\n2:3-0,3-0,3-0,3-0,3-0\r\n",
     problem: "line 3: RoomNr 2 is on line 1 too (each room may come once)"},
    {name: "a room beyond the last", text: "// the rooms\n4:0-0,0-0,0-0,0-0,0-0",
     problem: "line 2: RoomNr 4 is out of range"},
    {name: "comments alone", text: "//RoomNr:Hole/Warp-Plane\n", problem: "the lines hold no room's exits"},
    {name: "nothing", text: " \r\n", problem: "the text is empty"},
    {name: "a block past the last column", text: "1\t2", column: 9,
     problem: "a block of 1 row by 2 columns from Room 0 Staircase4/Door2 plane runs past the table's last column"},
    {name: "a block past the last row", text: "1\n2\n", room: 3,
     problem: "a block of 2 rows by 1 column from Room 3 Hole/Warp value runs past the table's last row, room 3"},
    {name: "a block with a number out of range", text: "1\t2\n3\t300\n",
     problem: "line 2, cell 2 (room 1): value 300 is out of range"},
    {name: "one cell out of range", text: "300\n", room: 2, problem: "Room 2: value 300 is out of range"},
    {name: "a block with an empty cell", text: "1,,2", column: 2,
     problem: "line 1, cell 2 (room 0): expected a value, found ''"},
  ];
  for (const {name, text, problem, room = 0, column = 0} of cases) {
    const state = Opened();
    Type(state, F(0, 0), "7");
    State.Update(state, {type: "commit"});
    const before = state.exits.slice();
    assert.equal(Paste(state, text, room, column), null, name);
    assert.equal(state.message, `Not pasted: ${problem}`, name);
    assert.deepEqual(state.exits, before, name);
    assert.equal(state.history.length, 1, name);
  }
});

test("a paste refused while a field is invalid is said before the field's problem", () => {
  const state = Opened();
  Type(state, F(2, 0), "300");
  Paste(state, "1:0-0,0-0,0-0,0-0,0-9", 0, 0);
  assert.equal(State.MessageText(state), "Not pasted: line 1: value 9 is out of range\n" +
                                          "Room 2: value 300 is out of range");
});

test("a block of cells fills the fields from the selected one, over the rooms shown, in the view's base", () => {
  const cases = [
    {name: "tabs between cells, CRLF between rows", text: "7\t1\r\n8\t2\r\n", room: 1, column: 2,
     changed: {[F(1, 1)]: 7, [F(1, 1, 1)]: 1, [F(2, 1)]: 8, [F(2, 1, 1)]: 2},
     said: "Pasted 2 rows by 2 columns from room 1 Staircase1 value."},
    {name: "commas, rows of their own lengths", text: "5,0,6\n9", room: 0, column: 0,
     changed: {[F(0, 0)]: 5, [F(0, 1)]: 6, [F(1, 0)]: 9}, said: "Pasted 2 rows by 3 columns from room 0 Hole/Warp value."},
    {name: "one cell", text: "200", room: 3, column: 8, changed: {[F(3, 4)]: 200},
     said: "Pasted 200 into room 3 Staircase4/Door2 value."},
    {name: "a spreadsheet's one cell, with its line end", text: "17\r\n", room: 2, column: 2, changed: {[F(2, 1)]: 17},
     said: "Pasted 17 into room 2 Staircase1 value."},
    {name: "one cell as it was", text: "1", room: 3, column: 8, changed: {},
     said: "Pasted 1 into room 3 Staircase4/Door2 value. Nothing changed: the fields held these numbers already."},
    {name: "hexadecimal values, decimal planes", text: "ff\t3\t0x10", room: 2, column: 0, hexadecimal: true,
     changed: {[F(2, 0)]: 255, [F(2, 0, 1)]: 3, [F(2, 1)]: 16}, said: "Pasted 1 row by 3 columns from room 0x2 Hole/Warp value."},
    // With the filter on, rooms 1 and 3 are shown: a block fills the rows that the table shows.
    {name: "only the rooms that changed shown", text: "9\n9", room: 1, column: 0, onlyChanged: true,
     changed: {[F(1, 0)]: 9, [F(1, 4, 1)]: 1, [F(3, 0)]: 9, [F(3, 4, 1)]: 1},
     said: "Pasted 2 rows by 1 column from room 1 Hole/Warp value."},
  ];
  for (const {name, text, room, column, hexadecimal = false, onlyChanged = false, changed, said} of cases) {
    const state = Opened();
    State.Update(state, {type: "hexadecimal", value: hexadecimal, readField: ReadField});
    if (onlyChanged) {
      for (const edited of [1, 3]) Paste(state, `${edited}:1-0,1-0,1-0,1-0,1-1`, null);
      State.Update(state, {type: "choice", choice: "onlyChanged", value: true});
    }
    const steps = state.history.length;
    assert.equal(Paste(state, text, room, column), said, name);
    assert.deepEqual(Changed(state), changed, name);
    assert.equal(state.history.length, steps + (Object.keys(changed).length ? 1 : 0), name);
  }
});

test("lines in the hexadecimal view are read by the core in that view", () => {
  const state = Opened();
  State.Update(state, {type: "hexadecimal", value: true, readField: ReadField});
  assert.equal(Paste(state, "0x2:0x10-1,1-0,1-0,1-0,1-0\n"), "Pasted the exits of room 0x2.");
  assert.deepEqual(Changed(state), {[F(2, 0)]: 16, [F(2, 0, 1)]: 1});
});

test("a paste takes typing before it as a step of its own, and a field it sets is no longer invalid", () => {
  const state = Opened();
  Type(state, F(0, 2), "5");
  Type(state, F(1, 0), "300");
  Paste(state, "1:4-0,1-0,1-0,1-0,1-0");
  assert.deepEqual(state.history.map((step) => step.map(({field}) => field)), [[F(0, 2)], [F(1, 0)]]);
  assert.equal(state.invalid.size, 0);
  assert.equal(state.texts.has(F(1, 0)), false);
  assert.deepEqual(Changed(state), {[F(0, 2)]: 5, [F(1, 0)]: 4});
});

test("a copy gives the cells as spreadsheets do, and the rooms as the export writes their lines", () => {
  const cells = {1: ["0x10", "3"], 2: ["7", "0"]};
  assert.equal(BlockText([1, 2], (room) => cells[room]), "0x10\t3\n7\t0");
  assert.equal(BlockText([2], () => ["255"]), "255", "one cell gives its text alone");
  const exported = "//RoomNr:Hole/Warp-Plane\n0:0-0,0-0,0-0,0-0,0-0\n1:1-1,1-1,1-1,1-1,1-1\n2:2-2,2-2,2-2,2-2,2-2\n";
  assert.equal(RoomLinesText(exported, [1, 2]), "1:1-1,1-1,1-1,1-1,1-1\n2:2-2,2-2,2-2,2-2,2-2\n");
});

test("a selection extended with Shift is a block from where it began; rows are selected whole, as the filter shows them", () => {
  const state = Opened();
  const Block = () => {
    const {rows, rooms, columns} = State.SelectedBlock(state);
    return {rows, rooms, columns};
  };
  assert.deepEqual(Block(), {rows: false, rooms: [0], columns: [0]}, "the selected field alone");
  const steps = [
    {message: {type: "select", room: 3, column: 4}, block: {rows: false, rooms: [3], columns: [4]}},
    {message: {type: "extend", room: 2, column: 4}, block: {rows: false, rooms: [2, 3], columns: [4]}},
    {message: {type: "extend", room: 1, column: 2}, block: {rows: false, rooms: [1, 2, 3], columns: [2, 3, 4]}},
    {message: {type: "unselect"}, block: {rows: false, rooms: [1], columns: [2]}},
    {message: {type: "select-rows", room: 2}, block: {rows: true, rooms: [2], columns: [...Array(10).keys()]}},
    {message: {type: "extend", room: 0, rows: true}, block: {rows: true, rooms: [0, 1, 2], columns: [...Array(10).keys()]}},
    // Shift with an arrow extends the rows; Shift+click on a field begins a block where it stood.
    {message: {type: "extend", room: 1, column: 2}, block: {rows: true, rooms: [1, 2], columns: [...Array(10).keys()]}},
    {message: {type: "extend", room: 0, column: 1, rows: false}, block: {rows: false, rooms: [0, 1], columns: [1, 2]}},
  ];
  for (const {message, block} of steps) {
    State.Update(state, message);
    assert.deepEqual(Block(), block, JSON.stringify(message));
  }

  // A room selected outside the table (Go to room, the map) drops the block: a paste goes there.
  State.Update(state, {type: "extend", room: 2, column: 3});
  State.Update(state, {type: "go-to", room: 5});
  assert.deepEqual(Block(), {rows: false, rooms: [5], columns: [3]}, "Go to room");

  // With only the rooms that changed shown, a block holds the rows shown between its ends.
  Paste(state, "1:2-0,2-0,2-0,2-0,2-0\n3:2-0,2-0,2-0,2-0,2-0");
  State.Update(state, {type: "choice", choice: "onlyChanged", value: true});
  State.Update(state, {type: "select", room: 1, column: 0});
  State.Update(state, {type: "extend", room: 3, column: 1});
  assert.deepEqual(Block().rooms, [1, 3]);
});

test("a copy gives the block's texts as shown, or the selected rows' lines as the export writes them", () => {
  const state = Opened();
  State.Update(state, {type: "hexadecimal", value: true, readField: ReadField});
  Type(state, F(2, 1), "zz");
  State.Update(state, {type: "select", room: 1, column: 1});
  State.Update(state, {type: "extend", room: 2, column: 2});
  const exported = () => { throw new Error("a block needs no export"); };
  assert.equal(State.SelectionText(state, exported), "0\t0x1\n0\tzz", "the texts of the fields, as the table shows them");
  State.Update(state, {type: "select-rows", room: 3});
  State.Update(state, {type: "extend", room: 1, rows: true});
  const file = "//RoomNr:Hole/Warp-Plane\n0:1-0\n1:1-1\n2:1-2\n3:1-3\n";
  assert.equal(State.SelectionText(state, () => file), "1:1-1\n2:1-2\n3:1-3\n");

  // A paste goes to the block's first field, wherever the selection ends.
  State.Update(state, {type: "unselect"});
  State.Update(state, {type: "select", room: 2, column: 3});
  State.Update(state, {type: "extend", room: 1, column: 2});
  assert.equal(Paste(state, "7\t2", null), "Pasted 1 row by 2 columns from room 0x1 Staircase1 value.");
  assert.deepEqual([state.exits[F(1, 1)], state.exits[F(1, 1, 1)]], [7, 2]);
});
