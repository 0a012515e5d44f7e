// Tests of whose saved rooms are whose, in Node: tabs of one ROM that save, start from the ROM,
// undo and revert, open and close and crash, over a store of records as the browser keeps them.
import {test} from "node:test";
import assert from "node:assert/strict";
import * as State from "../state.js";
import * as Ownership from "../ownership.js";

import {Commit, F, Opened, Type} from "./opened.mjs";

const Send = (tab, message) => State.Update(tab.state, message);
const Step = (tab, by) => Send(tab, {type: "step", by});

// The browser's store of one ROM's records, by tab and room, and the tabs open on the ROM; each
// tab a page's state with its id, and what it last saved (its base, null when every room is to
// be written again). The clock moves on with every save.
function World() {
  const store = new Map();
  const open = new Set();
  let clock = 1000;
  const world = {
    store,
    open,
    Records: () => [...store.values()],
    Tab(id) {
      const state = Opened();
      const tab = {id, state, base: {exits: state.romExits, kept: state.romExits}};
      open.add(id);
      return tab;
    },
    Save(tab, drop = []) {
      const changes = Ownership.OwnChanges(tab.state, tab.base, tab.id, ++clock);
      tab.base = Ownership.SavedBase(tab.state);
      for (const record of changes?.put ?? []) store.set(`${tab.id}/${record.room}`, record);
      for (const room of changes?.remove ?? []) store.delete(`${tab.id}/${room}`);
      for (const [owner, room] of drop) store.delete(`${owner}/${room}`);
    },
    // What the tab is offered when it opens the ROM, and its answer: restore takes the rooms as
    // its own and drops the records of tabs that are no longer open; start from the ROM drops
    // what no other open tab holds.
    Open(tab, answer) {
      const records = world.Records();
      const offered = Ownership.Offered(tab.state, records);
      if (answer === "rom") {
        for (const [owner, room] of Ownership.Unowned(records, tab.id, open)) store.delete(`${owner}/${room}`);
      } else if (answer === "restore" && offered) {
        Send(tab, {type: "restore", exits: offered.exits, kept: offered.kept});
        tab.base = null;
        world.Save(tab, Ownership.Unowned(records, tab.id, open).filter(([owner]) => owner !== tab.id));
      }
      return offered;
    },
    Rooms: () => [...store.values()].map((record) => `${record.tab}/${record.room}`).sort(),
  };
  return world;
}

test("a tab's save writes only the rooms that it changed, and removes only its own", () => {
  const world = World();
  const a = world.Tab("a");
  world.Save(a);
  assert.deepEqual(world.Rooms(), [], "a ROM opened saves nothing");
  Commit(a.state, F(1, 0), 10);
  Commit(a.state, F(2, 3, 1), 2);
  world.Save(a);
  assert.deepEqual(world.Rooms(), ["a/1", "a/2"]);
  assert.equal(Ownership.OwnChanges(a.state, a.base, "a", 5), null, "nothing changed since");
  // A download holds the rooms as they are: their records say so, and a room reverted after
  // it keeps its record, since the download holds an edit of it.
  Send(a, {type: "downloaded", name: "game_new.sfc", at: new Date()});
  world.Save(a);
  assert.deepEqual(world.store.get("a/1").kept, world.store.get("a/1").exits);
  Send(a, {type: "revert-room", room: 1});
  world.Save(a);
  assert.deepEqual(world.Rooms(), ["a/1", "a/2"]);
  assert.equal(world.store.get("a/1").exits[0], 1);
  assert.equal(world.store.get("a/1").kept[0], 10);
  // A room back to the ROM, with no download holding it otherwise, has no record.
  Commit(a.state, F(0, 0), 4);
  world.Save(a);
  assert.deepEqual(world.Rooms(), ["a/0", "a/1", "a/2"]);
  Send(a, {type: "revert-room", room: 0});
  world.Save(a);
  assert.deepEqual(world.Rooms(), ["a/1", "a/2"]);
  // After a failed save every room is written again.
  a.base = null;
  world.store.clear();
  world.Save(a);
  assert.deepEqual(world.Rooms(), ["a/1", "a/2"]);
});

test("two tabs on one ROM: what one tab starts over, undoes or reverts never drops the other's rooms", () => {
  const cases = [
    {name: "Start from the ROM", act: () => {}, answer: "rom"},
    {name: "Undo of the restored edits", answer: "restore", act: (b) => {
      while (State.CanUndo(b.state)) Step(b, -1);
    }},
    {name: "Revert room", answer: "restore", act: (b) => Send(b, {type: "revert-room", room: 1})},
    {name: "Revert all rooms", answer: "restore", act: (b) => Send(b, {type: "revert-all"})},
  ];
  for (const {name, act, answer} of cases) {
    const world = World();
    const a = world.Tab("a");
    Commit(a.state, F(1, 0), 10);
    Commit(a.state, F(2, 0), 11);
    world.Save(a);
    const b = world.Tab("b");
    assert.equal(world.Open(b, answer).rooms, 2, name);
    act(b);
    world.Save(b);
    // A's rooms stay saved while A is open, and are offered after a crash of both.
    assert.deepEqual(world.Rooms().filter((key) => key.startsWith("a/")), ["a/1", "a/2"], name);
    const crashed = World();
    for (const [key, record] of world.store) crashed.store.set(key, record);
    const c = crashed.Tab("c");
    const offered = crashed.Open(c, "restore");
    assert.equal(offered.rooms, 2, name);
    assert.equal(c.state.exits[F(1, 0)], 10, name);
    assert.equal(c.state.exits[F(2, 0)], 11, name);
    // Restored, the rooms are C's own: the records of the tabs that are gone went with its save.
    assert.deepEqual(crashed.Rooms(), ["c/1", "c/2"], name);
  }
});

