// Tests of the one set of edits that the tabs of a ROM share, in Node: tabs that type, commit,
// undo and revert fields of one room, over a store of records as the browser keeps them, each
// tab hearing of the others' writes.
import {test} from "node:test";
import assert from "node:assert/strict";
import * as State from "../state.js";
import * as Shared from "../shared.js";
import {SharedChangeText} from "../words.js";

import {Commit, F, ReadField, Type} from "./opened.mjs";
import * as Opening from "./opened.mjs";

const Opened = (tab = "") => Opening.Opened({tab});

// The store of one ROM's records by field, and its tabs, each a page's state. The clock moves on
// with every write; the store holds the record put last; a tab hears of another's write once it
// is stored, unless told to hear later, and writes again what it is to write then.
function World(...ids) {
  const store = new Map();
  let clock = 1000;
  const tabs = Object.fromEntries(ids.map((id) => [id, Opened(id)]));
  const world = {
    store,
    tabs,
    // The tab `id` writes what it changed, at `at` (the clock's next tick unless given); gives the
    // records as stored, which the other tabs hear of unless `heard` is false.
    Write(id, {at = ++clock, heard = true} = {}) {
      const writes = State.PendingWrites(tabs[id], at);
      if (writes) State.Update(tabs[id], {type: "written", writes});
      const written = writes?.fields ?? [];
      for (const record of written) store.set(record.field, record);
      if (heard) world.Hear(id, written);
      return written;
    },
    Hear(from, records) {
      for (const [id, state] of Object.entries(tabs)) {
        if (id === from) continue;
        State.Update(state, {type: "take-shared", records});
        if (state.unsaved.size) world.Write(id);
      }
    },
    // What a tab started later is offered.
    Offered: () => Shared.Offered(Opened().geometry, Opened().romExits, [...store.values()]),
  };
  return world;
}

test("tabs that edit other fields of one room keep every field, and each shows all of them", () => {
  const world = World("a", "b", "c");
  const edits = [["a", F(2, 0), 77], ["b", F(2, 3), 5], ["c", F(2, 4, 1), 3]];
  for (const [id, field, number] of edits) {
    Commit(world.tabs[id], field, number);
    world.Write(id);
  }
  for (const [id, state] of Object.entries(world.tabs)) {
    for (const [, field, number] of edits) assert.equal(state.exits[field], number, `${id} shows field ${field}`);
    assert.deepEqual(State.EditedRooms(state), [2], id);
  }
  const offered = world.Offered();
  assert.equal(offered.rooms, 1);
  for (const [, field, number] of edits) assert.equal(offered.exits[field], number);
  // Nothing that another tab changed is a step of Undo here: Undo in C takes back C's edit alone.
  assert.equal(world.tabs.c.sharedChange.length, 0, "C's own commit was the last news");
  State.Update(world.tabs.c, {type: "step", by: -1});
  world.Write("c");
  for (const state of Object.values(world.tabs)) {
    assert.deepEqual([state.exits[F(2, 0)], state.exits[F(2, 3)], state.exits[F(2, 4, 1)]], [77, 5, 0]);
  }
  assert.equal(world.Offered().exits[F(2, 4, 1)], 0);
});

