// Tests of the page's state in Node, without a browser, through its messages and its readers:
// edits, undo and redo, reverts, the count of edited rooms, what the discard dialog counts, saved
// edits restored, the effects that each change gives.
//   node --test web/page/test/   (or, in web/page/test, node --test)
import {test} from "node:test";
import assert from "node:assert/strict";
import {FieldPlace} from "../geometry.js";
import * as State from "../state.js";
import * as Shared from "../shared.js";

import {Commit, F, Geometry, kRom, Opened, ReadField, Type} from "./opened.mjs";

const Send = (state, message) => State.Update(state, message);
const Step = (state, by) => Send(state, {type: "step", by});
const Kept = (state) => Send(state, {type: "downloaded", name: "game_new.sfc", at: new Date()});
// What the tab is to write to the shared set (see PendingWrites), and what the set then offers.
const Saved = (state) => State.PendingWrites(state, 1);
const OfferedOf = (state) => Shared.Offered(state.geometry, state.romExits, Saved(state)?.fields ?? []);
const Restore = (state, offered) => Send(state, {type: "restore", offered, readField: ReadField});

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
    {name: "undo", act: (s) => Step(s, -1),
     seen: {changed: {[F(1, 0)]: 200}, edited: [1], unkept: 1, undo: true, redo: true}},
    {name: "redo", act: (s) => Step(s, 1),
     seen: {changed: {[F(1, 0)]: 200, [F(2, 3, 1)]: 3}, edited: [1, 2], unkept: 2, undo: true, redo: false}},
    {name: "revert room 1", act: (s) => Send(s, {type: "revert-room", room: 1}),
     seen: {changed: {[F(2, 3, 1)]: 3}, edited: [2], unkept: 1, undo: true, redo: false}},
    {name: "a loaded file, which holds its exits", act: (s) => Send(s, {type: "load", exits: loaded, name: "edited.txt"}),
     seen: {changed: {[F(3, 4)]: 9, [F(3, 4, 1)]: 2}, edited: [3], unkept: 0, undo: true, redo: false}},
    {name: "undo of the load", act: (s) => Step(s, -1),
     seen: {changed: {[F(2, 3, 1)]: 3}, edited: [2], unkept: 2, undo: true, redo: true}},
    {name: "revert all", act: (s) => Send(s, {type: "revert-all"}),
     seen: {changed: {}, edited: [], unkept: 0, undo: true, redo: false}},
    // The loaded file holds room 3 as loaded: the rooms counted are those that differ from it.
    {name: "undo of revert all, undo of revert room", act: (s) => { Step(s, -1); Step(s, -1); },
     seen: {changed: {[F(1, 0)]: 200, [F(2, 3, 1)]: 3}, edited: [1, 2], unkept: 3, undo: true, redo: true}},
    {name: "a new edit drops what redo had", act: (s) => Commit(s, F(0, 1), 5),
     seen: {changed: {[F(0, 1)]: 5, [F(1, 0)]: 200, [F(2, 3, 1)]: 3}, edited: [0, 1, 2], unkept: 4, undo: true, redo: false}},
    {name: "undo back to the ROM", act: (s) => { for (let at = 0; at < 3; ++at) Step(s, -1); },
     seen: {changed: {}, edited: [], unkept: 0, undo: false, redo: true}},
  ];
  const state = Opened();
  for (const {name, act, seen} of steps) {
    act(state);
    assert.deepEqual(Seen(state), seen, name);
  }
  assert.deepEqual(Step(state, -1), [], "an undo past the first step");
  assert.deepEqual(Seen(state), steps.at(-1).seen, "an undo past the first step");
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
    {name: "two rooms edited and downloaded", act: (s) => { Commit(s, F(0, 0), 9); Commit(s, F(3, 2), 9); Kept(s); },
     unkept: 0},
    {name: "a room edited after the download", act: (s) => { Commit(s, F(0, 0), 9); Kept(s); Commit(s, F(1, 0), 9); },
     unkept: 1},
    {name: "a downloaded edit reverted: the exits differ from the download, in no edited room",
     act: (s) => { Commit(s, F(0, 0), 9); Kept(s); Send(s, {type: "revert-room", room: 0}); }, unkept: 0},
    {name: "a downloaded edit changed again", act: (s) => { Commit(s, F(0, 0), 9); Kept(s); Commit(s, F(0, 0), 8); },
     unkept: 1},
  ];
  for (const {name, act, unkept} of cases) {
    const state = Opened();
    act(state);
    assert.equal(State.UnkeptRooms(state), unkept, name);
  }
  assert.equal(State.UnkeptRooms(State.CreateState(Geometry())), 0, "no ROM open");
});

