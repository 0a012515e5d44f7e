// The page's state: the open ROM, its exits as edited, the undo history, the fields whose text is
// no number in range, the field being edited, what the last download, opened ROM or loaded file
// holds, and the view's choices. Plain data, one writer (Update) and pure readers: no DOM, no
// storage, no timers, so that it runs in Node as in the page.
//
// Every change is a message to Update(state, message), which gives the effects to run for it, a
// list of plain objects that the page's loop runs in order (see web/page/README.md):
//   {type: "save"}                       what this tab changed is to be written (see PendingWrites);
//                                        the storage gathers saves until the page is idle
//   {type: "flush"}                      the save asked for is written at once
//   {type: "say", text}                  a sentence for the live region
//   {type: "count", rooms, later}        the count of edited rooms: said once it settles
//                                        (`later`), or taken as said
//   {type: "hand-focus"}                 a button that the change disabled hands the focus on
//   {type: "focus-room", room}           the focus goes to the room's first field
//   {type: "scroll-to-room", room}       the table scrolls to the room, the focus stays
//   {type: "store-hexadecimal", on}      the choice of base is kept for the next visit
// The exits are one Uint8Array of value and plane for each exit, room by room (see geometry.js).
// They are held here and nowhere else; the core is given them when it builds a file. The tabs of
// one ROM share one set of its edits (see shared.js): every committed change of a field is
// written to it, and each tab takes what the others write.

import {FieldIndex, FieldPlace, RoomFields, RoomOfField, SameRoom} from "./geometry.js";
import {BlockText, ReadPastedText, RoomLinesText} from "./paste.js";
import {Later, ValidRecord} from "./shared.js";
import {
  BlockSizeText, FieldName, PasteText, RoomsWord, SharedChangeText, ShowFieldNumber, ShowNumber, StepText,
} from "./words.js";

export const kMostUndoSteps = 1000;

const kNoEditor = Object.freeze({field: -1, opened: "", inText: false, before: [], undone: []});

// The state of a page over the rooms and exits of `geometry` (see geometry.js), no ROM open, in
// the tab `tab`, which names this tab's writes to the shared set of edits.
export function CreateState(geometry, tab = "") {
  return {
    geometry,
    tab,
    // The open ROM: {name, size, rebuilt, copierHeader, title, crc32, sha1, hash}, the checksums
    // null until taken; or null.
    rom: null,
    storageProblem: "",  // why the browser's storage refused the edits, once it has
    // Whether the browser promised to keep its storage beyond this window: false where it may
    // drop it (a private window, storage that the browser did not promise to keep).
    storageLasting: true,
    sharedRom: false,    // whether another tab of this browser has the same ROM open
    lastDownload: null,  // the last download handed to the browser: {name, at}, or null
    romExits: null,      // the exits as the ROM has them
    exits: null,         // the exits as edited
    kept: null,          // the exits that the last download, opened ROM or loaded file holds
    // The exits that a file known to be written holds: the opened ROM or a loaded file (a
    // download gives no word of whether the browser saved it).
    written: null,
    // The last write of each field that this tab knows of, in the set of edits that the tabs of
    // the ROM share: its time (ms since the epoch, 0 for the ROM's own number) and its tab.
    writtenAt: null,
    writtenBy: null,
    // The fields to write to the set: "value" where the committed number changed, "kept" where
    // only what a download holds of it did.
    unsaved: new Map(),
    // The typed texts as this tab last wrote them (JSON), or null when they are to be written.
    savedTexts: "[]",
    // What the last change written by another tab did here: [{field, before, after, replaced}],
    // `replaced` where it replaced this tab's own edit; until this tab changes a field itself.
    sharedChange: [],
    // The undo history: steps, each a list of {field, before, after}; the first `historyAt` are
    // applied.
    history: [],
    historyAt: 0,
    // The fields changed since the last step, with their value at that step.
    typed: new Map(),
    // The fields whose text is not a number in range, with what is wrong: each holds the value
    // it had before, which is what counts, is saved and is built.
    invalid: new Map(),
    // Of the invalid fields, those whose text is being typed and can still become a number by
    // more typing ("0x", or nothing yet): they are neither marked nor said until they are
    // committed.
    quiet: new Set(),
    // The text of each field as typed where it is not yet the number as shown (while typed, and
    // for as long as it is invalid): the fields show it, and it is judged again when the base of
    // the numbers changes.
    texts: new Map(),
    // The field refused last, whose problem the message names first.
    lastRefused: -1,
    // The table's editor: the field it is open in (-1: closed) and the text that the field showed
    // when it opened there, which Escape puts back; whether its text is edited in place (`inText`:
    // F2, Enter, a double click), where the caret's keys move in it, or replaced by what is typed;
    // and its own typing, for its own Ctrl+Z: the texts before each change (`before`) and after
    // each change undone (`undone`).
    editor: kNoEditor,
    // What the message line says of a file or a download refused, until the next edit or file.
    message: "",
    // A word of the status line besides what it derives: {kind: "every-room", room} once a room
    // that the filter hid was gone to; null. Any later news of the ROM or the storage replaces it.
    statusNote: null,
    // The number of the file being read, which takes any edit of what it replaces, or 0; and the
    // name of the file said to be read, once that takes longer than a glance ("" until then), until
    // the table shows what it opened.
    reading: 0,
    readingName: "",
    // Whether every row of the table shows the open ROM (false from an open until the table says).
    filled: true,
    // The view's choices; `column` is the table's column (0 to fieldsInRow - 1) that the focus
    // was in last, which with the selected room makes the selected cell (SelectedField) and the
    // table's Tab stop. `focusedRoom` is the room whose row holds the table's focus (being typed
    // in, or moved to), which the filter keeps shown until the focus leaves it; -1 for none.
    // `anchor` is the other end of a selection from the selected cell, {room, column, rows}, or
    // null for the cell alone (see SelectedBlock).
    view: {onlyChanged: false, hexadecimal: false, selectedRoom: 0, column: 0, focusedRoom: -1, anchor: null,
           // The map's choices: the links drawn besides the selected room's ("selected",
           // "edited", "all"), the exits of value 0, and one-way links marked.
           mapLinks: "selected", mapZeros: true, mapOneWay: false},
    // What the patch is made from: {kind: "opened"} the file as opened; {kind: "headerless", name,
    // crc32} the ROM behind its copier header; {kind: "other", name, crc32, bytes} another ROM.
    patchFrom: {kind: "opened"},
  };
}

