// Tests of the page's state in Node, without a browser: edits, undo and redo, reverts, the count
// of edited rooms, what the discard dialog counts, saved edits restored.
//   node --test web/page/test/   (or, in web/page/test, node --test)
import {test} from "node:test";
import assert from "node:assert/strict";
import * as State from "../state.js";
import * as Ownership from "../ownership.js";

import {F, kExits, kRooms, Opened} from "./opened.mjs";

// A field typed in and committed, as the page does on input and change.
function Commit(state, field, ...typed) {
  for (const number of typed) State.SetField(state, field, number);
  State.RecordStep(state);
}

// What the page shows of the state: the exits changed from the ROM, the edited rooms, the count
// that the discard dialog gives, and whether Undo and Redo can act.
function Seen(state) {
  const changed = {};
  state.exits.forEach((number, field) => {
    if (number !== state.romExits[field]) changed[field] = number;
  });
  return {changed, edited: State.EditedRooms(state), unkept: State.UnkeptRooms(state),
          undo: State.CanUndo(state), redo: State.CanRedo(state)};
}

test("edits, undo and redo, reverts: each committed field, revert and load is one step", () => {
  const loaded = Opened().exits;
  loaded[F(3, 4)] = 9;
  loaded[F(3, 4, 1)] = 2;
  const steps = [
    {name: "opened", act: () => {}, seen: {changed: {}, edited: [], unkept: 0, undo: false, redo: false}},
    {name: "a field typed 2, 20, 200 and committed", act: (s) => Commit(s, F(1, 0), 2, 20, 200),
     seen: {changed: {[F(1, 0)]: 200}, edited: [1], unkept: 1, undo: true, redo: false}},
    {name: "a plane in another room", act: (s) => Commit(s, F(2, 3, 1), 3),
     seen: {changed: {[F(1, 0)]: 200, [F(2, 3, 1)]: 3}, edited: [1, 2], unkept: 2, undo: true, redo: false}},
    {name: "a field typed and put back before its commit is no step", act: (s) => Commit(s, F(0, 0), 7, 1),
     seen: {changed: {[F(1, 0)]: 200, [F(2, 3, 1)]: 3}, edited: [1, 2], unkept: 2, undo: true, redo: false}},
    {name: "undo", act: (s) => State.StepHistory(s, -1),
     seen: {changed: {[F(1, 0)]: 200}, edited: [1], unkept: 1, undo: true, redo: true}},
    {name: "redo", act: (s) => State.StepHistory(s, 1),
     seen: {changed: {[F(1, 0)]: 200, [F(2, 3, 1)]: 3}, edited: [1, 2], unkept: 2, undo: true, redo: false}},
    {name: "revert room 1", act: (s) => State.RevertRoom(s, 1),
     seen: {changed: {[F(2, 3, 1)]: 3}, edited: [2], unkept: 1, undo: true, redo: false}},
    {name: "a loaded file, which holds its exits", act: (s) => State.LoadExits(s, loaded),
     seen: {changed: {[F(3, 4)]: 9, [F(3, 4, 1)]: 2}, edited: [3], unkept: 0, undo: true, redo: false}},
    {name: "undo of the load", act: (s) => State.StepHistory(s, -1),
     seen: {changed: {[F(2, 3, 1)]: 3}, edited: [2], unkept: 2, undo: true, redo: true}},
    {name: "revert all", act: (s) => State.RevertAll(s),
     seen: {changed: {}, edited: [], unkept: 0, undo: true, redo: false}},
    // The loaded file holds room 3 as loaded: the rooms counted are those that differ from it.
    {name: "undo of revert all, undo of revert room", act: (s) => { State.StepHistory(s, -1); State.StepHistory(s, -1); },
     seen: {changed: {[F(1, 0)]: 200, [F(2, 3, 1)]: 3}, edited: [1, 2], unkept: 3, undo: true, redo: true}},
    {name: "a new edit drops what redo had", act: (s) => Commit(s, F(0, 1), 5),
     seen: {changed: {[F(0, 1)]: 5, [F(1, 0)]: 200, [F(2, 3, 1)]: 3}, edited: [0, 1, 2], unkept: 4, undo: true, redo: false}},
    {name: "undo back to the ROM", act: (s) => { for (let at = 0; at < 3; ++at) State.StepHistory(s, -1); },
     seen: {changed: {}, edited: [], unkept: 0, undo: false, redo: true}},
  ];
  const state = Opened();
  for (const {name, act, seen} of steps) {
    act(state);
    assert.deepEqual(Seen(state), seen, name);
  }
  assert.equal(State.StepHistory(state, -1), null, "an undo past the first step");
});