test("a field whose text is no number keeps its committed value for the count, the save and the build", () => {
  const cases = [
    {name: "300 typed over 1", committedBefore: null, shown: 1},
    {name: "300 typed over a committed 7", committedBefore: 7, shown: 7},
  ];
  for (const {name, committedBefore, shown} of cases) {
    const state = Opened();
    if (committedBefore !== null) Commit(state, F(1, 1), committedBefore);
    const steps = state.history.length;
    for (const text of ["3", "30", "300"]) Type(state, F(1, 1), text);
    assert.equal(state.exits[F(1, 1)], shown, name);
    assert.equal(State.MessageText(state), "Room 1: value 300 is out of range", name);
    assert.equal(State.FieldText(state, F(1, 1)), "300", `${name}: the field shows its text`);
    assert.equal(State.ReadyToBuild(state), false, name);
    Send(state, {type: "commit"});
    assert.equal(state.history.length, steps, `${name}: no step`);
    assert.equal(State.EditedRooms(state).length, committedBefore === null ? 0 : 1, name);
    // Its committed number is what is written, and its text as typed text, never as a number.
    assert.deepEqual(Saved(state).fields.map(({field, value}) => [field, value]),
                     committedBefore === null ? [] : [[F(1, 1), committedBefore]], name);
    assert.deepEqual(Saved(state).texts, [[F(1, 1), "300"]], name);
    // The field taking a number again is valid again; so is any field after a change of many.
    Type(state, F(1, 1), "2");
    assert.equal(State.MessageText(state), "", name);
    Type(state, F(1, 1), "x");
    Send(state, {type: "revert-all"});
    assert.equal(State.ReadyToBuild(state), true, name);
  }
});

test("saved edits restore the exits and what the last download held", () => {
  const cases = [
    {name: "edits never downloaded", act: (s) => Commit(s, F(0, 4, 1), 3), unkept: 1, keptGiven: true},
    {name: "a download, then an edit", act: (s) => { Commit(s, F(0, 4, 1), 3); Kept(s); Commit(s, F(2, 0), 0); },
     unkept: 1, keptGiven: true},
    {name: "all downloaded", act: (s) => { Commit(s, F(0, 4, 1), 3); Commit(s, F(2, 0), 0); Kept(s); },
     unkept: 0, keptGiven: true},
    {name: "all downloaded, what was kept lost", act: (s) => { Commit(s, F(0, 4, 1), 3); Commit(s, F(2, 0), 0); Kept(s); },
     unkept: 2, keptGiven: false},
  ];
  for (const {name, act, unkept, keptGiven} of cases) {
    const before = Opened();
    act(before);
    const saved = OfferedOf(before);
    assert.equal(saved.rooms, State.EditedRooms(before).length, name);
    const after = Opened();
    Restore(after, keptGiven ? saved : {...saved, kept: after.romExits});
    assert.equal(Saved(after), null, `${name}: the set holds them already`);
    assert.deepEqual(after.exits, before.exits, name);
    assert.deepEqual(State.EditedRooms(after), State.EditedRooms(before), name);
    assert.equal(State.UnkeptRooms(after), unkept, name);
    // Each restored room is a step: Undo takes back the last room restored, and the others stay.
    const rooms = State.EditedRooms(after);
    Step(after, -1);
    assert.deepEqual(State.EditedRooms(after), rooms.slice(0, -1), name);
    while (State.CanUndo(after)) Step(after, -1);  // back to the ROM, one room at a time
    assert.deepEqual(after.exits, after.romExits, name);
    // Redone, each room is as restored, still counted as kept nowhere unless a download held it.
    while (State.CanRedo(after)) Step(after, 1);
    assert.equal(State.UnkeptRooms(after), unkept, name);
  }
  assert.equal(Saved(Opened()), null, "nothing to save");
});