// ---- Readers ----

// Whether either field of the exit `exit` of `room` is invalid: then it leads nowhere yet.
export function ExitInvalid(state, room, exit) {
  const g = state.geometry;
  return state.invalid.has(FieldIndex(g, room, exit, 0)) || state.invalid.has(FieldIndex(g, room, exit, 1));
}

// The text that `field` shows: its own text where it has one, else its number as the view shows it.
export function FieldText(state, field) {
  return state.texts.get(field) ?? ShowFieldNumber(state, field & 1, state.exits[field]);
}

// The selected cell of the table: the field of the selected room in the table's column.
export function SelectedField(state) {
  return FieldIndex(state.geometry, state.view.selectedRoom, 0, 0) + state.view.column;
}

// The text that the editor's own Ctrl+Z (`by` -1) or Ctrl+Y (1) gives its field: the text before
// its last change, or after its last change undone; null where it has no such step.
export function EditorStepText(state, by) {
  const {field, before, undone} = state.editor;
  const steps = by < 0 ? before : undone;
  return field >= 0 && steps.length > 0 ? steps.at(-1) : null;
}

// The invalid fields that the page marks and says, with their problems: all but the quiet.
export function ShownProblems(state) {
  if (state.quiet.size === 0) return state.invalid;
  return new Map([...state.invalid].filter(([field]) => !state.quiet.has(field)));
}

// Whether the table takes edits: a ROM is open and no file that would replace it is being read.
export function MayEdit(state) {
  return state.rom !== null && state.reading === 0;
}

// What the message line says of the invalid fields: the problem of the field refused last (or
// of the first left), and the name of each other invalid field, or how many there are.
export function ProblemText(state) {
  const invalid = ShownProblems(state);
  if (invalid.size === 0) return "";
  const first = invalid.has(state.lastRefused) ? state.lastRefused : invalid.keys().next().value;
  const others = [...invalid.keys()].filter((field) => field !== first);
  const problem = invalid.get(first);
  if (others.length === 0) return problem;
  const kMostNamed = 3;
  const named = others.slice(0, kMostNamed).map((field) => FieldName(state, FieldPlace(state.geometry, field)));
  const more = others.length > kMostNamed ? ` and ${others.length - kMostNamed} more` : "";
  return `${problem}\nAlso invalid: ${named.join(", ")}${more}.`;
}

// What the message line says: what was refused, and the invalid fields, so that a file or a paste
// refused while a field is invalid is said too.
export function MessageText(state) {
  return [state.message, ProblemText(state)].filter(Boolean).join("\n");
}

export function CanUndo(state) {
  return state.rom !== null && state.historyAt > 0;
}

export function CanRedo(state) {
  return state.rom !== null && state.historyAt < state.history.length;
}

// Whether `room` differs between the state's exits and `other`.
const RoomDiffers = (state, room, other) => !SameRoom(state.geometry, room, state.exits, other);

export function RoomEdited(state, room) {
  return state.rom !== null && RoomDiffers(state, room, state.romExits);
}

export function EditedRooms(state) {
  const rooms = [];
  if (state.rom === null) return rooms;
  for (let room = 0; room < state.geometry.roomCount; ++room) if (RoomDiffers(state, room, state.romExits)) rooms.push(room);
  return rooms;
}

// The rooms that "Revert room" and "Revert all rooms" change: those edited, and those with a field
// that holds invalid text, which a revert puts back to the ROM's number (Undo leaves such text).
export function RevertableRooms(state) {
  const rooms = new Set(EditedRooms(state));
  for (const field of state.invalid.keys()) rooms.add(RoomOfField(state.geometry, field));
  return [...rooms].sort((a, b) => a - b);
}