test("an undo step holds what changed, and the history keeps the last steps", () => {
  const state = Opened();
  Commit(state, F(2, 1), 4, 40);
  assert.deepEqual(state.history, [[{field: F(2, 1), before: 1, after: 40}]]);
  for (let at = 0; at < State.kMostUndoSteps + 5; ++at) Commit(state, F(0, 0), at % 2 ? 1 : 2);
  assert.equal(state.history.length, State.kMostUndoSteps);
  assert.equal(state.historyAt, State.kMostUndoSteps);
});

test("the discard dialog counts the rooms that no download, opened ROM or loaded file holds", () => {
  const cases = [
    {name: "nothing edited", act: () => {}, unkept: 0},
    {name: "two rooms edited", act: (s) => { Commit(s, F(0, 0), 9); Commit(s, F(3, 2), 9); }, unkept: 2},
    {name: "two rooms edited and downloaded", act: (s) => { Commit(s, F(0, 0), 9); Commit(s, F(3, 2), 9); State.KeepExits(s); },
     unkept: 0},
    {name: "a room edited after the download", act: (s) => { Commit(s, F(0, 0), 9); State.KeepExits(s); Commit(s, F(1, 0), 9); },
     unkept: 1},
    {name: "a downloaded edit reverted: the exits differ from the download, in no edited room",
     act: (s) => { Commit(s, F(0, 0), 9); State.KeepExits(s); State.RevertRoom(s, 0); }, unkept: 0},
    {name: "a downloaded edit changed again", act: (s) => { Commit(s, F(0, 0), 9); State.KeepExits(s); Commit(s, F(0, 0), 8); },
     unkept: 1},
  ];
  for (const {name, act, unkept} of cases) {
    const state = Opened();
    act(state);
    assert.equal(State.UnkeptRooms(state), unkept, name);
  }
  assert.equal(State.UnkeptRooms(State.CreateState(kRooms, kExits)), 0, "no ROM open");
});

test("a field whose text is no number keeps its committed value for the count, the save and the build", () => {
  const cases = [
    {name: "300 typed over 1", typed: [3, 30], committedBefore: null, shown: 1},
    {name: "300 typed over a committed 7", typed: [3, 30], committedBefore: 7, shown: 7},
  ];
  for (const {name, typed, committedBefore, shown} of cases) {
    const state = Opened();
    if (committedBefore !== null) Commit(state, F(1, 1), committedBefore);
    const steps = state.history.length;
    for (const number of typed) State.SetField(state, F(1, 1), number);
    State.RefuseField(state, F(1, 1), "Room 1: Staircase1 value 300 is out of range 0-255");
    assert.equal(state.exits[F(1, 1)], shown, name);
    assert.equal(State.ProblemText(state, String), "Room 1: Staircase1 value 300 is out of range 0-255", name);
    assert.equal(State.ReadyToBuild(state), false, name);
    State.RecordStep(state);
    assert.equal(state.history.length, steps, `${name}: no step`);
    assert.equal(State.EditedRooms(state).length, committedBefore === null ? 0 : 1, name);
    assert.equal(Ownership.OwnChanges(state, "tab", 1) === null, committedBefore === null, name);
    // The field taking a number again is valid again; so is any field after a change of many.
    State.SetField(state, F(1, 1), 2);
    assert.equal(State.ProblemText(state, String), "", name);
    State.RefuseField(state, F(1, 1), "again");
    State.RevertAll(state);
    assert.equal(State.ReadyToBuild(state), true, name);
  }
});