test("a ROM opened drops everything of the one before but the view's choices and the selected field", () => {
  const state = Opened();
  Commit(state, F(0, 0), 9);
  Send(state, {type: "hexadecimal", value: true, readField: ReadField});
  Send(state, {type: "select", room: 3});
  Send(state, {type: "extend", room: 1, column: 2});
  Send(state, {type: "choice", choice: "mapLinks", value: "all"});
  Type(state, F(1, 0), "8");
  Type(state, F(2, 0), "bad");
  Send(state, {type: "open", rom: {name: "other.sfc", size: 1, rebuilt: true, copierHeader: 512, title: "T"},
               exits: new Uint8Array(state.geometry.fieldCount)});
  assert.deepEqual(Seen(state), {changed: {}, edited: [], unkept: 0, undo: false, redo: false});
  assert.equal(state.invalid.size + state.typed.size, 0);
  assert.deepEqual(state.view, {onlyChanged: false, hexadecimal: true, selectedRoom: 1, column: 2, focusedRoom: -1,
                                anchor: null,
                                mapLinks: "all", mapZeros: true, mapOneWay: false});
  assert.deepEqual(state.rom, {name: "other.sfc", size: 1, rebuilt: true, copierHeader: 512, title: "T",
                               crc32: null, sha1: null, hash: null});
  assert.deepEqual(FieldPlace(state.geometry, F(3, 4, 1)), {field: F(3, 4, 1), room: 3, exit: 4, plane: 1});
});

