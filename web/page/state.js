// The page's state: the open ROM, its exits as edited, the undo history, the fields whose text is
// no number in range, the field being edited, what the last download, opened ROM or loaded file
// holds, and the view's choices. Plain data, one writer (Update) and pure readers: no DOM, no
// storage, no timers, so that it runs in Node as in the page.
//
// Every change is a message to Update(state, message), which gives the effects to run for it, a
// list of plain objects that the page's loop runs in order (see web/page/README.md):
//   {type: "save"}                       the edits are to be saved (the storage gathers saves)
//   {type: "write-all-again"}            the next save writes every room of this tab again
//   {type: "flush"}                      the save asked for is written at once
//   {type: "say", text}                  a sentence for the live region
//   {type: "count", rooms, later}        the count of edited rooms: said once it settles
//                                        (`later`), or taken as said
//   {type: "hand-focus"}                 a button that the change disabled hands the focus on
//   {type: "focus-room", room}           the focus goes to the room's first field
//   {type: "scroll-to-room", room}       the table scrolls to the room, the focus stays
//   {type: "store-hexadecimal", on}      the choice of base is kept for the next visit
// The exits are one Uint8Array of value and plane for each exit, room by room (see geometry.js).
// They are held here and nowhere else; the core is given them when it builds a file.

import {FieldIndex, FieldPlace, RoomFields, RoomOfField, SameRoom} from "./geometry.js";
import {FieldName, RoomList, RoomsWord, ShowFieldNumber, ShowNumber, StepText} from "./words.js";

export const kMostUndoSteps = 1000;

const kNoEditor = Object.freeze({field: -1, opened: ""});