test("saved edits restore the exits and what the last download held", () => {
  const cases = [
    {name: "edits never downloaded", act: (s) => Commit(s, F(0, 4, 1), 3), unkept: 1, keptGiven: true},
    {name: "a download, then an edit", act: (s) => { Commit(s, F(0, 4, 1), 3); State.KeepExits(s); Commit(s, F(2, 0), 0); },
     unkept: 1, keptGiven: true},
    {name: "all downloaded", act: (s) => { Commit(s, F(0, 4, 1), 3); Commit(s, F(2, 0), 0); State.KeepExits(s); },
     unkept: 0, keptGiven: true},
    {name: "all downloaded, what was kept lost", act: (s) => { Commit(s, F(0, 4, 1), 3); Commit(s, F(2, 0), 0); State.KeepExits(s); },
     unkept: 2, keptGiven: false},
  ];
  for (const {name, act, unkept, keptGiven} of cases) {
    const before = Opened();
    act(before);
    const saved = Ownership.Offered(Opened(), Ownership.OwnChanges(before, "tab", 1).put);
    assert.equal(saved.rooms, State.EditedRooms(before).length, name);
    const after = Opened();
    State.RestoreEdits(after, saved.exits, keptGiven ? saved.kept : null);
    assert.deepEqual(after.exits, before.exits, name);
    assert.deepEqual(State.EditedRooms(after), State.EditedRooms(before), name);
    assert.equal(State.UnkeptRooms(after), unkept, name);
    // Each restored room is a step: Undo takes back the last room restored, and the others stay.
    const rooms = State.EditedRooms(after);
    State.StepHistory(after, -1);
    assert.deepEqual(State.EditedRooms(after), rooms.slice(0, -1), name);
    while (State.StepHistory(after, -1)) { /* back to the ROM, one room at a time */ }
    assert.deepEqual(after.exits, after.romExits, name);
    // Redone, each room is as restored, still counted as kept nowhere unless a download held it.
    while (State.StepHistory(after, 1)) { /* every room again */ }
    assert.equal(State.UnkeptRooms(after), unkept, name);
  }
  assert.equal(Ownership.OwnChanges(Opened(), "tab", 1), null, "nothing to save");
});

test("a ROM opened drops everything of the one before but the view's choices", () => {
  const state = Opened();
  State.SetChoice(state, "hexadecimal", true);
  State.SetChoice(state, "selectedRoom", 3);
  State.SetChoice(state, "mapLinks", "all");
  Commit(state, F(0, 0), 9);
  State.SetField(state, F(1, 0), 8);
  State.RefuseField(state, F(2, 0), "bad");
  State.OpenRom(state, {name: "other.sfc", size: 1, rebuilt: true, copierHeader: 512, title: "T"}, new Uint8Array(kRooms * kExits * 2));
  assert.deepEqual(Seen(state), {changed: {}, edited: [], unkept: 0, undo: false, redo: false});
  assert.equal(state.invalid.size + state.typed.size, 0);
  assert.deepEqual(state.view, {onlyChanged: false, hexadecimal: true, selectedRoom: 3, column: 0, typingRoom: -1,
                                mapLinks: "all", mapZeros: true, mapOneWay: false});
  assert.deepEqual(state.rom, {name: "other.sfc", size: 1, rebuilt: true, copierHeader: 512, title: "T",
                               crc32: null, sha1: null, hash: null});
  assert.deepEqual(State.FieldPlace(state, F(3, 4, 1)), {field: F(3, 4, 1), room: 3, exit: 4, plane: 1});
});

test("a download counts as kept only while the storage keeps the edits too", () => {
  const cases = [
    {name: "storage works, nothing downloaded", download: false, problem: "", ask: 2},
    {name: "storage works, downloaded", download: true, problem: "", ask: 0},
    {name: "storage refused, nothing downloaded", download: false, problem: "QuotaExceededError", ask: 2},
    {name: "storage refused, downloaded", download: true, problem: "QuotaExceededError", ask: 2},
    {name: "storage only while the window is open, downloaded", download: true, fleeting: true, problem: "", ask: 2},
    {name: "storage only while the window is open, saved through a file picker", download: true, written: true,
     fleeting: true, problem: "", ask: 0},
    {name: "storage refused, saved through a file picker, then an edit", download: true, written: true,
     problem: "QuotaExceededError", ask: 1, after: (state) => Commit(state, F(2, 0), 7)},
    {name: "storage refused, a loaded file", load: true, problem: "QuotaExceededError", ask: 0},
  ];
  for (const {name, download, written, fleeting, load, after, problem, ask} of cases) {
    const state = Opened();
    Commit(state, F(0, 1), 5);
    Commit(state, F(3, 0), 6);
    const at = new Date(2026, 11, 21, 10, 30);
    if (download) State.Downloaded(state, "game_new.sfc", at, written);
    if (load) State.LoadExits(state, state.exits.slice());
    after?.(state);
    state.storageProblem = problem;
    state.storageLasting = !fleeting;
    assert.equal(State.RoomsToAsk(state), ask, name);
    assert.deepEqual(state.lastDownload, download ? {name: "game_new.sfc", at} : null, name);
    // A download changes nothing that is saved: the edits stay to be offered.
    assert.deepEqual(Ownership.Offered(Opened(), Ownership.OwnChanges(state, "tab", 1).put).exits, state.exits, name);
  }
});