// The rooms edited that differ from `other`, when any room differs from the ROM; otherwise none.
function EditedAgainst(state, other) {
  const rooms = [];
  if (EditedRooms(state).length === 0) return rooms;
  for (let room = 0; room < state.geometry.roomCount; ++room) if (RoomDiffers(state, room, other)) rooms.push(room);
  return rooms;
}

// Edits that no download, loaded file or opened ROM holds: the number of rooms whose exits
// differ from the last of those, when any room differs from the ROM; otherwise 0.
export function UnkeptRooms(state) {
  return EditedAgainst(state, state.kept).length;
}

// Whether the edits are kept beyond this window: the storage took them and lasts.
export function StorageKeeps(state) {
  return !state.storageProblem && state.storageLasting;
}

// The number of edited rooms that an action replacing them asks about: those that no download
// or loaded file holds, or, where the storage does not keep the edits beyond this window, every
// edited room that no file known to be written holds, downloaded or not, since a download may
// have been cancelled and nothing else keeps them.
export function RoomsToAsk(state) {
  if (StorageKeeps(state)) return UnkeptRooms(state);
  return EditedAgainst(state, state.written).length;
}

// Of the rooms that RoomsToAsk counts where the storage does not keep the edits, those whose
// exits the last download does not hold either: edited after it.
export function RoomsAfterDownload(state) {
  return EditedAgainst(state, state.written).filter((room) => RoomDiffers(state, room, state.kept));
}

// Whether the downloads may be made: a ROM is open and every field holds a number.
export function ReadyToBuild(state) {
  return state.rom !== null && state.invalid.size === 0;
}

// Whether the table shows `room`: every room, or with "Show only the rooms that changed" the
// edited ones and the one that holds the table's focus (typed in, or moved to).
export function RoomShown(state, room) {
  return !state.view.onlyChanged || room === state.view.focusedRoom || RoomEdited(state, room);
}

// The room whose row holds the table's one Tab stop: the selected room, or where the filter
// hides it the nearest room shown; -1 when no room is shown.
export function TabStopRoom(state) {
  const selected = state.view.selectedRoom;
  const {roomCount} = state.geometry;
  if (RoomShown(state, selected)) return selected;
  for (let distance = 1; distance < roomCount; ++distance) {
    for (const room of [selected - distance, selected + distance]) {
      if (room >= 0 && room < roomCount && RoomShown(state, room)) return room;
    }
  }
  return -1;
}

// The rooms that the table shows, in order, from `first` to `last`.
function ShownRooms(state, first = 0, last = state.geometry.roomCount - 1) {
  const rooms = [];
  for (let room = first; room <= last; ++room) if (RoomShown(state, room)) rooms.push(room);
  return rooms;
}

// The selected block: {rows, rooms, columns}, the rooms shown from the anchor's row to the selected
// field's and the columns between theirs (every column where whole rows are selected, `rows`); the
// selected field alone where there is no anchor.
export function SelectedBlock(state) {
  const {selectedRoom, column, anchor} = state.view;
  if (anchor === null) return {rows: false, rooms: [selectedRoom], columns: [column]};
  const rooms = ShownRooms(state, Math.min(anchor.room, selectedRoom), Math.max(anchor.room, selectedRoom));
  const [first, last] = anchor.rows ? [0, state.geometry.fieldsInRow - 1]
                                    : [Math.min(anchor.column, column), Math.max(anchor.column, column)];
  return {rows: anchor.rows, rooms, columns: Array.from({length: last - first + 1}, (_, at) => first + at)};
}

// The text that a copy of the selection gives: where whole rows are selected, their lines of
// RoomHeaders.txt as `exported()` gives the whole file; otherwise the texts of the fields.
export function SelectionText(state, exported) {
  const {rows, rooms, columns} = SelectedBlock(state);
  if (rows) return RoomLinesText(exported(), rooms);
  const {fieldsInRow} = state.geometry;
  return BlockText(rooms, (room) => columns.map((column) => FieldText(state, room * fieldsInRow + column)));
}

// Of the selected rows, the first that has a field of invalid text, whose line a copy cannot give;
// -1 when there is none, or no rows are selected.
export function SelectedRowInvalid(state) {
  const {rows, rooms} = SelectedBlock(state);
  if (!rows) return -1;
  return rooms.find((room) => RoomFields(state.geometry, room).some((field) => state.invalid.has(field))) ?? -1;
}

// The number of `field` as last committed: a field being typed in has the number of its text
// in `exits`, not yet a change of the ROM's edits.
export function Committed(state, field) {
  return state.typed.has(field) ? state.typed.get(field) : state.exits[field];
}