test("the same field in two tabs: the later commit wins in both, and Undo brings the replaced edit back as a later one", () => {
  const world = World("a", "b");
  const {a, b} = world.tabs;
  Commit(a, F(1, 0), 77);
  world.Write("a");
  Commit(b, F(1, 0), 5);
  world.Write("b");
  assert.equal(a.exits[F(1, 0)], 5);
  assert.deepEqual(a.sharedChange, [{field: F(1, 0), before: 77, after: 5, replaced: true}]);
  assert.equal(SharedChangeText(a, a.sharedChange), "Another tab of this ROM changed Room 1 Hole/Warp value to 5, " +
               "was 77 here; it replaced this tab's edit, which Undo brings back.");
  assert.equal(b.sharedChange.length, 0, "B is not told of its own edit");
  State.Update(a, {type: "step", by: -1});
  assert.equal(a.sharedChange.length, 0, "A's own change is the news now");
  world.Write("a");
  assert.equal(b.exits[F(1, 0)], 77);
  assert.deepEqual(b.sharedChange, [{field: F(1, 0), before: 5, after: 77, replaced: true}]);
  assert.equal(world.Offered().exits[F(1, 0)], 77);
  // Writes heard out of order: the later one still wins in every tab.
  Commit(a, F(1, 1), 2);
  const early = world.Write("a", {heard: false});
  Commit(b, F(1, 1), 3);
  world.Write("b");
  world.Hear("a", early);
  assert.deepEqual([a.exits[F(1, 1)], b.exits[F(1, 1)], world.store.get(F(1, 1)).value], [3, 3, 3]);
  // A write stored after a later one, as two tabs' writes a moment apart may be: the tab that
  // knows the later one writes it again, and the store holds it.
  Commit(b, F(1, 2), 8);
  const later = world.Write("b", {at: 5001, heard: false});
  Commit(a, F(1, 2), 7);
  world.Write("a", {at: 5000});
  assert.equal(world.store.get(F(1, 2)).value, 8);
  world.Hear("b", later);
  assert.deepEqual([a.exits[F(1, 2)], b.exits[F(1, 2)], world.store.get(F(1, 2)).value], [8, 8, 8]);
});

test("a field typed in and committed after another tab wrote the room is written, and wins", () => {
  const world = World("a", "b");
  const {a, b} = world.tabs;
  Type(a, F(0, 0), "77");
  Type(a, F(0, 1), "7");
  world.Write("a");
  assert.equal(world.store.size, 0, "typed text is no committed edit");
  Commit(b, F(0, 3), 5);
  Commit(b, F(0, 1), 9);
  world.Write("b");
  assert.equal(a.exits[F(0, 0)], 77, "A keeps its typing");
  assert.equal(a.exits[F(0, 1)], 7, "A keeps its typing over B's number");
  assert.equal(a.exits[F(0, 3)], 5);
  State.Update(a, {type: "commit"});
  world.Write("a");
  assert.deepEqual([F(0, 0), F(0, 1), F(0, 3)].map((field) => world.Offered().exits[field]), [77, 7, 5]);
  assert.deepEqual([F(0, 0), F(0, 1), F(0, 3)].map((field) => b.exits[field]), [77, 7, 5]);
  // A's Undo takes back its typing as it was committed: to the number that B had written.
  State.Update(a, {type: "step", by: -1});
  world.Write("a");
  assert.deepEqual([b.exits[F(0, 0)], b.exits[F(0, 1)]], [1, 9]);
});

test("a revert in one tab puts every tab and the next start back to the ROM's numbers", () => {
  const world = World("a", "b");
  const {a, b} = world.tabs;
  Commit(a, F(0, 0), 10);
  Commit(a, F(3, 2, 1), 2);
  world.Write("a");
  Commit(b, F(1, 0), 11);
  world.Write("b");
  const reverts = [
    {name: "Revert room 3", message: {type: "revert-room", room: 3}, edited: [0, 1], offered: 2},
    {name: "Revert all rooms", message: {type: "revert-all"}, edited: [], offered: 0},
  ];
  for (const {name, message, edited, offered} of reverts) {
    State.Update(b, message);
    world.Write("b");
    assert.deepEqual(State.EditedRooms(a), edited, name);
    assert.deepEqual(State.EditedRooms(b), edited, name);
    assert.equal(world.Offered().rooms, offered, name);
  }
  // A's edits that B's revert replaced come back with A's Undo, as later writes.
  State.Update(a, {type: "step", by: -1});
  world.Write("a");
  assert.deepEqual(State.EditedRooms(b), [0]);
  assert.equal(world.Offered().rooms, 1);
});

