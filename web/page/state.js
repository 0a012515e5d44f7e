// The page's state: the open ROM, its exits as edited, the undo history, the fields whose text is
// no number in range, what the last download, opened ROM or loaded file holds, and the view's
// choices. Plain data and the functions that change it: no DOM, no storage, no timers, so that
// it runs in Node as in the page.
//
// The exits are one Uint8Array of value and plane for each exit, room by room: field
// (room * exitCount + exit) * 2 + plane. They are held here and nowhere else; the core is given
// them when it builds a file.

export const kMostUndoSteps = 1000;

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
    // The exits and the kept exits as this page last saved or restored them: a room that differs
    // from them now is this page's to save; any other room is saved as the storage has it, which
    // another tab may have changed.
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
    // The number of the file being read, which takes any edit of what it replaces, or 0.
    reading: 0,
    view: {onlyChanged: false, hexadecimal: false, selectedRoom: 0,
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
  return {room: Math.floor(pair / state.exitCount), exit: pair % state.exitCount, plane: field & 1};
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
}

// A field takes `number` as its text is typed; the change becomes a step of the history when
// the field is committed (RecordStep). The field is no longer invalid.
export function SetField(state, field, number) {
  state.invalid.delete(field);
  if (!state.typed.has(field)) state.typed.set(field, state.exits[field]);
  state.exits[field] = number;
}

// A field's text is no number in range: it keeps the value of its last step, so that a prefix
// of the text ("30" of "300") is never saved, drawn or counted as an edit.
export function RefuseField(state, field, problem) {
  if (state.typed.has(field)) state.exits[field] = state.typed.get(field);
  state.invalid.set(field, problem);
}

// The first problem left, which the page says: the field that was refused first.
export function FirstProblem(state) {
  for (const problem of state.invalid.values()) return problem;
  return "";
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
// Any text typed before becomes a step of its own first, and no field stays invalid. Gives the
// fields that changed.
function SetExits(state, fields, source) {
  RecordStep(state);
  state.invalid.clear();
  const changes = [];
  for (const field of fields) {
    if (state.exits[field] === source[field]) continue;
    changes.push({field, before: state.exits[field], after: source[field]});
    state.exits[field] = source[field];
  }
  Push(state, changes);
  return changes.map((change) => change.field);
}

const AllFields = (state) => state.exits.keys();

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

// Takes edits saved from an earlier visit: their exits, and the exits that a download held then
// (or null when it held none of them). Each room restored is a step of its own, so that Undo
// takes back one room of them, not the whole restore.
export function RestoreEdits(state, exits, kept) {
  const changed = [];
  for (let room = 0; room < state.roomCount; ++room) changed.push(...SetExits(state, RoomFields(state, room), exits));
  if (kept) state.kept = kept.slice();
  state.savedBase = {exits: state.exits.slice(), kept: state.kept.slice()};
  return changed;
}

export function CanUndo(state) {
  return state.rom !== null && state.historyAt > 0;
}

export function CanRedo(state) {
  return state.rom !== null && state.historyAt < state.history.length;
}

// Steps `by` (-1 or 1) through the history, once any typing is a step of its own; gives the
// fields that changed, or null when there is no step that way.
export function StepHistory(state, by) {
  RecordStep(state);
  const at = by < 0 ? state.historyAt - 1 : state.historyAt;
  if (state.rom === null || at < 0 || at >= state.history.length) return null;
  state.invalid.clear();
  const changes = state.history[at];
  for (const {field, before, after} of changes) state.exits[field] = by < 0 ? before : after;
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

// What the storage is to hold for the open ROM, merged room by room with what it holds now
// (`stored`: {exits, kept}, or null), so that no tab drops another's edits: a room that this
// page changed since it last saved is saved as this page has it, any other room as stored.
// Gives {exits, kept, rooms}, or null when no room differs from the ROM; the exits saved
// become this page's base for the next save.
export function MergeEdits(state, stored) {
  const exits = state.exits.slice();
  const kept = state.kept.slice();
  if (stored) {
    const width = state.exitCount * 2;
    for (let room = 0; room < state.roomCount; ++room) {
      if (RoomDiffers(state, room, state.savedBase.exits)) continue;
      const first = room * width;
      exits.set(stored.exits.subarray(first, first + width), first);
      // What this page downloaded since holds the room as this page has it; otherwise the room
      // is kept as stored.
      if (!RoomDiffers(state, room, state.savedBase.kept, state.kept)) {
        kept.set((stored.kept ?? stored.exits).subarray(first, first + width), first);
      }
    }
  }
  state.savedBase = {exits: state.exits.slice(), kept: state.kept.slice()};
  let rooms = 0;
  for (let room = 0; room < state.roomCount; ++room) if (RoomDiffers(state, room, state.romExits, exits)) ++rooms;
  return rooms === 0 ? null : {exits, kept, rooms};
}

// What the browser is to save for the open ROM: {exits, kept, rooms}, or null when no room is
// edited (and nothing is to be kept).
export function EditsToSave(state) {
  const rooms = EditedRooms(state).length;
  if (rooms === 0) return null;
  return {exits: state.exits.slice(), kept: state.kept.slice(), rooms};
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