// What this tab is to write to the shared set, were it written at `at`: {fields, texts}, the
// records of the fields whose committed number (a write of this tab, at `at`) or kept number
// changed, and its typed texts where they changed (else null); null when there is nothing to
// write. A field whose kept number alone changed keeps the write that set its number. Once it
// is handed to the storage, the state hears of it ({type: "written"}).
export function PendingWrites(state, at) {
  if (state.rom === null) return null;
  const fields = [...state.unsaved].map(([field, kind]) => ({
    field, value: Committed(state, field), kept: state.kept[field],
    at: kind === "value" ? at : state.writtenAt[field], tab: kind === "value" ? state.tab : state.writtenBy[field]}));
  const texts = JSON.stringify([...state.texts]) === state.savedTexts ? null : [...state.texts];
  return fields.length || texts ? {fields, texts} : null;
}

// ---- What the messages do ----

// Opens the ROM `rom` (its figures) with its exits `exits`: nothing of the ROM before stays.
function OpenRom(state, rom, exits) {
  state.rom = {crc32: null, sha1: null, hash: null, ...rom};
  state.storageProblem = "";
  state.sharedRom = false;
  state.lastDownload = null;
  state.romExits = exits.slice();
  state.exits = exits.slice();
  state.kept = exits.slice();
  state.written = exits.slice();
  state.writtenAt = new Float64Array(exits.length);
  state.writtenBy = new Array(exits.length).fill("");
  state.unsaved.clear();
  state.savedTexts = "[]";
  state.sharedChange = [];
  state.patchFrom = {kind: "opened"};
  state.view.anchor = null;
  state.history = [];
  state.historyAt = 0;
  state.typed.clear();
  state.invalid.clear();
  state.quiet.clear();
  state.texts.clear();
  state.lastRefused = -1;
  state.view.focusedRoom = -1;
  // An editor open stays open in its field, which now shows the new ROM's number.
  if (state.editor.field >= 0) OpenEditor(state, state.editor.field, state.editor.inText);
  state.message = "";
  state.statusNote = null;
  state.filled = false;
}

// A field takes `number` as its text is typed; the change becomes a step of the history when
// the field is committed. The field is no longer invalid.
function SetField(state, field, number) {
  state.invalid.delete(field);
  state.quiet.delete(field);
  if (state.lastRefused === field) state.lastRefused = -1;
  if (!state.typed.has(field)) state.typed.set(field, state.exits[field]);
  state.exits[field] = number;
}

// A field's text is no number in range: it keeps the value of its last step, so that a prefix
// of the text ("30" of "300") is never saved, drawn or counted as an edit. With `quiet`, the text
// is being typed and can still become a number (see quiet).
function RefuseField(state, field, problem, quiet) {
  if (state.typed.has(field)) state.exits[field] = state.typed.get(field);
  state.invalid.set(field, problem);
  if (quiet) state.quiet.add(field);
  else state.quiet.delete(field);
  state.lastRefused = field;
}

// The field's text judged by the core's reader (`read`): the field takes its number, or is
// refused with the problem in the page's words (quietly where `read.quiet`: a text being typed
// that more typing can make a number).
function JudgeField(state, field, read) {
  if (read.ok) SetField(state, field, read.number);
  else RefuseField(state, field, `Room ${ShowNumber(state, RoomOfField(state.geometry, field))}: ${read.message}`,
                   read.quiet === true);
}

// Opens the editor in `field`, showing its text, with no typing of its own yet.
function OpenEditor(state, field, inText) {
  state.editor = {field, opened: FieldText(state, field), inText, before: [], undone: []};
}

// The field shows its number again: no text of its own, and not invalid. In the editor, the page
// put that text there, which is then no typing of the user's to undo.
function ForgetText(state, field) {
  state.invalid.delete(field);
  state.quiet.delete(field);
  state.texts.delete(field);
  if (state.editor.field === field) OpenEditor(state, field, state.editor.inText);
}

// `fields` are to be written to the shared set: their committed numbers changed (`kind` "value"),
// or only what a download holds of them ("kept").
function MarkUnsaved(state, fields, kind = "value") {
  for (const field of fields) if (kind === "value" || !state.unsaved.has(field)) state.unsaved.set(field, kind);
}

function Push(state, changes) {
  if (changes.length === 0) return false;
  state.history.length = state.historyAt;
  state.history.push(changes);
  if (state.history.length > kMostUndoSteps) state.history.shift();
  state.historyAt = state.history.length;
  return true;
}

// Makes the fields typed in since the last step one step of Undo, unless nothing changed.
function RecordStep(state) {
  const changes = [];
  for (const [field, before] of state.typed) {
    if (before !== state.exits[field]) changes.push({field, before, after: state.exits[field]});
  }
  state.typed.clear();
  MarkUnsaved(state, changes.map((change) => change.field));
  return Push(state, changes);
}

// The typed fields become a step; a field whose text is now its number forgets the text, and one
// whose text is not is said to be invalid. Gives whether anything changed.
function Commit(state) {
  state.quiet.clear();
  for (const field of [...state.texts.keys()]) if (!state.invalid.has(field)) state.texts.delete(field);
  return RecordStep(state);
}