test("the patch's source: the ROM behind a copier header only where there is one, and the file as opened again on each open", () => {
  const plain = Opened();
  const headerless = {kind: "headerless", name: "game.smc without its copier header", crc32: 1};
  const other = {kind: "other", name: "original.sfc", crc32: 2, bytes: new Uint8Array(4)};
  const cases = [
    {name: "no copier header", copierHeader: 0, source: headerless, taken: false},
    {name: "a copier header", copierHeader: 512, source: headerless, taken: true},
    {name: "another ROM", copierHeader: 0, source: other, taken: true},
  ];
  for (const {name, copierHeader, source, taken} of cases) {
    const state = Opened();
    state.rom.copierHeader = copierHeader;
    assert.equal(State.SetPatchFrom(state, source), taken, name);
    assert.deepEqual(state.patchFrom, taken ? source : {kind: "opened"}, name);
    State.OpenRom(state, {...state.rom}, state.romExits);
    assert.deepEqual(state.patchFrom, {kind: "opened"}, `${name}: opened again`);
  }
  assert.equal(State.SetPatchFrom(State.CreateState(kRooms, kExits), other), false, "no ROM open");
  assert.equal(plain.patchFrom.kind, "opened");
});

// The core's reader of a field, as the tests know it: a decimal number, or with `hexadecimal` a
// hexadecimal one, 0 to 255 (a plane 0 to 3).
function ReadField(exit, plane, text, hexadecimal) {
  const ok = hexadecimal ? /^(0x)?[0-9a-f]+$/i.test(text) : /^[0-9]+$/.test(text);
  const number = ok ? parseInt(text.replace(/^0x/i, ""), hexadecimal ? 16 : 10) : NaN;
  if (!ok) return {ok: false, message: `expected a value, found '${text}'`};
  if (number > (plane ? 3 : 255)) return {ok: false, message: `value ${text} is out of range`};
  return {ok: true, number};
}

// A field typed, through Update, as the page does on each key.
function Type(state, field, text) {
  const {exit, plane} = State.FieldPlace(state, field);
  State.Update(state, {type: "input", field, text, read: ReadField(exit, plane, text, state.view.hexadecimal)});
}

test("text typed before the base of the numbers changes is judged again under it", () => {
  const cases = [
    {name: "ff refused in decimal, 255 in hexadecimal", text: "ff", to: true, value: 255, invalid: false},
    {name: "10 taken in hexadecimal is 16, judged again in decimal it is 10", text: "10", from: true, to: false,
     value: 10, invalid: false, typing: true},
    {name: "1f9 is out of range in either", text: "1f9", to: true, value: 1, invalid: true},
    {name: "0x12 still typed is refused in decimal", text: "0x12", from: true, to: false, value: 1, invalid: true, typing: true},
    {name: "0x12 committed is the number 18", text: "0x12", from: true, to: false, value: 18, invalid: false},
  ];
  // `typing`: the field still has its text as typed when the base changes, uncommitted.
  for (const {name, text, from = false, to, value, invalid, typing = false} of cases) {
    const state = Opened();
    State.Update(state, {type: "hexadecimal", value: from, readField: ReadField});
    Type(state, F(2, 1), text);
    if (!typing) State.Update(state, {type: "commit"});
    State.Update(state, {type: "hexadecimal", value: to, readField: ReadField});
    assert.equal(state.exits[F(2, 1)], value, name);
    assert.equal(state.invalid.has(F(2, 1)), invalid, name);
    assert.equal(State.ReadyToBuild(state), !invalid, name);
    // A refused text stays as typed, for the user to mend; a taken one is shown as its number.
    assert.equal(state.texts.get(F(2, 1)), invalid ? text : undefined, name);
    if (invalid) assert.match(state.invalid.get(F(2, 1)), new RegExp(`^Room ${to ? "0x2" : "2"}: `), name);
  }
});

// "0x" typed is no number yet, but more typing can make one: it is invalid (it builds nothing) but
// said only once it is committed, or once its text can no longer become a number.
test("a quiet text is invalid but unsaid until it is committed or can no longer become a number", () => {
  const state = Opened();
  const Problem = () => State.ProblemText(state, () => "a field");
  const Input = (text, quiet) => State.Update(state, {type: "input", field: F(1, 0), text,
                                                      read: {ok: false, message: `'${text}' is no number`, quiet}});
  Input("0x", true);
  assert.equal(Problem(), "");
  assert.equal(State.ReadyToBuild(state), false);
  Input("0xg", false);
  assert.equal(Problem(), "Room 1: '0xg' is no number");
  Input("0x", true);
  assert.equal(Problem(), "");
  State.Update(state, {type: "commit"});
  assert.equal(Problem(), "Room 1: '0x' is no number");
  Type(state, F(1, 0), "7");
  assert.equal(Problem(), "");
  assert.equal(State.ReadyToBuild(state), true);
});

