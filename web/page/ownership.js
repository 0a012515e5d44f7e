// Whose saved rooms are whose: the saved edits of a ROM are records of one room each, written by
// one tab (a page load) and read by every tab. A tab writes and removes only its own records, so
// that no tab drops rooms that another open tab saved; records of tabs that are no longer open on
// the ROM (closed, crashed, or on another ROM) are offered to the next tab that opens it. Plain
// data and functions over the page's state: no DOM, no storage, so that it runs in Node.
//
// A record: {tab, room, exits, kept, at}, with the room's exits and the exits that a download
// (or the opened ROM) held of it, each an array of value and plane for each exit, and the time
// (ms since the epoch) at which it was written. A room is recorded while its exits differ from
// the ROM's or a download held it otherwise; any other room has no record.
import {LargestInColumn, RoomRange, SameRoom} from "./geometry.js";

const RoomOf = (exits, geometry, room) => Array.from(exits.subarray(...RoomRange(geometry, room)));

// Whether a record's room holds exits as the page keeps them: a value of 0 to 255 and a plane
// of 0 to 3 for each exit. A damaged record is never restored.
function ValidExits(geometry, exits) {
  return Array.isArray(exits) && exits.length === geometry.fieldsInRow &&
         exits.every((number, at) => Number.isInteger(number) && number >= 0 && number <= LargestInColumn(geometry, at));
}

export function ValidRecord(state, record) {
  return record !== null && typeof record === "object" && typeof record.tab === "string" &&
         Number.isInteger(record.room) && record.room >= 0 && record.room < state.geometry.roomCount &&
         ValidExits(state.geometry, record.exits) && ValidExits(state.geometry, record.kept) && Number.isFinite(record.at);
}

// What this tab is to write of the open ROM since its last save: {put, remove}, the records of
// the rooms that it changed and the rooms whose record it is to remove. `base` is what this tab
// last wrote, {exits, kept} (see SavedBase), or null when nothing is known, so that every room is
// written or removed. Gives null when there is nothing to write.
export function OwnChanges(state, base, tab, at) {
  const g = state.geometry;
  const put = [];
  const remove = [];
  for (let room = 0; room < g.roomCount; ++room) {
    if (base && SameRoom(g, room, state.exits, base.exits) && SameRoom(g, room, state.kept, base.kept)) continue;
    if (SameRoom(g, room, state.exits, state.romExits) && SameRoom(g, room, state.kept, state.romExits)) {
      remove.push(room);
    } else {
      put.push({tab, room, exits: RoomOf(state.exits, g, room), kept: RoomOf(state.kept, g, room), at});
    }
  }
  return put.length || remove.length ? {put, remove} : null;
}

// What a save written now holds, the base of the next (see OwnChanges).
export function SavedBase(state) {
  return {exits: state.exits.slice(), kept: state.kept.slice()};
}

// The latest valid record of each room, by time (and by tab, so that every tab picks the same).
function LatestByRoom(state, records) {
  const latest = new Map();
  for (const record of records) {
    if (!ValidRecord(state, record)) continue;
    const held = latest.get(record.room);
    if (!held || record.at > held.at || (record.at === held.at && record.tab > held.tab)) latest.set(record.room, record);
  }
  return latest;
}

// The edits that the records offer for the open ROM: each room as its latest record has it.
// Gives {exits, kept, rooms, savedAt}: the exits and kept exits of every room, the number of
// rooms whose exits differ from the ROM's and the time of the latest record; or null when no
// record edits a room.
export function Offered(state, records) {
  const exits = state.romExits.slice();
  const kept = state.romExits.slice();
  let savedAt = 0;
  for (const record of LatestByRoom(state, records).values()) {
    const [first] = RoomRange(state.geometry, record.room);
    exits.set(record.exits, first);
    kept.set(record.kept, first);
    savedAt = Math.max(savedAt, record.at);
  }
  let rooms = 0;
  for (let room = 0; room < state.geometry.roomCount; ++room) if (!SameRoom(state.geometry, room, exits, state.romExits)) ++rooms;
  return rooms === 0 ? null : {exits, kept, rooms, savedAt};
}

// How many of the records are damaged, which are never offered.
export function Damaged(state, records) {
  return records.filter((record) => !ValidRecord(state, record)).length;
}

// The records that this tab `tab` may remove when it starts from the ROM or takes the offered
// edits as its own: its own and those of tabs that are not open on the ROM (`openTabs`, this
// one among them), never those of another open tab. Gives [[tab, room]] keys.
export function Unowned(records, tab, openTabs) {
  return records.filter((record) => record?.tab === tab || !openTabs.has(record?.tab))
                .map((record) => [record.tab, record.room]);
}

// The rooms that this tab edited and that another tab saved otherwise, later than this tab:
// after a crash the other tab's edit of them is offered, so this tab says that they differ.
export function Differing(state, records, tab) {
  const rooms = [];
  for (const [room, latest] of LatestByRoom(state, records)) {
    if (latest.tab === tab || SameRoom(state.geometry, room, state.exits, state.romExits)) continue;
    const [first] = RoomRange(state.geometry, room);
    if (latest.exits.some((number, at) => state.exits[first + at] !== number)) rooms.push(room);
  }
  return rooms.sort((one, other) => one - other);
}

// The rooms that this tab edited and that another tab saved otherwise, later, which this tab
// takes so that it shows what a crash would bring back: those that it saved as they are, with no
// text typed in them (a change of its own not yet saved is the later one); `base` is what this
// tab last saved (see OwnChanges). Gives [{room, exits}].
export function LaterEdits(state, records, tab, base) {
  const edits = [];
  for (const room of Differing(state, records, tab)) {
    const fields = RoomRange(state.geometry, room);
    if (!base || !SameRoom(state.geometry, room, state.exits, base.exits)) continue;
    if ([...state.typed.keys(), ...state.texts.keys()].some((field) => field >= fields[0] && field < fields[1])) continue;
    edits.push({room, exits: LatestByRoom(state, records).get(room).exits});
  }
  return edits;
}

// The records of edits that an earlier page saved as whole texts (exits and kept exits read
// by the core), as the records of the tab `tab` written at `at`.
export function RecordsOfTexts(state, exits, kept, tab, at) {
  const records = [];
  const g = state.geometry;
  for (let room = 0; room < g.roomCount; ++room) {
    if (SameRoom(g, room, exits, state.romExits) && SameRoom(g, room, kept, state.romExits)) continue;
    records.push({tab, room, exits: RoomOf(exits, g, room), kept: RoomOf(kept, g, room), at});
  }
  return records;
}