// Sets the exits of `fields` to `source`'s, as one step: a loaded file, restored edits, a revert.
// Any text typed before becomes a step of its own first, and no field of `fields` stays
// invalid.
function SetExits(state, fields, source) {
  RecordStep(state);
  const changes = [];
  for (const field of fields) {
    const differs = state.exits[field] !== source[field];
    if (differs) changes.push({field, before: state.exits[field], after: source[field]});
    state.exits[field] = source[field];
    ForgetText(state, field);
  }
  MarkUnsaved(state, changes.map((change) => change.field));
  Push(state, changes);
}

const AllFields = (state) => [...state.exits.keys()];

// Steps `by` (-1 or 1) through the history, once any typing is a step of its own; gives the
// step's changes, or null when there is no step that way. Only the step's fields change: the
// text of any other invalid field stays, to be mended.
function StepHistory(state, by) {
  RecordStep(state);
  const at = by < 0 ? state.historyAt - 1 : state.historyAt;
  if (state.rom === null || at < 0 || at >= state.history.length) return null;
  const changes = state.history[at];
  for (const {field, before, after} of changes) {
    state.exits[field] = by < 0 ? before : after;
    ForgetText(state, field);
  }
  MarkUnsaved(state, changes.map((change) => change.field));
  state.historyAt += by;
  return changes;
}

// The last download or loaded file holds the exits as they are now.
function KeepExits(state) {
  const changed = [];
  for (let field = 0; field < state.exits.length; ++field) if (state.kept[field] !== state.exits[field]) changed.push(field);
  MarkUnsaved(state, changed, "kept");
  state.kept = state.exits.slice();
}

// Takes the edits that the shared set kept from an earlier visit, `offered` (see shared.js
// Offered): their exits, what a download held of them, the write of each field, and the texts
// typed and not yet committed, which come back as typed text, judged by `readField` (the
// core's). Each room restored is a step of its own, so that Undo takes back one room of them,
// not the whole restore. The set holds them already: nothing of them is written again.
function RestoreEdits(state, offered, readField) {
  for (let room = 0; room < state.geometry.roomCount; ++room) SetExits(state, RoomFields(state.geometry, room), offered.exits);
  state.kept = offered.kept.slice();
  for (const [field, at, tab] of offered.writes) {
    state.writtenAt[field] = at;
    state.writtenBy[field] = tab;
    state.unsaved.delete(field);
  }
  for (const [field, text] of offered.texts) {
    const {exit, plane} = FieldPlace(state.geometry, field);
    state.texts.set(field, text);
    JudgeField(state, field, readField(exit, plane, text, state.view.hexadecimal));
  }
}

// Takes what other tabs wrote to the shared set, `records` (see shared.js), where each is later
// than what this tab knows of its field and this tab has no change of the field still to write.
// A field being typed in keeps its text, to be committed over the new number. A change that
// replaces this tab's own edit is a step, so that Undo brings that edit back as a later write.
// A record older than the write that this tab knows of its field was stored after that write
// (writes of two tabs a moment apart): this tab writes what it knows again, so that the set
// holds the later one. Gives the changes, [{field, before, after, replaced}], which are the news
// (`sharedChange`) unless the tab only joins the others (`news` false).
function TakeShared(state, records, news = true) {
  const changes = [];
  for (const record of records) {
    if (!ValidRecord(state.geometry, record)) continue;
    const {field, value} = record;
    if (state.unsaved.get(field) === "value") continue;
    const known = {at: state.writtenAt[field], tab: state.writtenBy[field]};
    // The same write again: only what a download holds of the field may have changed.
    const same = record.at === known.at && record.tab === known.tab;
    if (!same && !Later(record, known)) {
      if (known.at) MarkUnsaved(state, [field], "kept");
      continue;
    }
    state.kept[field] = record.kept;
    if (same) continue;
    const own = state.writtenBy[field] === state.tab && record.tab !== state.tab;
    state.writtenAt[field] = record.at;
    state.writtenBy[field] = record.tab;
    const before = Committed(state, field);
    if (before === value) continue;
    const typing = state.typed.has(field);
    if (typing) state.typed.set(field, value);
    if (!typing || state.invalid.has(field)) state.exits[field] = value;
    // An editor open on the field with nothing typed shows the new number, which Escape keeps.
    if (!typing && state.editor.field === field) OpenEditor(state, field, state.editor.inText);
    changes.push({field, before, after: value, replaced: own && !typing});
  }
  Push(state, changes.filter((change) => change.replaced).map(({field, before, after}) => ({field, before, after})));
  if (changes.length && news) state.sharedChange = changes;
  return changes;
}

// `writes` (what PendingWrites gave) are handed to the storage: each field's write is the last
// that this tab knows of it.
function Written(state, writes) {
  for (const {field, at, tab} of writes.fields) {
    state.writtenAt[field] = at;
    state.writtenBy[field] = tab;
    state.unsaved.delete(field);
  }
  if (writes.texts) state.savedTexts = JSON.stringify(writes.texts);
}