// The state of a page over the rooms and exits of `geometry` (see geometry.js), no ROM open.
export function CreateState(geometry) {
  return {
    geometry,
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
    // The table's editor: the field it is open in (-1: closed) and the text that the field showed
    // when it opened there, which Escape puts back.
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
    // was in last, which with the selected room makes the table's Tab stop.
    view: {onlyChanged: false, hexadecimal: false, selectedRoom: 0, column: 0,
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

// Whether the editor holds typing of its own, which the browser can still undo.
export function EditorTyped(state) {
  const {field, opened} = state.editor;
  return field >= 0 && state.texts.has(field) && state.texts.get(field) !== opened;
}

// Whether the table takes edits: a ROM is open and no file that would replace it is being read.
export function MayEdit(state) {
  return state.rom !== null && state.reading === 0;
}

// What the message line says of the invalid fields: the problem of the field refused last (or
// of the first left), and the name of each other invalid field, or how many there are.
export function ProblemText(state) {
  if (state.invalid.size === 0) return "";
  const first = state.invalid.has(state.lastRefused) ? state.lastRefused : state.invalid.keys().next().value;
  const others = [...state.invalid.keys()].filter((field) => field !== first);
  const problem = state.invalid.get(first);
  if (others.length === 0) return problem;
  const kMostNamed = 3;
  const named = others.slice(0, kMostNamed).map((field) => FieldName(state, FieldPlace(state.geometry, field)));
  const more = others.length > kMostNamed ? ` and ${others.length - kMostNamed} more` : "";
  return `${problem}\nAlso invalid: ${named.join(", ")}${more}.`;
}

// What the message line says: the invalid fields, or else what was refused.
export function MessageText(state) {
  return ProblemText(state) || state.message;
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
// edited ones.
export function RoomShown(state, room) {
  return !state.view.onlyChanged || RoomEdited(state, room);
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

// ---- What the messages do ----

// Opens the ROM `rom` (its figures) with its exits `exits`: nothing of the ROM before stays.
function OpenRom(state, rom, exits) {
  state.rom = {crc32: null, sha1: null, hash: null, ...rom};
  state.storageProblem = "";
  state.sharedRom = false;
  state.differingRooms = [];
  state.lastDownload = null;
  state.romExits = exits.slice();
  state.exits = exits.slice();
  state.kept = exits.slice();
  state.written = exits.slice();
  state.patchFrom = {kind: "opened"};
  state.history = [];
  state.historyAt = 0;
  state.typed.clear();
  state.invalid.clear();
  state.texts.clear();
  state.lastRefused = -1;
  // An editor open stays open in its field, which now shows the new ROM's number.
  if (state.editor.field >= 0) state.editor = {field: state.editor.field, opened: FieldText(state, state.editor.field)};
  state.message = "";
  state.statusNote = null;
  state.filled = false;
}

// A field takes `number` as its text is typed; the change becomes a step of the history when
// the field is committed. The field is no longer invalid.
function SetField(state, field, number) {
  state.invalid.delete(field);
  if (state.lastRefused === field) state.lastRefused = -1;
  if (!state.typed.has(field)) state.typed.set(field, state.exits[field]);
  state.exits[field] = number;
}

// A field's text is no number in range: it keeps the value of its last step, so that a prefix
// of the text ("30" of "300") is never saved, drawn or counted as an edit.
function RefuseField(state, field, problem) {
  if (state.typed.has(field)) state.exits[field] = state.typed.get(field);
  state.invalid.set(field, problem);
  state.lastRefused = field;
}

// The field's text judged by the core's reader (`read`): the field takes its number, or is
// refused with the problem in the page's words.
function JudgeField(state, field, read) {
  if (read.ok) SetField(state, field, read.number);
  else RefuseField(state, field, `Room ${ShowNumber(state, RoomOfField(state.geometry, field))}: ${read.message}`);
}

// The field shows its number again: no text of its own, and not invalid. In the editor, the page
// put that text there, which is then no typing of the user's to undo.
function ForgetText(state, field) {
  state.invalid.delete(field);
  state.texts.delete(field);
  if (state.editor.field === field) state.editor = {field, opened: FieldText(state, field)};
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
  return Push(state, changes);
}

// The typed fields become a step; a field whose text is now its number forgets the text.
function Commit(state) {
  for (const field of [...state.texts.keys()]) if (!state.invalid.has(field)) state.texts.delete(field);
  RecordStep(state);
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
  state.historyAt += by;
  return changes;
}

// The effects of a change of many exits that the page made (a loaded file, undo, a revert,
// restored edits): a save, the count said once it settles unless the action's own sentence says
// it (`roomsSaid`), and the focus handed on from a button that the change disabled.
function AfterExitsChange(roomsSaid = null) {
  return [{type: "save"},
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
  const effects = [];
  if (focus && state.view.onlyChanged && !RoomEdited(state, room)) {
    state.view.onlyChanged = false;
    state.statusNote = {kind: "every-room", room};
  }
  if (focus) effects.push({type: "focus-room", room});
  if (scroll) effects.push({type: "scroll-to-room", room});
  return effects;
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
//   {type: "edit", field}                   the editor opened in a field (one open before commits)
//   {type: "input", field, text, read}      a field's text typed, as the core read it
//   {type: "commit"}                        the typed fields become a step; the editor closes
//   {type: "hexadecimal", value, readField, chosen}
//                                           the base of the numbers; typed text is judged again
//                                           by the core's readField(exit, plane, text, hex)
//   {type: "choice", choice, value}         another of the view's choices
//   {type: "select", room, column, focus, scroll}
//                                           a room selected (column: where the focus is)
//   {type: "go-to", room, problem}          "Go to room", or why not
//   {type: "step", by}                      undo (-1) or redo (1)
//   {type: "load", exits, name}             a RoomHeaders.txt's exits, the file `name`
//   {type: "restore", exits, kept}          edits saved from an earlier visit, and what a download
//                                           held then (null: none of them)
//   {type: "take", edits}                   rooms that another tab saved later, [{room, exits}]
//   {type: "revert-room", room}, {type: "revert-all"}
//   {type: "downloaded", name, at, written} a download handed to the browser (written: a save
//                                           that the browser said it wrote)
//   {type: "storage", problem}              the storage refused (or works again)
//   {type: "lasting", kept}                 whether the storage outlasts this window
//   {type: "shared", open}                  whether another tab has the ROM open
//   {type: "differing", rooms}              rooms of this tab that another tab saved otherwise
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
    case "edit":
      if (state.editor.field === message.field || !MayEdit(state)) return [];
      if (state.editor.field >= 0) Commit(state);
      state.editor = {field: message.field, opened: FieldText(state, message.field)};
      return [];
    case "input":
      state.message = "";
      state.texts.set(message.field, message.text);
      JudgeField(state, message.field, message.read);
      return [{type: "save"}, CountLater(state)];
    case "commit":
      state.editor = kNoEditor;
      Commit(state);
      return [];
    case "hexadecimal": {
      state.view.hexadecimal = message.value;
      for (const [field, text] of [...state.texts]) {
        const {exit, plane} = FieldPlace(state.geometry, field);
        JudgeField(state, field, message.readField(exit, plane, text, message.value));
        if (!state.invalid.has(field)) state.texts.delete(field);
      }
      RecordStep(state);
      return message.chosen ? [{type: "store-hexadecimal", on: message.value}] : [];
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
    case "go-to":
      if (message.problem) return [{type: "say", text: `Not gone to a room: ${message.problem}.`}];
      return [...Select(state, {room: message.room, focus: true}),
              {type: "say", text: `Room ${ShowNumber(state, message.room)}.`}];
    // A change of many exits that the page made clears what the message line said.
    case "step": {
      state.message = "";
      const changes = StepHistory(state, message.by);
      if (!changes) return [];
      const places = changes.map((change) => ({...change, place: FieldPlace(state.geometry, change.field)}));
      return [...Counted(state, AfterExitsChange()), {type: "say", text: StepText(state, message.by, places)}];
    }
    case "load": {
      state.message = "";
      SetExits(state, AllFields(state), message.exits);
      state.kept = state.exits.slice();
      state.written = message.exits.slice();
      const edited = EditedRooms(state).length;
      return [...AfterExitsChange(edited),
              {type: "say", text: `Loaded ${message.name}: it edits ${edited === 0 ? "no room" : RoomsWord(edited)}.`}];
    }
    case "restore": {
      // Each room restored is a step of its own, so that Undo takes back one room of them, not
      // the whole restore; the restored rooms become this tab's own, written with its next save.
      state.message = "";
      for (let room = 0; room < state.geometry.roomCount; ++room) SetExits(state, RoomFields(state.geometry, room), message.exits);
      if (message.kept) state.kept = message.kept.slice();
      const rooms = EditedRooms(state).length;
      return [{type: "write-all-again"}, ...AfterExitsChange(rooms), {type: "flush"},
              {type: "say", text: `Restored the edits of ${RoomsWord(rooms)}.`}];
    }
    case "take": {
      // As one step, so that Undo brings back this tab's own as an edit of its own.
      const source = state.exits.slice();
      for (const {room, exits} of message.edits) source.set(exits, RoomFields(state.geometry, room)[0]);
      SetExits(state, message.edits.flatMap(({room}) => RoomFields(state.geometry, room)), source);
      return [{type: "save"}];
    }
    case "revert-room":
      state.message = "";
      SetExits(state, RoomFields(state.geometry, message.room), state.romExits);
      return [...Counted(state, AfterExitsChange()),
              {type: "say", text: `Reverted room ${ShowNumber(state, message.room)} to the ROM's exits.`}];
    case "revert-all":
      state.message = "";
      SetExits(state, AllFields(state), state.romExits);
      return [...AfterExitsChange(0), {type: "say", text: "Reverted all rooms to the ROM's exits."}];
    case "downloaded":
      // It holds the exits as they are now, for as long as the browser's storage keeps them too;
      // the page cannot know that the browser saved the file (see RoomsToAsk), unless `written`.
      state.kept = state.exits.slice();
      if (message.written) state.written = state.exits.slice();
      state.lastDownload = {name: message.name, at: message.at};
      return [{type: "save"}];
    case "storage": return News(state, Changed(state, "storageProblem", message.problem, true));
    case "lasting": return News(state, Changed(state, "storageLasting", message.kept));
    case "shared": return News(state, state.rom !== null && Changed(state, "sharedRom", message.open));
    case "differing": return News(state, Changed(state, "differingRooms", message.rooms,
                                                 state.differingRooms.join() !== message.rooms.join()));
    case "patch-from": return SetPatchFrom(state, message.source);
    case "message": state.message = message.text; return [];
    default: throw new Error(`Unknown message ${message.type}`);
  }
}