test("a download in one tab is what every tab counts as kept, and keeps the write of each number", () => {
  const world = World("a", "b");
  const {a, b} = world.tabs;
  Commit(a, F(0, 0), 10);
  world.Write("a");
  Commit(b, F(1, 0), 11);
  world.Write("b");
  State.Update(b, {type: "downloaded", name: "_game.sfc", at: new Date()});
  const written = world.Write("b");
  assert.deepEqual(written.map(({field, at, tab}) => [field, at, tab]).sort(), [[F(0, 0), 1001, "a"], [F(1, 0), 1002, "b"]]);
  assert.equal(State.UnkeptRooms(a), 0);
  const restored = Opened("c");
  State.Update(restored, {type: "restore", offered: world.Offered(), readField: () => assert.fail("no text")});
  assert.equal(State.UnkeptRooms(restored), 0);
  assert.deepEqual(State.EditedRooms(restored), [0, 1]);
});

test("what the set offers: the latest write of each field, typed text as typed, damaged records left out", () => {
  const rom = Opened().romExits;
  const records = [
    {field: F(1, 0), value: 20, kept: 1, at: 5, tab: "a"},
    {field: F(1, 1), value: 4, kept: 0, at: 5, tab: "a"},
    {field: F(1, 2), value: 300, kept: 1, at: 5, tab: "a"},
    {field: 999, value: 1, kept: 1, at: 5, tab: "a"},
    {field: F(2, 0), value: "3", kept: 1, at: 5, tab: "a"},
  ];
  const typings = [{tab: "gone", at: 9, texts: [[F(3, 0), "12"], [F(3, 1, 1), "7"], ["x", "1"]]}];
  const offered = Shared.Offered(Opened().geometry, rom, records, typings);
  assert.equal(offered.damaged, 3);
  assert.equal(offered.exits[F(1, 0)], 20);
  assert.deepEqual(offered.texts, [[F(3, 0), "12"], [F(3, 1, 1), "7"]]);
  assert.equal(offered.rooms, 2, "room 1 edited, room 3 typed in");
  assert.equal(offered.savedAt, 9);
  // Restored, a text is typed text again: a number is shown and not yet committed, one out of
  // range is invalid, and neither is written as a committed edit.
  const state = Opened("b");
  State.Update(state, {type: "restore", offered, readField: ReadField});
  assert.equal(state.exits[F(3, 0)], 12);
  assert.ok(state.typed.has(F(3, 0)));
  assert.ok(state.invalid.has(F(3, 1, 1)));
  assert.deepEqual(State.PendingWrites(state, 10), {fields: [], texts: [[F(3, 0), "12"], [F(3, 1, 1), "7"]]});
});

test("the records that the page kept a room each move into records of fields, the latest of each", () => {
  const room = (tab, at, exits, kept = exits) => ({hash: "h", tab, room: 1, exits, kept, at});
  const fields = Shared.FieldsOfRooms([
    room("a", 5, [10, 0, 1, 0, 1, 0, 1, 0, 1, 0]),
    room("b", 7, [1, 0, 1, 0, 30, 0, 1, 0, 1, 0], [1, 0, 1, 0, 1, 0, 1, 0, 1, 0]),
    {hash: "h", tab: "c", room: 2, exits: "9-1", kept: [], at: 9},
  ]);
  const offered = Shared.Offered(Opened().geometry, Opened().romExits, fields);
  assert.equal(offered.damaged, 0);
  assert.equal(offered.exits[F(1, 0)], 1, "B's later record of the room holds the ROM's number there");
  assert.equal(offered.exits[F(1, 2)], 30);
  assert.equal(offered.kept[F(1, 2)], 1);
  assert.equal(offered.rooms, 1);
  assert.ok(fields.every((record) => record.hash === "h" && record.field >= 10 && record.field < 20));
});
