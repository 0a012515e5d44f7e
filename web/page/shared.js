// The rules of the one set of edits of a ROM that every tab of it shares: a record for each field,
// the last write of a field winning, and what a tab offers, shows and writes of it. Plain data and
// functions: no DOM, no storage, so that it runs in Node. The set holds what was written last;
// every tab shows the later write of each field by its time, and writes it again where the set
// holds an older one.
//
// A field's record: {field, value, kept, at, tab}: the field's committed number, the number that
// the last download (or the opened ROM, or a loaded file) held of it, and the write that set the
// number, by its time (ms since the epoch) and the tab that wrote it. A field without a record has
// the ROM's number, held by the ROM. A tab's typing: {tab, texts: [[field, text]], at}, the text
// typed in its fields and not yet committed (or not a number in range), which only a later start
// takes, as typed text.

import {LargestInColumn, RoomOfField} from "./geometry.js";

// Whether the write `one` ({at, tab}) comes after `other` (null or at 0: the ROM's own number).
// Writes at the same millisecond are ordered by tab, so that every tab orders them alike.
export function Later(one, other) {
  if (!other || !other.at) return true;
  return one.at > other.at || (one.at === other.at && one.tab > other.tab);
}

const InRange = (geometry, field, number) =>
  Number.isInteger(number) && number >= 0 && number <= LargestInColumn(geometry, field);

const IsField = (geometry, field) => Number.isInteger(field) && field >= 0 && field < geometry.fieldCount;

// Whether `record` is a record of a field of `geometry` (see geometry.js): a damaged one is never
// offered or shown.
export function ValidRecord(geometry, record) {
  return record !== null && typeof record === "object" && IsField(geometry, record.field) &&
         InRange(geometry, record.field, record.value) && InRange(geometry, record.field, record.kept) &&
         Number.isFinite(record.at) && typeof record.tab === "string";
}

// A tab's typing as stored: its texts that name a field of the ROM, or none when it is damaged.
function TextsOf(geometry, typing) {
  if (!typing || !Array.isArray(typing.texts)) return [];
  return typing.texts.filter((entry) => Array.isArray(entry) && IsField(geometry, entry[0]) &&
                                        typeof entry[1] === "string" && entry[1].length <= 64);
}

// What the set offers of a ROM of `geometry` whose own exits are `romExits`: `records` (the
// fields'), and the typing of tabs no longer open on it (`typings`). Gives
// {exits, kept, writes, texts, rooms, savedAt, damaged}: every field's number and kept number, the
// write of each field that has a record ([field, at, tab]), the texts typed, the number of rooms
// whose exits differ from the ROM's or hold typed text, the time of the latest write, and the
// number of damaged records, which are left out.
export function Offered(geometry, romExits, records, typings = []) {
  const exits = romExits.slice();
  const kept = romExits.slice();
  const writes = [];
  let savedAt = 0;
  let damaged = 0;
  for (const record of records) {
    if (!ValidRecord(geometry, record)) {
      ++damaged;
      continue;
    }
    exits[record.field] = record.value;
    kept[record.field] = record.kept;
    writes.push([record.field, record.at, record.tab]);
    savedAt = Math.max(savedAt, record.at);
  }
  const texts = new Map();
  for (const typing of [...typings].sort((one, other) => (one.at ?? 0) - (other.at ?? 0))) {
    for (const [field, text] of TextsOf(geometry, typing)) texts.set(field, text);
    if (typing.texts?.length) savedAt = Math.max(savedAt, Number(typing.at) || 0);
  }
  const rooms = new Set([...texts.keys()].map((field) => RoomOfField(geometry, field)));
  for (let field = 0; field < exits.length; ++field) if (exits[field] !== romExits[field]) rooms.add(RoomOfField(geometry, field));
  return {exits, kept, writes, texts: [...texts], rooms: rooms.size, savedAt, damaged};
}

// The records of the set that the page saved before it kept one of each field: records of a
// room each, of one tab each ({tab, room, exits, kept, at}, `exits` and `kept` the room's value
// and plane of each exit), the latest of each room's field winning. Records of no room shape are
// left out.
export function FieldsOfRooms(roomRecords) {
  const fields = new Map();
  for (const record of roomRecords) {
    const {exits, kept, room, at, tab} = record ?? {};
    if (!Array.isArray(exits) || !Array.isArray(kept) || exits.length !== kept.length || !Number.isInteger(room)) continue;
    exits.forEach((value, index) => {
      const field = room * exits.length + index;
      const write = {hash: record.hash, field, value, kept: kept[index], at: Number(at) || 0, tab: String(tab)};
      const key = `${record.hash} ${field}`;
      if (Later(write, fields.get(key))) fields.set(key, write);
    });
  }
  return [...fields.values()];
}

// The records of edits that an earlier page kept as whole texts, read by the core: `exits` and
// `kept`, written by `tab` at `at`, for the fields that differ from the ROM's `romExits`.
export function RecordsOfTexts(romExits, exits, kept, tab, at) {
  const records = [];
  for (let field = 0; field < romExits.length; ++field) {
    if (exits[field] === romExits[field] && kept[field] === romExits[field]) continue;
    records.push({field, value: exits[field], kept: kept[field], at, tab});
  }
  return records;
}