test("a download counts as kept only while the storage keeps the edits too", () => {
  const cases = [
    {name: "storage works, nothing downloaded", download: false, problem: "", ask: 2},
    {name: "storage works, downloaded", download: true, problem: "", ask: 0},
    {name: "storage refused, nothing downloaded", download: false, problem: "QuotaExceededError", ask: 2},
    {name: "storage refused, downloaded", download: true, problem: "QuotaExceededError", ask: 2},
    {name: "storage not promised to last, downloaded", download: true, fleeting: true, problem: "", ask: 2},
    {name: "storage not promised to last, a loaded file, then an edit", load: true, fleeting: true, problem: "", ask: 1,
     after: (state) => Commit(state, F(2, 0), 7)},
    {name: "storage refused, a loaded file", load: true, problem: "QuotaExceededError", ask: 0},
  ];
  for (const {name, download, fleeting, load, after, problem, ask} of cases) {
    const state = Opened();
    Commit(state, F(0, 1), 5);
    Commit(state, F(3, 0), 6);
    const at = new Date(2026, 11, 21, 10, 30);
    if (download) Send(state, {type: "downloaded", name: "game_new.sfc", at});
    if (load) Send(state, {type: "load", exits: state.exits.slice(), name: "edited.txt"});
    after?.(state);
    Send(state, {type: "storage", problem});
    Send(state, {type: "lasting", kept: !fleeting});
    assert.equal(State.RoomsToAsk(state), ask, name);
    assert.deepEqual(state.lastDownload, download ? {name: "game_new.sfc", at} : null, name);
    // A download changes nothing that is saved: the edits stay to be offered.
    assert.deepEqual(OfferedOf(state).exits, state.exits, name);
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
    const state = Opened({rom: {...kRom, copierHeader}});
    const said = Send(state, {type: "patch-from", source});
    assert.deepEqual(state.patchFrom, taken ? source : {kind: "opened"}, name);
    assert.deepEqual(said, [{type: "say", text: `The patch is made from ${taken ? source.name : "the file as opened"}.`}], name);
    Send(state, {type: "open", rom: {...state.rom}, exits: state.romExits});
    assert.deepEqual(state.patchFrom, {kind: "opened"}, `${name}: opened again`);
  }
  const closed = State.CreateState(Geometry());
  Send(closed, {type: "patch-from", source: other});
  assert.deepEqual(closed.patchFrom, {kind: "opened"}, "no ROM open");
  assert.equal(plain.patchFrom.kind, "opened");
});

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
    Send(state, {type: "hexadecimal", value: from, readField: ReadField});
    Type(state, F(2, 1), text);
    if (!typing) Send(state, {type: "commit"});
    Send(state, {type: "hexadecimal", value: to, readField: ReadField});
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
  const Problem = () => State.ProblemText(state);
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
  Send(state, {type: "commit"});
  Type(state, F(3, 2), "300");
  Type(state, F(1, 1, 1), "9");
  Send(state, {type: "commit"});
  Send(state, {type: "step", by: -1});
  assert.equal(state.exits[F(0, 0)], 1, "the step undone");
  assert.deepEqual([...state.invalid.keys()], [F(3, 2), F(1, 1, 1)]);
  assert.deepEqual([...state.texts], [[F(3, 2), "300"], [F(1, 1, 1), "9"]]);
  // A step that changes an invalid field takes it back to a number.
  Type(state, F(3, 2), "8");
  Send(state, {type: "commit"});
  Type(state, F(3, 2), "800");
  Send(state, {type: "step", by: -1});
  assert.equal(state.exits[F(3, 2)], 1);
  assert.equal(state.invalid.has(F(3, 2)), false);
  assert.equal(state.texts.has(F(3, 2)), false);
  assert.equal(state.invalid.has(F(1, 1, 1)), true, "the other invalid field");
  // A revert of one room mends the fields of that room only; a room whose only change is
  // invalid text can be reverted, since Undo leaves that text.
  assert.deepEqual(State.EditedRooms(state), []);
  assert.deepEqual(State.RevertableRooms(state), [1]);
  Send(state, {type: "revert-room", room: 1});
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
    Send(state, {type: "select", room: selected, column: 3});
    // The filter's box takes the focus from the table.
    Send(state, {type: "leave-table"});
    Send(state, {type: "choice", choice: "onlyChanged", value: filter});
    assert.equal(State.TabStopRoom(state), stop, name);
    assert.equal(state.view.column, 3, name);
  }
  // A room reverted under the filter takes the Tab stop off its row.
  const state = Opened();
  Commit(state, F(1, 0), 9);
  Commit(state, F(3, 0), 9);
  Send(state, {type: "select", room: 3});
  Send(state, {type: "leave-table"});
  Send(state, {type: "choice", choice: "onlyChanged", value: true});
  Send(state, {type: "revert-room", room: 3});
  assert.equal(State.TabStopRoom(state), 1);
});

test("the message names the invalid field refused last first, and each other one", () => {
  const state = Opened();
  assert.equal(State.ProblemText(state), "");
  Type(state, F(0, 0), "300");
  assert.equal(State.ProblemText(state), "Room 0: value 300 is out of range");
  Type(state, F(2, 1, 1), "7");
  assert.equal(State.ProblemText(state), "Room 2: value 7 is out of range\nAlso invalid: Room 0 Hole/Warp value.");
  Type(state, F(0, 0), "3000");
  assert.equal(State.ProblemText(state), "Room 0: value 3000 is out of range\nAlso invalid: Room 2 Staircase1 plane.");
  for (const room of [1, 3]) Type(state, F(room, 4), "x");
  Type(state, F(3, 3), "y");
  assert.equal(State.ProblemText(state), "Room 3: expected a value, found 'y'\n" +
               "Also invalid: Room 0 Hole/Warp value, Room 2 Staircase1 plane, Room 1 Staircase4/Door2 value and 1 more.");
});

