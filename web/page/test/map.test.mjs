// Tests of the map's numbers in Node, without a browser: where the cells lie, the grid's keys, the
// links that the exits make, the edited and one-way ones, and what a screen reader hears.
//   node --test web/page/test/
import {test} from "node:test";
import assert from "node:assert/strict";
import * as State from "../state.js";
import * as Map from "../map.js";
import {Commit, Geometry, Opened as OpenedRom, Type} from "./opened.mjs";

const kRooms = 320;
const kExits = 5;

// The rule of the room header table, as the tests know it: an exit's value is the low byte of the
// room it leads to, the room's own high byte the rest; past the last room is no room.
const Destination = (room, value) => {
  const to = (room & 0x100) | value;
  return to < kRooms ? to : -1;
};

const F = (room, exit, plane = 0) => (room * kExits + exit) * 2 + plane;

// A state with a ROM open whose exits hold `values` ({room: [value, ...]}), every other exit 0.
function Opened(values) {
  const exits = new Uint8Array(kRooms * kExits * 2);
  for (const [room, list] of Object.entries(values)) list.forEach((value, exit) => { exits[F(Number(room), exit)] = value; });
  return OpenedRom({roomCount: kRooms, exits});
}

const Choose = (state, choice, value) => State.Update(state, {type: "choice", choice, value});
const Select = (state, room) => State.Update(state, {type: "select", room});

test("the grid: 16 rooms a row in room order, the rooms past 255 below a gap, the map holds them all", () => {
  const cases = [
    [0, {row: 0, column: 0, x: 4, y: 4}],
    [15, {row: 0, column: 15, x: 4 + 15 * 36, y: 4}],
    [146, {row: 9, column: 2, x: 4 + 2 * 36, y: 4 + 9 * 36}],
    [255, {row: 15, column: 15, x: 4 + 15 * 36, y: 4 + 15 * 36}],
    [256, {row: 16, column: 0, x: 4, y: 4 + 16 * 36 + 14}],
    [319, {row: 19, column: 15, x: 4 + 15 * 36, y: 4 + 19 * 36 + 14}],
  ];
  for (const [room, expected] of cases) {
    const {row, column, x, y, cx, cy} = Map.CellOf(room);
    assert.deepEqual({row, column, x, y}, expected, `room ${room}`);
    assert.deepEqual([cx, cy], [x + 18, y + 18]);
  }
  assert.equal(Map.MapRows(kRooms), 20);
  assert.deepEqual(Map.MapSize(kRooms), {width: 4 + 16 * 36 + 4, height: 4 + 20 * 36 + 14 + 4});
  // No two cells overlap.
  const boxes = new Set(Array.from({length: kRooms}, (_, room) => `${Map.CellOf(room).x},${Map.CellOf(room).y}`));
  assert.equal(boxes.size, kRooms);
});

test("the grid's keys move as a grid's do and stop at its edges", () => {
  const cases = [
    [146, "ArrowRight", false, 147], [146, "ArrowLeft", false, 145], [146, "ArrowUp", false, 130],
    [146, "ArrowDown", false, 162], [144, "ArrowLeft", false, 144], [159, "ArrowRight", false, 159],
    [5, "ArrowUp", false, 5], [317, "ArrowDown", false, 317], [319, "ArrowRight", false, 319],
    [146, "Home", false, 144], [146, "End", false, 159], [146, "Home", true, 0], [146, "End", true, 319],
    [146, "PageDown", false, 210], [146, "PageUp", false, 82], [20, "PageUp", false, 4],
    [300, "PageDown", false, 316], [255, "ArrowDown", false, 271], [146, "a", false, null],
  ];
  for (const [room, key, ctrl, expected] of cases) {
    assert.equal(Map.MoveOnGrid(room, key, ctrl, kRooms), expected, `${key}${ctrl ? " with Ctrl" : ""} from ${room}`);
  }
});

test("the links: each exit leads to its value in the room's own 256, an invalid field leads nowhere", () => {
  const state = Opened({146: [147, 200, 2, 0, 147], 3: [146], 118: [0, 146], 300: [10, 70]});
  Choose(state, "mapZeros", false);
  const links = Map.ExitLinks(state, state.exits, Destination);
  assert.equal(links.length, kRooms * kExits);
  const Of = (room) => links.filter((link) => link.from === room).map((link) => link.to);
  assert.deepEqual(Of(146), [147, 200, 2, 0, 147]);
  // Room 300's value 10 leads to room 266; its value 70 would lead past room 319.
  assert.deepEqual(Of(300), [266, -1, 256, 256, 256]);
  const model = Map.MapModel(state, Destination);
  // Each room once, in the exits' order, without the exits of value 0.
  assert.deepEqual(model.leadsTo[146], [147, 200, 2]);
  assert.deepEqual(model.leadHere[146], [3, 118]);
  assert.deepEqual(model.leadsTo[300], [266]);
  assert.deepEqual(model.leadHere[0], []);

  Type(state, F(3, 0), "300");
  const refused = Map.MapModel(state, Destination);
  assert.equal(refused.links.filter((link) => link.from === 3).length, kExits - 1);
  assert.deepEqual(refused.leadHere[146], [118]);
  assert.deepEqual([...refused.invalid], [3]);
});