// A write of `writes` (what PendingWrites gave) failed: they are to be written again.
function WriteAgain(state, writes) {
  for (const {field, at, tab} of writes.fields) {
    MarkUnsaved(state, [field], tab === state.tab && at === state.writtenAt[field] ? "value" : "kept");
  }
  if (writes.texts) state.savedTexts = null;
}

// A change that this tab made, if `changed`: what another tab changed before is no longer the
// news.
function Own(state, changed = true) {
  if (changed && state.sharedChange.length) state.sharedChange = [];
}

// The effects of a change of many exits that the page made (a loaded file, undo, a revert,
// restored edits): a save, the count said once it settles unless the action's own sentence says
// it (`roomsSaid`), and the focus handed on from a button that the change disabled.
function AfterExitsChange(roomsSaid = null) {
  return [{type: "save"}, {type: "flush"},
          roomsSaid === null ? {type: "count", rooms: null, later: true} : {type: "count", rooms: roomsSaid, later: false},
          {type: "hand-focus"}];
}

// The effect that says the count of edited rooms once it settles.
const CountLater = (state) => ({type: "count", rooms: EditedRooms(state).length, later: true});

// Fills in the count of a change of many, now that the state holds it.
function Counted(state, effects) {
  return effects.map((effect) => (effect.type === "count" && effect.rooms === null ? CountLater(state) : effect));
}

// Sets `state[key]` to `value`; gives whether it changed.
function Changed(state, key, value, differs = state[key] !== value) {
  state[key] = value;
  return differs;
}

// News of the ROM or the storage, which the status says in place of any note.
function News(state, changed) {
  if (changed && state.rom !== null) state.statusNote = null;
  return [];
}

// Selects `room`; with `focus`, as a link does, its first field gets the focus, every room shown
// first when the filter hides this one; with `scroll`, the table scrolls to it. `column` is where
// the focus is in the table, when it is.
function Select(state, {room, column, focus = false, scroll = false}) {
  state.view.selectedRoom = room;
  if (column !== undefined) state.view.column = column;
  // A room selected in the table has its focus; one selected elsewhere (the map, Go to room)
  // takes the focus elsewhere, and drops a selected block, which a paste would go to unseen.
  if (column !== undefined) state.view.focusedRoom = room;
  else {
    state.view.anchor = null;
    if (room !== state.view.focusedRoom) state.view.focusedRoom = -1;
  }
  const effects = [];
  if (focus && state.view.onlyChanged && !RoomEdited(state, room)) {
    state.view.onlyChanged = false;
    state.statusNote = {kind: "every-room", room};
  }
  if (focus) effects.push({type: "focus-room", room});
  if (scroll) effects.push({type: "scroll-to-room", room});
  return effects;
}

// Moves the selected field to `room` and `column`; with `extend`, the selection runs from where
// it began (the anchor, or the field selected before) to there, as Shift with an arrow or a
// click does; with `rows` true it is of whole rows, false of fields, and undefined of what it was.
// Without `extend`, the selection is the row with `rows`. Says the block's size.
function SelectBlock(state, room, column, {extend = false, rows = undefined} = {}) {
  const {view} = state;
  const whole = rows ?? (extend && view.anchor?.rows) ?? false;
  if (!extend) view.anchor = whole ? {room, column: 0, rows: true} : null;
  else if (view.anchor?.rows !== whole) view.anchor = {room: view.selectedRoom, column: view.column, rows: whole};
  view.selectedRoom = room;
  if (column !== undefined) view.column = column;
  return [{type: "say", text: BlockSizeText(state, SelectedBlock(state))}];
}

// Takes a text pasted into the table with the selected block's first field as where it goes (see
// SelectedBlock): the fields that it sets take their numbers as one step, or, refused, nothing
// changes but the message line, which says why. `readLine(line, hexadecimal)` and
// `readField(exit, plane, text, hexadecimal)` are the core's readers.
function Paste(state, text, readLine, readField) {
  const {hexadecimal} = state.view;
  const block = SelectedBlock(state);
  const at = {room: block.rooms[0], column: block.columns[0]};
  const read = ReadPastedText(text, at, {
    rooms: ShownRooms(state),
    columns: state.geometry.fieldsInRow,
    readLine: (line) => readLine(line, hexadecimal),
    readField: (exit, plane, field) => readField(exit, plane, field, hexadecimal),
    show: (room) => ShowNumber(state, room),
    fieldName: (place) => FieldName(state, place),
  });
  if (!read.ok) {
    state.message = `Not pasted: ${read.problem}`;
    return [];
  }
  state.message = "";
  const changed = [...read.values].some(([field, number]) => state.exits[field] !== number);
  const source = state.exits.slice();
  for (const [field, number] of read.values) source[field] = number;
  SetExits(state, [...read.values.keys()], source);
  Own(state, changed);
  return [...Counted(state, AfterExitsChange()), {type: "say", text: PasteText(state, read, changed)}];
}