test("what the message line said of a refusal goes with the next edit or change of many, and stays otherwise", () => {
  const refused = "edited.txt was not opened:\nedited.txt:3: expected ':'";
  const cases = [
    {name: "a key typed in a field", act: (s) => Type(s, F(0, 0), "7"), cleared: true},
    {name: "a key typed that makes the field invalid", act: (s) => Type(s, F(0, 0), "700"),
     message: "Room 0: value 700 is out of range"},
    {name: "undo", act: (s) => Step(s, -1), cleared: true},
    {name: "a loaded file", act: (s) => Send(s, {type: "load", exits: s.exits.slice(), name: "a.txt"}), cleared: true},
    {name: "restored edits", act: (s) => Restore(s, OfferedOf(s)), cleared: true},
    {name: "revert room", act: (s) => Send(s, {type: "revert-room", room: 1}), cleared: true},
    {name: "revert all", act: (s) => Send(s, {type: "revert-all"}), cleared: true},
    {name: "a room selected", act: (s) => Send(s, {type: "select", room: 2, column: 1}), cleared: false},
    {name: "a field committed", act: (s) => Send(s, {type: "commit"}), cleared: false},
    {name: "a choice", act: (s) => Send(s, {type: "choice", choice: "mapZeros", value: false}), cleared: false},
  ];
  for (const {name, act, cleared, message} of cases) {
    const state = Opened();
    Commit(state, F(1, 0), 9);
    Send(state, {type: "message", text: refused});
    assert.equal(State.MessageText(state), refused, name);
    act(state);
    assert.equal(State.MessageText(state), message ?? (cleared ? "" : refused), name);
  }
});

test("every message gives the effects to run: a save, the count, the focus and what is said", () => {
  const Types = (effects) => effects.map((effect) => (effect.type === "say" ? `say: ${effect.text}` : effect.type));
  const state = Opened();
  assert.deepEqual(Type(state, F(1, 0), "9"), [{type: "save"}, {type: "count", rooms: 1, later: true}]);
  // A field taken, Undo, Redo and a revert are written at once.
  assert.deepEqual(Send(state, {type: "commit"}), [{type: "save"}, {type: "flush"}]);
  assert.deepEqual(Types(Step(state, -1)), ["save", "flush", "count", "hand-focus", "say: Undid room 1 Hole/Warp value: 9 to 1."]);
  assert.deepEqual(Types(Step(state, 1)), ["save", "flush", "count", "hand-focus", "say: Redid room 1 Hole/Warp value: 1 to 9."]);
  assert.deepEqual(Types(Send(state, {type: "revert-all"})),
                   ["save", "flush", "count", "hand-focus", "say: Reverted all rooms to the ROM's exits."]);
  const loaded = state.exits.slice();
  loaded[F(2, 0)] = 5;
  assert.deepEqual(Send(state, {type: "load", exits: loaded, name: "edited.txt"}).at(-1),
                   {type: "say", text: "Loaded edited.txt: it edits 1 room."});
  assert.deepEqual(Types(Restore(state, OfferedOf(state))),
                   ["save", "flush", "count", "hand-focus", "say: Restored the edits of 1 room."]);
  assert.deepEqual(Send(state, {type: "go-to", room: 3}),
                   [{type: "focus-room", room: 3}, {type: "say", text: "Room 3."}]);
  assert.deepEqual(Send(state, {type: "select", room: 2, scroll: true}), [{type: "scroll-to-room", room: 2}]);
  assert.deepEqual(Send(state, {type: "hexadecimal", value: true, readField: ReadField, chosen: true}),
                   [{type: "store-hexadecimal", on: true}, {type: "save"}]);
  assert.deepEqual(Send(state, {type: "figures", figures: {crc32: 1}}), []);
  // A room that the filter hides, gone to: every room is shown, and the status says why.
  Send(state, {type: "choice", choice: "onlyChanged", value: true});
  Send(state, {type: "go-to", room: 0});
  assert.equal(state.view.onlyChanged, false);
  assert.deepEqual(state.statusNote, {kind: "every-room", room: 0});
  Send(state, {type: "lasting", kept: false});
  assert.equal(state.statusNote, null, "news of the storage replaces it");
});

// The editor's place, its text as opened and how it edits it.
const EditorOf = ({field, opened, inText}) => ({field, opened, inText});

