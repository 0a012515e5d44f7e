// The page's state: the open ROM, its exits as edited, the undo history, the fields whose text is
// no number in range, what the last download, opened ROM or loaded file holds, and the view's
// choices. Plain data and the functions that change it: no DOM, no storage, no timers, so that
// it runs in Node as in the page.
//
// The exits are one Uint8Array of value and plane for each exit, room by room: field
// (room * exitCount + exit) * 2 + plane. They are held here and nowhere else; the core is given
// them when it builds a file. The tabs of one ROM share one set of its edits (see shared.js):
// every committed change of a field is written to it, and each tab takes what the others write.

import {Later, ValidRecord} from "./shared.js";

export const kMostUndoSteps = 1000;

export function Hex(number) {
  return `0x${number.toString(16).toUpperCase()}`;
}

// A room number or an exit value as the page shows it, in the base that the state's view chose;
// a plane is 0 to 3 either way.
export function ShowNumber(state, number) {
  return state.view.hexadecimal ? Hex(number) : String(number);
}

// A CRC-32 as ROM tools write it: eight hexadecimal digits.
export function Crc32Text(crc32) {
  return crc32.toString(16).toUpperCase().padStart(8, "0");
}

// `tab` names this tab's writes to the shared set of edits.
export function CreateState(roomCount, exitCount, tab = "") {
  return {
    roomCount,
    exitCount,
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
    // The text of each field as typed where it is not yet the number as shown (while typed, and
    // for as long as it is invalid): the fields show it, and it is judged again when the base of
    // the numbers changes.
    texts: new Map(),
    // The field refused last, whose problem the message names first.
    lastRefused: -1,
    // What the message line says of a file or a download refused, until the next edit or file.
    message: "",
    // What the status line says.
    status: "Open a ROM, or drop it on the page.",
    // The number of the file being read, which takes any edit of what it replaces, or 0.
    reading: 0,
    // The view's choices; `column` is the table's column (0 to 2 * exitCount - 1) that the
    // focus was in last, which with the selected room makes the table's Tab stop.
    view: {onlyChanged: false, hexadecimal: false, selectedRoom: 0, column: 0,
           // The map's choices: the links drawn besides the selected room's ("selected",
           // "edited", "all"), the exits of value 0, and one-way links marked.
           mapLinks: "selected", mapZeros: true, mapOneWay: false},
    // What the patch is made from: {kind: "opened"} the file as opened; {kind: "headerless", name,
    // crc32} the ROM behind its copier header; {kind: "other", name, crc32, bytes} another ROM.
    patchFrom: {kind: "opened"},
  };
}

export function FieldIndex(state, room, exit, plane) {
  return (room * state.exitCount + exit) * 2 + (plane ? 1 : 0);
}

export function FieldPlace(state, field) {
  const pair = field >> 1;
  return {field, room: Math.floor(pair / state.exitCount), exit: pair % state.exitCount, plane: field & 1};
}

// Whether either field of the exit `exit` of `room` is invalid: then it leads nowhere yet.
export function ExitInvalid(state, room, exit) {
  return state.invalid.has(FieldIndex(state, room, exit, 0)) || state.invalid.has(FieldIndex(state, room, exit, 1));
}

// The fields of `room`, in order.
export function RoomFields(state, room) {
  const first = room * state.exitCount * 2;
  return Array.from({length: state.exitCount * 2}, (_, at) => first + at);
}

// Opens the ROM `rom` (its figures) with its exits `exits`: nothing of the ROM before stays.
export function OpenRom(state, rom, exits) {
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
  state.history = [];
  state.historyAt = 0;
  state.typed.clear();
  state.invalid.clear();
  state.texts.clear();
  state.lastRefused = -1;
  state.message = "";
}

// A field takes `number` as its text is typed; the change becomes a step of the history when
// the field is committed (RecordStep). The field is no longer invalid.
export function SetField(state, field, number) {
  state.invalid.delete(field);
  if (state.lastRefused === field) state.lastRefused = -1;
  if (!state.typed.has(field)) state.typed.set(field, state.exits[field]);
  state.exits[field] = number;
}

// A field's text is no number in range: it keeps the value of its last step, so that a prefix
// of the text ("30" of "300") is never saved, drawn or counted as an edit.
export function RefuseField(state, field, problem) {
  if (state.typed.has(field)) state.exits[field] = state.typed.get(field);
  state.invalid.set(field, problem);
  state.lastRefused = field;
}

