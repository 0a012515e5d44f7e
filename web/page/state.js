// The page's state: the open ROM, its exits as edited, the undo history, the fields whose text is
// no number in range, what the last download, opened ROM or loaded file holds, and the view's
// choices. Plain data and the functions that change it: no DOM, no storage, no timers, so that
// it runs in Node as in the page.
//
// The exits are one Uint8Array of value and plane for each exit, room by room: field
// (room * exitCount + exit) * 2 + plane. They are held here and nowhere else; the core is given
// them when it builds a file.

import {OwnChanges, WriteAllAgain} from "./ownership.js";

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

export function CreateState(roomCount, exitCount) {
  return {
    roomCount,
    exitCount,
    // The open ROM: {name, size, rebuilt, copierHeader, title, crc32, sha1, hash}, the checksums
    // null until taken; or null.
    rom: null,
    storageProblem: "",  // why the browser's storage refused the edits, once it has
    // Whether the browser keeps its storage beyond this window: false where it may drop it (a
    // private window, storage that the browser did not promise to keep).
    storageLasting: true,
    sharedRom: false,    // whether another tab of this browser saves edits of the same ROM
    differingRooms: [],  // the rooms that this tab edited and another tab saved otherwise, later
    lastDownload: null,  // the last download handed to the browser: {name, at}, or null
    romExits: null,      // the exits as the ROM has them
    exits: null,         // the exits as edited
    kept: null,          // the exits that the last download, opened ROM or loaded file holds
    // The exits that a file known to be written holds: the opened ROM, a loaded file, or a save
    // that the browser said it wrote (a download gives no such word).
    written: null,
    // The exits and the kept exits as this tab last saved them: a room that differs from them now
    // is this tab's to save (see ownership.js); null when every room is to be written again.
    savedBase: null,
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
    // What the message line says of a file or a download refused, until the next edit or file.
    message: "",
    // What the status line says.
    status: "Open a ROM, or drop it on the page.",
    // The number of the file being read, which takes any edit of what it replaces, or 0.
    reading: 0,
    // The view's choices; `column` is the table's column (0 to 2 * exitCount - 1) that the
    // focus was in last, which with the selected room makes the selected cell (SelectedField)
    // and the table's Tab stop. `typingRoom` is the room whose row is being typed in, which the
    // filter keeps shown until the selection or the focus leaves it, or -1.
    view: {onlyChanged: false, hexadecimal: false, selectedRoom: 0, column: 0, typingRoom: -1,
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

// The selected cell of the table: the field of the selected room in the table's column.
export function SelectedField(state) {
  return state.view.selectedRoom * state.exitCount * 2 + state.view.column;
}

// The text that the field `field` shows: its own (typed, or invalid), or its number.
export function FieldText(state, field) {
  const number = state.exits[field];
  return state.texts.get(field) ?? (field & 1 ? String(number) : ShowNumber(state, number));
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
  state.differingRooms = [];
  state.lastDownload = null;
  state.romExits = exits.slice();
  state.exits = exits.slice();
  state.kept = exits.slice();
  state.written = exits.slice();
  state.savedBase = {exits: exits.slice(), kept: exits.slice()};
  state.patchFrom = {kind: "opened"};
  state.history = [];
  state.historyAt = 0;
  state.typed.clear();
  state.invalid.clear();
  state.quiet.clear();
  state.texts.clear();
  state.lastRefused = -1;
  state.message = "";
  state.view.typingRoom = -1;
}

// A field takes `number` as its text is typed; the change becomes a step of the history when
// the field is committed (RecordStep). The field is no longer invalid.
export function SetField(state, field, number) {
  state.invalid.delete(field);
  state.quiet.delete(field);
  if (state.lastRefused === field) state.lastRefused = -1;
  if (!state.typed.has(field)) state.typed.set(field, state.exits[field]);
  state.exits[field] = number;
}

// A field's text is no number in range: it keeps the value of its last step, so that a prefix
// of the text ("30" of "300") is never saved, drawn or counted as an edit. With `quiet`, the text
// is being typed and can still become a number (see quiet).
export function RefuseField(state, field, problem, quiet = false) {
  if (state.typed.has(field)) state.exits[field] = state.typed.get(field);
  state.invalid.set(field, problem);
  if (quiet) state.quiet.add(field);
  else state.quiet.delete(field);
  state.lastRefused = field;
}

// The invalid fields that the page marks and says, with their problems: all but the quiet.
export function ShownProblems(state) {
  if (state.quiet.size === 0) return state.invalid;
  return new Map([...state.invalid].filter(([field]) => !state.quiet.has(field)));
}

// What the message line says of the invalid fields: the problem of the field refused last (or
// of the first left), and the name of each other invalid field, or how many there are.
export function ProblemText(state, fieldName) {
  const invalid = ShownProblems(state);
  if (invalid.size === 0) return "";
  const first = invalid.has(state.lastRefused) ? state.lastRefused : invalid.keys().next().value;
  const others = [...invalid.keys()].filter((field) => field !== first);
  const problem = invalid.get(first);
  if (others.length === 0) return problem;
  const kMostNamed = 3;
  const named = others.slice(0, kMostNamed).map((field) => fieldName(FieldPlace(state, field)));
  const more = others.length > kMostNamed ? ` and ${others.length - kMostNamed} more` : "";
  return `${problem}\nAlso invalid: ${named.join(", ")}${more}.`;
}

// The field shows its number again: no text of its own, and not invalid.
function ForgetText(state, field) {
  state.invalid.delete(field);
  state.quiet.delete(field);
  state.texts.delete(field);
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

// Sets the fields of `changes` [{field, number}] to their numbers as one step: a paste. Gives the
// fields that changed.
export function PasteExits(state, changes) {
  const source = state.exits.slice();
  for (const {field, number} of changes) source[field] = number;
  return SetExits(state, changes.map(({field}) => field), source);
}

export function RevertRoom(state, room) {
  return SetExits(state, RoomFields(state, room), state.romExits);
}

export function RevertAll(state) {
  return SetExits(state, AllFields(state), state.romExits);
}

// Takes edits saved from an earlier visit: their exits, and the exits that a download held then
// (or null when it held none of them). Each room restored is a step of its own, so that Undo
// takes back one room of them, not the whole restore.
export function RestoreEdits(state, exits, kept) {
  const changed = [];
  for (let room = 0; room < state.roomCount; ++room) changed.push(...SetExits(state, RoomFields(state, room), exits));
  if (kept) state.kept = kept.slice();
  // The restored rooms become this tab's own, written with its next save.
  WriteAllAgain(state);
  return changed;
}

// Takes the later edits of rooms that another tab saved, `edits` [{room, exits}], as one step, so
// that Undo brings back this tab's own as an edit of its own.
export function TakeEdits(state, edits) {
  const source = state.exits.slice();
  for (const {room, exits} of edits) source.set(exits, RoomFields(state, room)[0]);
  return SetExits(state, edits.flatMap(({room}) => RoomFields(state, room)), source);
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
  state.historyAt += by;
  return changes.map((change) => change.field);
}

// The last download holds the exits as they are now.
export function KeepExits(state) {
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
// With `written`, the browser said that it wrote the file (a save through a file picker).
export function Downloaded(state, name, at, written = false) {
  KeepExits(state);
  if (written) state.written = state.exits.slice();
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
// edited ones and the one being typed in.
export function RoomShown(state, room) {
  return !state.view.onlyChanged || room === state.view.typingRoom || RoomEdited(state, room);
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
// field takes its number, or is refused with the problem in the page's words (quietly where
// `read.quiet`: a text being typed that more typing can make a number).
function JudgeField(state, field, text, read) {
  const {room} = FieldPlace(state, field);
  if (read.ok) SetField(state, field, read.number);
  else RefuseField(state, field, `Room ${ShowNumber(state, room)}: ${read.message}`, read.quiet === true);
}

// Sets `state[key]` to `value`; gives whether it changed.
function Changed(state, key, value, differs = state[key] !== value) {
  state[key] = value;
  return differs;
}

// The only writer of the state: takes `message`, one action of the user or one result of a file,
// the core or the storage, and changes the state by it. Gives what the action's own function
// gives (the fields changed, whether it was taken, the edits to save), for the caller to say.
//   {type: "open", rom, exits}              a ROM opened (see OpenRom)
//   {type: "figures", figures}              figures of the open ROM taken since (crc32, sha1, hash)
//   {type: "reading", number}               a file being read, or 0
//   {type: "input", field, text, read}      a field's text typed, as the core read it (with
//                                           `quiet` where more typing can make it a number)
//   {type: "commit"}                        the typed fields become a step; their problems are said
//   {type: "hexadecimal", value, readField} the base of the numbers; typed text is judged again
//   {type: "choice", choice, value}         another of the view's choices
//   {type: "select", room, column}          a room selected (column: where the focus is)
//   {type: "leave-table"}                   the focus left the table
//   {type: "paste", changes}                fields set from the clipboard, [{field, number}]
//   {type: "step", by}                      undo (-1) or redo (1)
//   {type: "load", exits}                   a RoomHeaders.txt's exits
//   {type: "restore", exits, kept}          edits saved from an earlier visit
//   {type: "take", edits}                   rooms that another tab saved later (see TakeEdits)
//   {type: "revert-room", room}, {type: "revert-all"}
//   {type: "downloaded", name, at, written} a download handed to the browser (written: a save
//                                           that the browser said it wrote)
//   {type: "own-changes", tab, at}          this tab's rooms to save (see ownership.js OwnChanges)
//   {type: "write-all-again"}               a save failed: every room is to be written again
//   {type: "storage", problem}              the storage refused (or works again)
//   {type: "lasting", kept}                 whether the storage outlasts this window
//   {type: "shared", open}                  whether another tab has the ROM open
//   {type: "differing", rooms}              rooms of this tab that another tab saved otherwise
//   {type: "patch-from", source}            the patch's source
//   {type: "message", text} {type: "status", text}
export function Update(state, message) {
  switch (message.type) {
    case "open": return OpenRom(state, message.rom, message.exits);
    case "figures": Object.assign(state.rom, message.figures); return true;
    case "reading": state.reading = message.number; return true;
    case "input":
      state.message = "";
      state.view.typingRoom = FieldPlace(state, message.field).room;
      state.texts.set(message.field, message.text);
      JudgeField(state, message.field, message.text, message.read);
      return true;
    case "commit":
      state.quiet.clear();
      for (const field of [...state.texts.keys()]) if (!state.invalid.has(field)) state.texts.delete(field);
      return RecordStep(state);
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
      if (message.room !== state.view.typingRoom) state.view.typingRoom = -1;
      return true;
    case "leave-table": state.view.typingRoom = -1; return true;
    case "paste": state.message = ""; return PasteExits(state, message.changes);
    // A change of many exits that the page made clears what the message line said.
    case "step": state.message = ""; return StepHistory(state, message.by);
    case "load": state.message = ""; return LoadExits(state, message.exits);
    case "restore": state.message = ""; return RestoreEdits(state, message.exits, message.kept);
    case "take": return TakeEdits(state, message.edits);
    case "revert-room": state.message = ""; return RevertRoom(state, message.room);
    case "revert-all": state.message = ""; return RevertAll(state);
    case "downloaded": return Downloaded(state, message.name, message.at, message.written);
    case "own-changes": return OwnChanges(state, message.tab, message.at);
    case "write-all-again": WriteAllAgain(state); return true;
    case "storage": state.storageProblem = message.problem; return true;
    case "lasting": return Changed(state, "storageLasting", message.kept);
    case "shared": return state.rom !== null && Changed(state, "sharedRom", message.open);
    case "differing": return Changed(state, "differingRooms", message.rooms,
                                     state.differingRooms.join() !== message.rooms.join());
    case "patch-from": return SetPatchFrom(state, message.source);
    case "message": state.message = message.text; return true;
    case "status": state.status = message.text; return true;
    default: throw new Error(`Unknown message ${message.type}`);
  }
}