test("the links drawn in each mode: the selected room's, the edited exits old and new, or all", () => {
  const state = Opened({146: [147, 0, 2], 3: [146], 147: [146], 10: [20, 30]});
  Select(state, 146);
  Commit(state, F(10, 0), 21);            // a new destination
  Commit(state, F(10, 1, 1), 2);          // a new plane only: the same room
  Commit(state, F(200, 2), 40);           // from 0 to 40
  const model = Map.MapModel(state, Destination);
  const Pairs = (links) => links.map((link) => `${link.from}.${link.exit}>${link.to}${link.old ? " old" : ""}`).sort();

  const shown = Map.LinksToDraw(state, model, Destination, "selected");
  assert.deepEqual(Pairs(shown.selected), ["146.0>147", "146.1>0", "146.2>2", "146.3>0", "146.4>0", "147.0>146", "3.0>146"].sort());
  assert.deepEqual(shown.others, []);
  const edited = Map.LinksToDraw(state, model, Destination, "edited");
  assert.deepEqual(Pairs(edited.others), ["10.0>20 old", "10.0>21", "10.1>30", "200.2>0 old", "200.2>40"].sort());

  // Without the exits of value 0 (room 0 would be led to by every room).
  Choose(state, "mapZeros", false);
  assert.deepEqual(Pairs(Map.LinksToDraw(state, model, Destination, "selected").selected),
                   ["146.0>147", "146.2>2", "147.0>146", "3.0>146"].sort());
  assert.deepEqual(Pairs(Map.LinksToDraw(state, model, Destination, "edited").others),
                   ["10.0>20 old", "10.0>21", "10.1>30", "200.2>40"].sort());
  Choose(state, "mapLinks", "all");
  const all = Map.LinksToDraw(state, model, Destination);
  assert.deepEqual(Pairs(all.others), ["10.0>21", "10.1>30", "200.2>40"]);

  // One way: 146 and 147 lead to each other; 146 leads to 2, which leads nowhere back.
  const one = (from, to) => Map.OneWay(model, model.links.find((link) => link.from === from && link.to === to));
  assert.deepEqual([one(146, 147), one(147, 146), one(146, 2), one(3, 146)], [false, false, true, true]);
});

test("what a screen reader hears of a room", () => {
  const state = Opened({146: [147, 200, 2, 0, 147], 3: [146], 118: [0, 146], 5: [6], 7: [6]});
  Choose(state, "mapZeros", false);
  Select(state, 5);
  Commit(state, F(146, 3), 0);  // no change: still the ROM's
  Commit(state, F(146, 4), 147);
  Commit(state, F(146, 1, 1), 3);
  Type(state, F(7, 2), "300");
  const model = Map.MapModel(state, Destination);
  const Hear = (room, show = String) => Map.RoomSentence(state, model, room, show);
  assert.equal(Hear(146), "Room 146: edited; leads to rooms 147, 200 and 2; rooms 3 and 118 lead here");
  assert.equal(Hear(3), "Room 3: leads to room 146; no room leads here");
  assert.equal(Hear(5), "Room 5: selected; leads to room 6; no room leads here");
  assert.equal(Hear(6), "Room 6: leads nowhere; rooms 5 and 7 lead here");
  assert.equal(Hear(7), "Room 7: has an invalid field; leads to room 6; no room leads here");
  assert.equal(Hear(2), "Room 2: leads nowhere; room 146 leads here");
  assert.equal(Hear(146, (number) => `0x${number.toString(16).toUpperCase()}`),
               "Room 0x92: edited; leads to rooms 0x93, 0xC8 and 0x2; rooms 0x3 and 0x76 lead here");
  const closed = State.CreateState(Geometry(kRooms));
  assert.equal(Map.RoomSentence(closed, Map.MapModel(closed, Destination), 0, String), "Room 0: selected");
  assert.equal(Map.RoomSentence(closed, Map.MapModel(closed, Destination), 9, String), "Room 9");
});

test("one rule of what leads where, following the choice of the exits of value 0", () => {
  // Rooms 4 and 9 lead to room 0 by exits of value 0; room 9 also to room 0's neighbour 1.
  const state = Opened({0: [4, 0, 0, 0, 0], 4: [0], 9: [1]});
  for (const zeros of [true, false]) {
    Choose(state, "mapZeros", zeros);
    Select(state, 0);
    const model = Map.MapModel(state, Destination);
    const drawn = Map.LinksToDraw(state, model, Destination, "selected").selected;
    const into = drawn.filter((link) => link.to === 0 && link.from !== 0).map((link) => link.from);
    const named = model.leadHere[0].filter((room) => room !== 0);
    assert.deepEqual([...new Set(into)], named, `zeros ${zeros}: the arrows and the name`);
    assert.deepEqual(model.incoming[0].filter((link) => link.from !== 0).map((link) => link.from), into,
                     `zeros ${zeros}: the picture`);
    const sentence = Map.RoomSentence(state, model, 0, String);
    assert.equal(sentence.includes("no room leads here"), !zeros, `zeros ${zeros}: ${sentence}`);
    // Each arrow drawn is one-way just when no link drawn leads back.
    for (const link of drawn) {
      const back = drawn.some((other) => other.from === link.to && other.to === link.from) ||
                   model.leadsTo[link.to].includes(link.from);
      assert.equal(Map.OneWay(model, link), !back, `zeros ${zeros}: ${link.from}>${link.to}`);
    }
  }
});