test("the editor is the state's: opened in one field, its text put back, committed and closed", () => {
  const state = Opened();
  Send(state, {type: "edit", field: F(2, 1)});
  assert.deepEqual(EditorOf(state.editor), {field: F(2, 1), opened: "1", inText: false});
  Type(state, F(2, 1), "8");
  assert.equal(State.EditorStepText(state, -1), "1", "typing of its own, which its Ctrl+Z undoes");
  // Another field opened commits this one first.
  Send(state, {type: "edit", field: F(3, 0), inText: true});
  assert.deepEqual(EditorOf(state.editor), {field: F(3, 0), opened: "1", inText: true});
  assert.equal(state.history.length, 1);
  assert.equal(State.EditorStepText(state, -1), null);
  // An undo while the editor is open puts the page's text there, which is no typing of the user's.
  Type(state, F(3, 0), "4");
  Step(state, -1);
  assert.deepEqual(EditorOf(state.editor), {field: F(3, 0), opened: "1", inText: true});
  assert.equal(State.EditorStepText(state, -1), null);
  Send(state, {type: "commit"});
  assert.equal(state.editor.field, -1);
  // While a file is read, no field opens.
  Send(state, {type: "reading", number: 1});
  Send(state, {type: "edit", field: F(0, 0)});
  assert.equal(state.editor.field, -1);
});

// The editor's Ctrl+Z and Ctrl+Y step through its own typing only: never into another field's
// edit, nor into the page's history.
test("the editor's own undo and redo step through its typing, and nothing once there is none", () => {
  const state = Opened();
  Commit(state, F(0, 0), 7);
  Send(state, {type: "edit", field: F(1, 0)});
  for (const text of ["2", "20", "200"]) Type(state, F(1, 0), text);
  const EditorStep = (by) => {
    const text = State.EditorStepText(state, by);
    if (text !== null) Send(state, {type: "editor-step", by, read: ReadField(0, 0, text, false)});
    return [State.FieldText(state, F(1, 0)), state.exits[F(0, 0)]];
  };
  const steps = [[-1, "20"], [-1, "2"], [-1, "1"], [-1, "1"], [1, "2"], [1, "20"], [-1, "2"]];
  for (const [by, shown] of steps) assert.deepEqual(EditorStep(by), [shown, 7], `${by} to ${shown}`);
  // Typing again drops what its redo had.
  Type(state, F(1, 0), "25");
  assert.equal(State.EditorStepText(state, 1), null);
  Send(state, {type: "commit"});
  assert.equal(state.history.length, 2, "the page's history: room 0's edit and this one");
  assert.equal(state.exits[F(1, 0)], 25);
});

test("the row with the table's focus stays under the filter until the focus leaves it", () => {
  const state = Opened();
  Send(state, {type: "choice", choice: "onlyChanged", value: true});
  Send(state, {type: "select", room: 2, column: 0});
  Type(state, F(2, 0), "1");
  assert.equal(State.RoomShown(state, 2), true, "typed back to the ROM's, and still typed in");
  Send(state, {type: "commit"});
  Send(state, {type: "select", room: 2, column: 1});
  assert.equal(State.RoomShown(state, 2), true, "another cell of its row");
  Send(state, {type: "leave-table"});
  assert.equal(State.RoomShown(state, 2), false);
  Type(state, F(2, 0), "1");
  Send(state, {type: "select", room: 3, column: 0});
  assert.equal(State.RoomShown(state, 2), false, "another row's cell");
  Send(state, {type: "select", room: 2});
  assert.equal(State.RoomShown(state, 3), false, "a room selected outside the table");
});

test("a file read for longer than a glance is said until the table shows what it opened", () => {
  const state = Opened();
  Send(state, {type: "filled"});
  Send(state, {type: "reading", number: 2});
  Send(state, {type: "reading-slow", number: 1, name: "old.sfc"});
  assert.equal(state.readingName, "", "a read that a later one replaced");
  Send(state, {type: "reading-slow", number: 2, name: "game.sfc"});
  assert.equal(state.readingName, "game.sfc");
  Send(state, {type: "open", rom: kRom, exits: state.romExits});
  Send(state, {type: "reading", number: 0});
  assert.equal(state.readingName, "game.sfc", "until every row shows it");
  Send(state, {type: "filled"});
  assert.equal(state.readingName, "");
  assert.equal(state.filled, true);
});