test("an undo step takes back only what it changed: the text of an invalid field stays", () => {
  const state = Opened();
  Type(state, F(0, 0), "7");
  State.Update(state, {type: "commit"});
  Type(state, F(3, 2), "300");
  Type(state, F(1, 1, 1), "9");
  State.Update(state, {type: "commit"});
  State.Update(state, {type: "step", by: -1});
  assert.equal(state.exits[F(0, 0)], 1, "the step undone");
  assert.deepEqual([...state.invalid.keys()], [F(3, 2), F(1, 1, 1)]);
  assert.deepEqual([...state.texts], [[F(3, 2), "300"], [F(1, 1, 1), "9"]]);
  // A step that changes an invalid field takes it back to a number.
  Type(state, F(3, 2), "8");
  State.Update(state, {type: "commit"});
  Type(state, F(3, 2), "800");
  State.Update(state, {type: "step", by: -1});
  assert.equal(state.exits[F(3, 2)], 1);
  assert.equal(state.invalid.has(F(3, 2)), false);
  assert.equal(state.texts.has(F(3, 2)), false);
  assert.equal(state.invalid.has(F(1, 1, 1)), true, "the other invalid field");
  // A revert of one room mends the fields of that room only; a room whose only change is
  // invalid text can be reverted, since Undo leaves that text.
  assert.deepEqual(State.EditedRooms(state), []);
  assert.deepEqual(State.RevertableRooms(state), [1]);
  State.Update(state, {type: "revert-room", room: 1});
  assert.equal(state.invalid.size, 0);
  assert.deepEqual(State.RevertableRooms(state), []);
});

test("the table's Tab stop is the selected room's row, or the nearest row the filter shows", () => {
  const cases = [
    {name: "no filter", edited: [], selected: 2, filter: false, stop: 2},
    {name: "the selected room edited", edited: [2], selected: 2, filter: true, stop: 2},
    {name: "the selected room hidden: the nearest before", edited: [0, 3], selected: 1, filter: true, stop: 0},
    {name: "the nearest after", edited: [3], selected: 1, filter: true, stop: 3},
    {name: "no room shown", edited: [], selected: 1, filter: true, stop: -1},
  ];
  for (const {name, edited, selected, filter, stop} of cases) {
    const state = Opened();
    for (const room of edited) Commit(state, F(room, 0), 9);
    State.Update(state, {type: "select", room: selected, column: 3});
    State.Update(state, {type: "choice", choice: "onlyChanged", value: filter});
    assert.equal(State.TabStopRoom(state), stop, name);
    assert.equal(state.view.column, 3, name);
  }
  // A room reverted under the filter takes the Tab stop off its row.
  const state = Opened();
  Commit(state, F(1, 0), 9);
  Commit(state, F(3, 0), 9);
  State.Update(state, {type: "select", room: 3});
  State.Update(state, {type: "choice", choice: "onlyChanged", value: true});
  State.Update(state, {type: "revert-room", room: 3});
  assert.equal(State.TabStopRoom(state), 1);
});

test("the message names the invalid field refused last first, and each other one", () => {
  const state = Opened();
  const Name = ({room, exit, plane}) => `room ${room} exit ${exit} ${plane ? "plane" : "value"}`;
  assert.equal(State.ProblemText(state, Name), "");
  Type(state, F(0, 0), "300");
  assert.equal(State.ProblemText(state, Name), "Room 0: value 300 is out of range");
  Type(state, F(2, 1, 1), "7");
  assert.equal(State.ProblemText(state, Name), "Room 2: value 7 is out of range\nAlso invalid: room 0 exit 0 value.");
  Type(state, F(0, 0), "3000");
  assert.equal(State.ProblemText(state, Name), "Room 0: value 3000 is out of range\nAlso invalid: room 2 exit 1 plane.");
  for (const room of [1, 3]) Type(state, F(room, 4), "x");
  Type(state, F(3, 3), "y");
  assert.equal(State.ProblemText(state, Name), "Room 3: expected a value, found 'y'\n" +
               "Also invalid: room 0 exit 0 value, room 2 exit 1 plane, room 1 exit 4 value and 1 more.");
});