test("start from the ROM drops the rooms of tabs that are gone and this tab's own, never an open tab's", () => {
  const world = World();
  const gone = world.Tab("gone");
  Commit(gone.state, F(0, 0), 5);
  world.Save(gone);
  world.open.delete("gone");
  const a = world.Tab("a");
  Commit(a.state, F(3, 0), 7);
  world.Save(a);
  // A opened another ROM and this one again: its records from before are its to drop.
  const again = world.Tab("again");
  Commit(again.state, F(2, 0), 9);
  world.Save(again);
  again.state = Opened();
  again.base = {exits: again.state.romExits, kept: again.state.romExits};
  assert.equal(world.Open(again, "rom").rooms, 3);
  assert.deepEqual(world.Rooms(), ["a/3"]);
});

test("a room that two tabs edited: the later edit is offered, and the tab that saved first says the two differ", () => {
  const world = World();
  const a = world.Tab("a");
  const b = world.Tab("b");
  Commit(a.state, F(1, 0), 10);
  world.Save(a);
  Commit(b.state, F(1, 0), 20);
  Commit(b.state, F(2, 0), 30);
  world.Save(b);
  assert.deepEqual(Ownership.Differing(a.state, world.Records(), "a"), [1], "room 2 is no edit of A's");
  assert.deepEqual(Ownership.Differing(b.state, world.Records(), "b"), []);
  assert.equal(Ownership.Offered(Opened(), world.Records()).exits[F(1, 0)], 20);
  // A edits the room again: its edit is the later one, and B is the tab that says so.
  Commit(a.state, F(1, 1, 1), 3);
  world.Save(a);
  assert.deepEqual(Ownership.Differing(a.state, world.Records(), "a"), []);
  assert.deepEqual(Ownership.Differing(b.state, world.Records(), "b"), [1]);
  // The same edit in both tabs is no difference.
  Commit(b.state, F(1, 0), 10);
  Commit(b.state, F(1, 1, 1), 3);
  assert.deepEqual(Ownership.Differing(b.state, world.Records(), "b"), []);
});

test("damaged records are never restored, and edits that an earlier page saved become records", () => {
  const state = Opened();
  const good = {tab: "t", room: 1, exits: Array(10).fill(0), kept: Array(10).fill(0), at: 5};
  const damaged = [
    {...good, room: 4}, {...good, room: -1}, {...good, tab: 7}, {...good, exits: Array(9).fill(0)},
    {...good, exits: [256, 0, 0, 0, 0, 0, 0, 0, 0, 0]}, {...good, kept: [0, 4, 0, 0, 0, 0, 0, 0, 0, 0]},
    {...good, at: NaN}, {...good, exits: "0,0"}, null,
  ];
  for (const record of damaged) assert.equal(Ownership.ValidRecord(state, record), false, JSON.stringify(record));
  const offered = Ownership.Offered(state, [good, ...damaged]);
  assert.equal(offered.rooms, 1);
  assert.equal(Ownership.Damaged(state, [good, ...damaged]), damaged.length);
  assert.equal(Ownership.Offered(state, damaged), null);

  const exits = state.romExits.slice();
  exits[F(2, 4)] = 99;
  const kept = state.romExits.slice();
  kept[F(3, 0)] = 42;
  const records = Ownership.RecordsOfTexts(state, exits, kept, "localStorage", 77);
  assert.deepEqual(records.map((record) => record.room), [2, 3]);
  const restored = Ownership.Offered(state, records);
  assert.deepEqual([...restored.exits], [...exits]);
  assert.deepEqual([...restored.kept], [...kept]);
  assert.equal(restored.savedAt, 77);
});

test("a room that two tabs edit shows the later edit in each, which is what a crash brings back", () => {
  const world = World();
  const a = world.Tab("a");
  Commit(a.state, F(1, 0), 42);
  Commit(a.state, F(2, 0), 7);
  world.Save(a);
  const b = world.Tab("b");
  world.Open(b, "rom");
  Commit(b.state, F(1, 0), 77);
  world.Save(b);
  // What each tab shows of room 1, and what a crash of both would restore.
  const Shown = () => [a.state.exits[F(1, 0)], b.state.exits[F(1, 0)], Ownership.Offered(Opened(), world.Records()).exits[F(1, 0)]];
  // A tells of B's save: it takes B's edit of room 1 as a step of its own, and keeps room 2.
  const Hear = (tab) => {
    const edits = Ownership.LaterEdits(tab.state, world.Records(), tab.id, tab.base);
    if (edits.length) Send(tab, {type: "take", edits});
    world.Save(tab);
    return edits.map(({room}) => room);
  };
  assert.deepEqual(Hear(a), [1]);
  assert.deepEqual(Shown(), [77, 77, 77]);
  assert.equal(a.state.exits[F(2, 0)], 7);
  assert.deepEqual(Hear(b), [], "B is not told of its own edit again");
  assert.deepEqual(Hear(a), []);
  // Undo in A brings its own edit back, as the later edit, which B then takes.
  Step(a, -1);
  world.Save(a);
  assert.deepEqual(Hear(b), [1]);
  assert.deepEqual(Shown(), [42, 42, 42]);
  // A change not yet saved, or text being typed, is the later edit: the tab keeps it.
  Commit(b.state, F(1, 0), 90);
  world.Save(b);
  Commit(a.state, F(1, 1), 3);
  assert.deepEqual(Ownership.LaterEdits(a.state, world.Records(), "a", a.base), []);
  world.Save(a);
  Type(b.state, F(1, 0), "91");
  assert.deepEqual(Ownership.LaterEdits(b.state, world.Records(), "b", b.base), [], "typing");
});