// What the message line says of the invalid fields: the problem of the field refused last (or
// of the first left), and the name of each other invalid field, or how many there are.
export function ProblemText(state, fieldName) {
  if (state.invalid.size === 0) return "";
  const first = state.invalid.has(state.lastRefused) ? state.lastRefused : state.invalid.keys().next().value;
  const others = [...state.invalid.keys()].filter((field) => field !== first);
  const problem = state.invalid.get(first);
  if (others.length === 0) return problem;
  const kMostNamed = 3;
  const named = others.slice(0, kMostNamed).map((field) => fieldName(FieldPlace(state, field)));
  const more = others.length > kMostNamed ? ` and ${others.length - kMostNamed} more` : "";
  return `${problem}\nAlso invalid: ${named.join(", ")}${more}.`;
}

// The field shows its number again: no text of its own, and not invalid.
function ForgetText(state, field) {
  state.invalid.delete(field);
  state.texts.delete(field);
}

// The number of `field` as last committed: a field being typed in has the number of its text
// in `exits`, not yet a change of the ROM's edits.
export function Committed(state, field) {
  return state.typed.has(field) ? state.typed.get(field) : state.exits[field];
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
export function RecordStep(state) {
  const changes = [];
  for (const [field, before] of state.typed) {
    if (before !== state.exits[field]) changes.push({field, before, after: state.exits[field]});
  }
  state.typed.clear();
  MarkUnsaved(state, changes.map((change) => change.field));
  return Push(state, changes);
}

// Sets the exits of `fields` to `source`'s, as one step: a loaded file, restored edits, a revert.
// Any text typed before becomes a step of its own first, and no field of `fields` stays
// invalid. Gives the fields that changed.
function SetExits(state, fields, source) {
  RecordStep(state);
  const changes = [];
  for (const field of fields) {
    ForgetText(state, field);
    if (state.exits[field] === source[field]) continue;
    changes.push({field, before: state.exits[field], after: source[field]});
    state.exits[field] = source[field];
  }
  MarkUnsaved(state, changes.map((change) => change.field));
  Push(state, changes);
  return changes.map((change) => change.field);
}

const AllFields = (state) => [...state.exits.keys()];

// Takes the exits of a RoomHeaders.txt that the core accepted, which then hold them.
export function LoadExits(state, exits) {
  const changed = SetExits(state, AllFields(state), exits);
  KeepExits(state);
  state.written = exits.slice();
  return changed;
}

export function RevertRoom(state, room) {
  return SetExits(state, RoomFields(state, room), state.romExits);
}

export function RevertAll(state) {
  return SetExits(state, AllFields(state), state.romExits);
}

// Takes the edits that the shared set kept from an earlier visit, `offered` (see shared.js
// Offered): their exits, what a download held of them, the write of each field, and the texts
// typed and not yet committed, which come back as typed text, judged by `readField` (the
// core's). Each room restored is a step of its own, so that Undo takes back one room of them,
// not the whole restore. The set holds them already: nothing of them is written again.
export function RestoreEdits(state, offered, readField) {
  const changed = [];
  for (let room = 0; room < state.roomCount; ++room) changed.push(...SetExits(state, RoomFields(state, room), offered.exits));
  state.kept = offered.kept.slice();
  for (const [field, at, tab] of offered.writes) {
    state.writtenAt[field] = at;
    state.writtenBy[field] = tab;
    state.unsaved.delete(field);
  }
  for (const [field, text] of offered.texts) {
    const {exit, plane} = FieldPlace(state, field);
    state.texts.set(field, text);
    JudgeField(state, field, text, readField(exit, plane, text, state.view.hexadecimal));
    if (!state.invalid.has(field)) changed.push(field);
  }
  return changed;
}

// Takes what other tabs wrote to the shared set, `records` (see shared.js), where each is later
// than what this tab knows of its field and this tab has no change of the field still to write.
// A field being typed in keeps its text, to be committed over the new number. A change that
// replaces this tab's own edit is a step, so that Undo brings that edit back as a later write.
// A record older than the write that this tab knows of its field was stored after that write
// (writes of two tabs a moment apart): this tab writes what it knows again, so that the set
// holds the later one.
// Gives the changes, [{field, before, after, replaced}], which are the news (`sharedChange`)
// unless the tab only joins the others (`news` false).
export function TakeShared(state, records, news = true) {
  const changes = [];
  for (const record of records) {
    if (!ValidRecord(state.exits.length, record)) continue;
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
    changes.push({field, before, after: value, replaced: own && !typing});
  }
  Push(state, changes.filter((change) => change.replaced).map(({field, before, after}) => ({field, before, after})));
  if (changes.length && news) state.sharedChange = changes;
  return changes;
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

export function CanUndo(state) {
  return state.rom !== null && state.historyAt > 0;
}

export function CanRedo(state) {
  return state.rom !== null && state.historyAt < state.history.length;
}

// Steps `by` (-1 or 1) through the history, once any typing is a step of its own; gives the
// fields that changed, or null when there is no step that way. Only the step's fields change:
// the text of any other invalid field stays, to be mended.
export function StepHistory(state, by) {
  RecordStep(state);
  const at = by < 0 ? state.historyAt - 1 : state.historyAt;
  if (state.rom === null || at < 0 || at >= state.history.length) return null;
  const changes = state.history[at];
  for (const {field, before, after} of changes) {
    ForgetText(state, field);
    state.exits[field] = by < 0 ? before : after;
  }
  MarkUnsaved(state, changes.map((change) => change.field));
  state.historyAt += by;
  return changes.map((change) => change.field);
}

// The last download holds the exits as they are now.
export function KeepExits(state) {
  const changed = [];
  for (let field = 0; field < state.exits.length; ++field) if (state.kept[field] !== state.exits[field]) changed.push(field);
  MarkUnsaved(state, changed, "kept");
  state.kept = state.exits.slice();
}

// Whether `room` differs between `exits` (the state's own unless given) and `other`.
function RoomDiffers(state, room, other, exits = state.exits) {
  const first = room * state.exitCount * 2;
  for (let field = first; field < first + state.exitCount * 2; ++field) {
    if (exits[field] !== other[field]) return true;
  }
  return false;
}

export function RoomEdited(state, room) {
  return state.rom !== null && RoomDiffers(state, room, state.romExits);
}

export function EditedRooms(state) {
  const rooms = [];
  if (state.rom === null) return rooms;
  for (let room = 0; room < state.roomCount; ++room) if (RoomDiffers(state, room, state.romExits)) rooms.push(room);
  return rooms;
}

// The rooms that "Revert room" and "Revert all rooms" change: those edited, and those with a field
// that holds invalid text, which a revert puts back to the ROM's number (Undo leaves such text).
export function RevertableRooms(state) {
  const rooms = new Set(EditedRooms(state));
  for (const field of state.invalid.keys()) rooms.add(FieldPlace(state, field).room);
  return [...rooms].sort((a, b) => a - b);
}

// A download named `name` was handed to the browser at `at` (a Date). It holds the exits as
// they are now, for as long as the browser's storage keeps them too; the page cannot know that
// the browser saved the file (see RoomsToAsk).
export function Downloaded(state, name, at) {
  KeepExits(state);
  state.lastDownload = {name, at};
}

// Edits that no download, loaded file or opened ROM holds: the number of rooms whose exits
// differ from the last of those, when any room differs from the ROM; otherwise 0.
export function UnkeptRooms(state) {
  if (EditedRooms(state).length === 0) return 0;
  let rooms = 0;
  for (let room = 0; room < state.roomCount; ++room) if (RoomDiffers(state, room, state.kept)) ++rooms;
  return rooms;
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
  if (EditedRooms(state).length === 0) return 0;
  let rooms = 0;
  for (let room = 0; room < state.roomCount; ++room) if (RoomDiffers(state, room, state.written)) ++rooms;
  return rooms;
}

// Of the rooms that RoomsToAsk counts where the storage does not keep the edits, those whose
// exits the last download does not hold either: edited after it.
export function RoomsAfterDownload(state) {
  const rooms = [];
  if (EditedRooms(state).length === 0) return rooms;
  for (let room = 0; room < state.roomCount; ++room) {
    if (RoomDiffers(state, room, state.written) && RoomDiffers(state, room, state.kept)) rooms.push(room);
  }
  return rooms;
}

// Whether the downloads may be made: a ROM is open and every field holds a number.
export function ReadyToBuild(state) {
  return state.rom !== null && state.invalid.size === 0;
}

// The patch is to be made from `source` (see patchFrom); a ROM without a copier header has no
// ROM behind one to make it from.
export function SetPatchFrom(state, source) {
  const offered = source.kind !== "headerless" || (state.rom?.copierHeader ?? 0) > 0;
  state.patchFrom = state.rom && offered ? source : {kind: "opened"};
  return state.patchFrom.kind === source.kind;
}

export function SetChoice(state, choice, value) {
  state.view[choice] = value;
}

// Whether the table shows `room`: every room, or with "Show only the rooms that changed" the
// edited ones.
export function RoomShown(state, room) {
  return !state.view.onlyChanged || RoomEdited(state, room);
}

// The room whose row holds the table's one Tab stop: the selected room, or where the filter
// hides it the nearest room shown; -1 when no room is shown.
export function TabStopRoom(state) {
  const selected = state.view.selectedRoom;
  if (RoomShown(state, selected)) return selected;
  for (let distance = 1; distance < state.roomCount; ++distance) {
    for (const room of [selected - distance, selected + distance]) {
      if (room >= 0 && room < state.roomCount && RoomShown(state, room)) return room;
    }
  }
  return -1;
}

// The field's text judged by `readField(exit, plane, text, hexadecimal)` (the core's): the
// field takes its number, or is refused with the problem in the page's words.
function JudgeField(state, field, text, read) {
  const {room} = FieldPlace(state, field);
  if (read.ok) SetField(state, field, read.number);
  else RefuseField(state, field, `Room ${ShowNumber(state, room)}: ${read.message}`);
}

// A change that this tab made (`result`, what its function gave): what another tab changed before
// is no longer the news.
function Own(state, result) {
  if (result && state.sharedChange.length) state.sharedChange = [];
  return result;
}

// Sets `state[key]` to `value`; gives whether it changed.
function Changed(state, key, value) {
  const differs = state[key] !== value;
  state[key] = value;
  return differs;
}

// The only writer of the state: takes `message`, one action of the user or one result of a file,
// the core or the storage, and changes the state by it. Gives what the action's own function
// gives (the fields changed, whether it was taken, the edits to save), for the caller to say.
//   {type: "open", rom, exits}              a ROM opened (see OpenRom)
//   {type: "figures", figures}              figures of the open ROM taken since (crc32, sha1, hash)
//   {type: "reading", number}               a file being read, or 0
//   {type: "input", field, text, read}      a field's text typed, as the core read it
//   {type: "commit"}                        the typed fields become a step
//   {type: "hexadecimal", value, readField} the base of the numbers; typed text is judged again
//   {type: "choice", choice, value}         another of the view's choices
//   {type: "select", room, column}          a room selected (column: where the focus is)
//   {type: "step", by}                      undo (-1) or redo (1)
//   {type: "load", exits}                   a RoomHeaders.txt's exits
//   {type: "restore", offered, readField}   edits kept from an earlier visit (see RestoreEdits)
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
//   {type: "message", text} {type: "status", text}
export function Update(state, message) {
  switch (message.type) {
    case "open": return OpenRom(state, message.rom, message.exits);
    case "figures": Object.assign(state.rom, message.figures); return true;
    case "reading": state.reading = message.number; return true;
    case "input":
      state.message = "";
      state.texts.set(message.field, message.text);
      JudgeField(state, message.field, message.text, message.read);
      return true;
    case "commit":
      for (const field of [...state.texts.keys()]) if (!state.invalid.has(field)) state.texts.delete(field);
      return Own(state, RecordStep(state));
    case "hexadecimal": {
      state.view.hexadecimal = message.value;
      for (const [field, text] of [...state.texts]) {
        const {exit, plane} = FieldPlace(state, field);
        JudgeField(state, field, text, message.readField(exit, plane, text, message.value));
        if (!state.invalid.has(field)) state.texts.delete(field);
      }
      return RecordStep(state);
    }
    case "choice": SetChoice(state, message.choice, message.value); return true;
    case "select":
      state.view.selectedRoom = message.room;
      if (message.column !== undefined) state.view.column = message.column;
      return true;
    // A change of many exits that the page made clears what the message line said.
    case "step": state.message = ""; return Own(state, StepHistory(state, message.by));
    case "load": state.message = ""; return Own(state, LoadExits(state, message.exits));
    case "restore": state.message = ""; return Own(state, RestoreEdits(state, message.offered, message.readField));
    case "take-shared": return TakeShared(state, message.records);
    case "join": return TakeShared(state, message.records, false);
    case "revert-room": state.message = ""; return Own(state, RevertRoom(state, message.room));
    case "revert-all": state.message = ""; return Own(state, RevertAll(state));
    case "downloaded": return Downloaded(state, message.name, message.at);
    case "written": return Written(state, message.writes);
    case "write-failed": return WriteAgain(state, message.writes);
    case "storage": state.storageProblem = message.problem; return true;
    case "lasting": return Changed(state, "storageLasting", message.kept);
    case "shared": return state.rom !== null && Changed(state, "sharedRom", message.open);
    case "patch-from": return SetPatchFrom(state, message.source);
    case "message": state.message = message.text; return true;
    case "status": state.status = message.text; return true;
    default: throw new Error(`Unknown message ${message.type}`);
  }
}