// The patch is to be made from `source` (see patchFrom); a ROM without a copier header has no
// ROM behind one to make it from, and the file as opened is taken instead.
function SetPatchFrom(state, source) {
  const offered = source.kind !== "headerless" || (state.rom?.copierHeader ?? 0) > 0;
  state.patchFrom = state.rom && offered ? source : {kind: "opened"};
  const {kind, name} = state.patchFrom;
  return [{type: "say", text: `The patch is made from ${kind === "opened" ? "the file as opened" : name}.`}];
}

// The only writer of the state: takes `message`, one action of the user or one result of a file,
// the core or the storage, changes the state by it, and gives the effects to run (see above).
//   {type: "open", rom, exits}              a ROM opened: nothing of the one before stays
//   {type: "figures", figures}              figures of the open ROM taken since (crc32, sha1, hash)
//   {type: "reading", number}               a file being read, or 0
//   {type: "reading-slow", number, name}    the file of `number` takes longer than a glance
//   {type: "filled"}                        every row of the table shows the state
//   {type: "edit", field, inText}           the editor opened in a field (one open before commits),
//                                           to edit its text in place or to replace it
//   {type: "edit-in-text"}                  the editor's text edited in place from now on
//   {type: "input", field, text, read}      a field's text typed, as the core read it (with
//                                           `quiet` where more typing can make it a number)
//   {type: "editor-step", by, read}         the editor's own typing undone (-1) or done again
//                                           (1): its text then (EditorStepText) as the core read it
//   {type: "leave-table"}                   the focus left the table
//   {type: "commit"}                        the typed fields become a step; the editor closes
//   {type: "hexadecimal", value, readField, chosen}
//                                           the base of the numbers; typed text is judged again
//                                           by the core's readField(exit, plane, text, hex)
//   {type: "choice", choice, value}         another of the view's choices
//   {type: "select", room, column, focus, scroll}
//                                           a room selected (column: where the focus is)
//   {type: "extend", room, column, rows}    the selection extended to there (see SelectBlock),
//                                           of whole rows with `rows`, of fields with it false
//   {type: "select-rows", room}             the row of `room` selected whole
//   {type: "unselect"}                      the selection is the selected field alone
//   {type: "paste", text, readLine, readField}
//                                           a text pasted into the table (see Paste), one step
//   {type: "go-to", room, problem}          "Go to room", or why not
//   {type: "step", by}                      undo (-1) or redo (1)
//   {type: "load", exits, name}             a RoomHeaders.txt's exits, the file `name`
//   {type: "restore", offered, readField}   edits that the shared set kept from an earlier visit
//                                           (see RestoreEdits)
//   {type: "take-shared", records}          fields that other tabs wrote (see TakeShared)
//   {type: "join", records}                 the set as the other tabs of the ROM show it
//   {type: "revert-room", room}, {type: "revert-all"}
//   {type: "downloaded", name, at}          a download handed to the browser
//   {type: "written", writes}               writes handed to the storage (see PendingWrites)
//   {type: "write-failed", writes}          a write failed: its fields are to be written again
//   {type: "storage", problem}              the storage refused (or works again)
//   {type: "lasting", kept}                 whether the browser promised to keep its storage
//   {type: "shared", open}                  whether another tab has the ROM open
//   {type: "patch-from", source}            the patch's source
//   {type: "message", text}                 what the message line says of a refusal
export function Update(state, message) {
  switch (message.type) {
    case "open":
      OpenRom(state, message.rom, message.exits);
      return [{type: "count", rooms: 0, later: false}];
    case "figures": Object.assign(state.rom, message.figures); return [];
    case "reading":
      state.reading = message.number;
      if (message.number === 0 && state.filled) state.readingName = "";
      return [];
    case "reading-slow":
      if (state.reading === message.number) state.readingName = message.name;
      return [];
    case "filled":
      state.filled = true;
      if (state.reading === 0) state.readingName = "";
      return [];
    case "edit": {
      if (state.editor.field === message.field || !MayEdit(state)) return [];
      const committed = state.editor.field >= 0;
      if (committed) Own(state, Commit(state));
      OpenEditor(state, message.field, message.inText === true);
      return committed ? [{type: "save"}, {type: "flush"}] : [];
    }
    case "edit-in-text":
      if (state.editor.field >= 0) state.editor = {...state.editor, inText: true};
      return [];
    case "input": {
      const {field, text} = message;
      state.message = "";
      state.view.focusedRoom = RoomOfField(state.geometry, field);
      if (state.editor.field === field) {
        state.editor = {...state.editor, before: [...state.editor.before, FieldText(state, field)], undone: []};
      }
      state.texts.set(field, text);
      JudgeField(state, field, message.read);
      return [{type: "save"}, CountLater(state)];
    }
    case "editor-step": {
      const text = EditorStepText(state, message.by);
      if (text === null) return [];
      const {field, before, undone} = state.editor;
      const now = FieldText(state, field);
      state.editor = message.by < 0 ? {...state.editor, before: before.slice(0, -1), undone: [...undone, now]}
                                    : {...state.editor, before: [...before, now], undone: undone.slice(0, -1)};
      state.texts.set(field, text);
      JudgeField(state, field, message.read);
      return [{type: "save"}, CountLater(state)];
    }
    case "leave-table": state.view.focusedRoom = -1; return [];
    // A field taken is written at once.
    case "commit":
      state.editor = kNoEditor;
      Own(state, Commit(state));
      return [{type: "save"}, {type: "flush"}];
    case "hexadecimal": {
      state.view.hexadecimal = message.value;
      for (const [field, text] of [...state.texts]) {
        const {exit, plane} = FieldPlace(state.geometry, field);
        JudgeField(state, field, message.readField(exit, plane, text, message.value));
        if (!state.invalid.has(field)) state.texts.delete(field);
      }
      RecordStep(state);
      return message.chosen ? [{type: "store-hexadecimal", on: message.value}, {type: "save"}] : [];
    }
    case "choice": {
      state.view[message.choice] = message.value;
      if (message.choice !== "onlyChanged") return [];
      const edited = EditedRooms(state).length;
      return [{type: "say", text: message.value
        ? `Showing only the rooms that changed: ${edited === 0 ? "none" : RoomsWord(edited)}.`
        : `Showing every room, ${state.geometry.roomCount} rooms.`}];
    }
    case "select": return Select(state, message);
    case "extend": return SelectBlock(state, message.room, message.column, {extend: true, rows: message.rows});
    case "select-rows": return SelectBlock(state, message.room, undefined, {rows: true});
    case "unselect":
      return Changed(state.view, "anchor", null) ? [{type: "say", text: "Selection dropped."}] : [];
    case "paste": return MayEdit(state) ? Paste(state, message.text, message.readLine, message.readField) : [];
    case "go-to":
      if (message.problem) return [{type: "say", text: `Not gone to a room: ${message.problem}.`}];
      return [...Select(state, {room: message.room, focus: true}),
              {type: "say", text: `Room ${ShowNumber(state, message.room)}.`}];
    // A change of many exits that the page made clears what the message line said.
    case "step": {
      state.message = "";
      const changes = StepHistory(state, message.by);
      if (!changes) return [];
      Own(state);
      const places = changes.map((change) => ({...change, place: FieldPlace(state.geometry, change.field)}));
      return [...Counted(state, AfterExitsChange()), {type: "say", text: StepText(state, message.by, places)}];
    }
    case "load": {
      state.message = "";
      SetExits(state, AllFields(state), message.exits);
      KeepExits(state);
      state.written = message.exits.slice();
      Own(state);
      const edited = EditedRooms(state).length;
      return [...AfterExitsChange(edited),
              {type: "say", text: `Loaded ${message.name}: it edits ${edited === 0 ? "no room" : RoomsWord(edited)}.`}];
    }
    case "restore": {
      state.message = "";
      RestoreEdits(state, message.offered, message.readField);
      Own(state);
      const rooms = EditedRooms(state).length;
      return [...AfterExitsChange(rooms), {type: "say", text: `Restored the edits of ${RoomsWord(rooms)}.`}];
    }
    // What other tabs wrote: said, and any field whose later write the set lost written again.
    case "take-shared": {
      const changes = TakeShared(state, message.records);
      const again = state.unsaved.size ? [{type: "save"}, {type: "flush"}] : [];
      if (!changes.length) return again;
      News(state, true);
      return [...again, {type: "count", rooms: EditedRooms(state).length, later: false},
              {type: "say", text: SharedChangeText(state, changes)}];
    }
    case "join": {
      TakeShared(state, message.records, false);
      const rooms = EditedRooms(state).length;
      if (rooms === 0) return [];
      return [{type: "count", rooms, later: false},
              {type: "say", text: `This ROM is open in another tab too: this tab shows its edits of ${RoomsWord(rooms)}.`}];
    }
    case "revert-room":
      state.message = "";
      SetExits(state, RoomFields(state.geometry, message.room), state.romExits);
      Own(state);
      return [...Counted(state, AfterExitsChange()),
              {type: "say", text: `Reverted room ${ShowNumber(state, message.room)} to the ROM's exits.`}];
    case "revert-all":
      state.message = "";
      SetExits(state, AllFields(state), state.romExits);
      Own(state);
      return [...AfterExitsChange(0), {type: "say", text: "Reverted all rooms to the ROM's exits."}];
    case "downloaded":
      // It holds the exits as they are now, for as long as the browser's storage keeps them too;
      // the page cannot know that the browser saved the file (see RoomsToAsk).
      KeepExits(state);
      state.lastDownload = {name: message.name, at: message.at};
      return [{type: "save"}, {type: "flush"}];
    case "written": Written(state, message.writes); return [];
    case "write-failed": WriteAgain(state, message.writes); return [];
    case "storage": return News(state, Changed(state, "storageProblem", message.problem, true));
    case "lasting": return News(state, Changed(state, "storageLasting", message.kept));
    case "shared": return News(state, state.rom !== null && Changed(state, "sharedRom", message.open));
    case "patch-from": return SetPatchFrom(state, message.source);
    case "message": state.message = message.text; return [];
    default: throw new Error(`Unknown message ${message.type}`);
  }
}
