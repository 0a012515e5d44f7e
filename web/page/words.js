// The page's words for numbers, fields and rooms, as its sentences, views and dialogs give them:
// plain functions of the state's choices, no DOM, so that the modules that decide may use them.
import {FieldPlace, RoomOfField} from "./geometry.js";

export function Hex(number) {
  return `0x${number.toString(16).toUpperCase()}`;
}

// A room number or an exit value as the page shows it, in the base that the state's view chose;
// a plane is 0 to 3 either way.
export function ShowNumber(state, number) {
  return state.view.hexadecimal ? Hex(number) : String(number);
}

// A field's number as the page shows it: a value in the view's base, a plane as it is.
export function ShowFieldNumber(state, plane, number) {
  return plane ? String(number) : ShowNumber(state, number);
}

// A CRC-32 as ROM tools write it: eight hexadecimal digits.
export function Crc32Text(crc32) {
  return crc32.toString(16).toUpperCase().padStart(8, "0");
}

// A field's name, as its label and the page's sentences give it: "Room 5 Door value".
export function FieldName(state, {room, exit, plane}) {
  return `Room ${ShowNumber(state, room)} ${state.geometry.exitNames[exit]} ${plane ? "plane" : "value"}`;
}

const Count = (count, word) => `${count} ${word}${count === 1 ? "" : "s"}`;

// What a selected block, {rows, rooms, columns} (see state.js SelectedBlock), says of its size.
export function BlockSizeText(state, {rows, rooms, columns}) {
  if (!rows) return `${Count(rooms.length, "row")} by ${Count(columns.length, "column")} selected.`;
  const [first, last] = [rooms[0], rooms.at(-1)];
  const span = first === last ? `room ${ShowNumber(state, first)}`
                              : `rooms ${ShowNumber(state, first)} to ${ShowNumber(state, last)}`;
  return `${Count(rooms.length, "row")} selected, ${span}.`;
}

const kMostRoomsSaid = 5;

// What a paste says, `pasted` as paste.js ReadPastedText read it and the state then holds it, and
// whether it `changed` any number.
export function PasteText(state, pasted, changed) {
  const unchanged = changed ? "" : " Nothing changed: the fields held these numbers already.";
  if (pasted.kind === "lines") {
    const rooms = RoomList(state, [...pasted.rooms].sort((a, b) => a - b), kMostRoomsSaid);
    return `Pasted the exits of ${rooms.replace(/^R/, "r")}.${unchanged}`;
  }
  const {room, column} = pasted.at;
  const place = {room, exit: column >> 1, plane: column & 1};
  const field = FieldName(state, place).replace(/^R/, "r");
  if (pasted.rows === 1 && pasted.columns === 1) {
    const number = pasted.values.values().next().value;
    return `Pasted ${ShowFieldNumber(state, place.plane, number)} into ${field}.${unchanged}`;
  }
  return `Pasted ${Count(pasted.rows, "row")} by ${Count(pasted.columns, "column")} from ${field}.${unchanged}`;
}

export function RoomsWord(count) {
  return count === 1 ? "1 room" : `${count} rooms`;
}

// Rooms by number, as a sentence begins with them: "Room 5", "Rooms 5, 6 and 7"; beyond the
// `most` first, how many more ("Rooms 1, 2, 3 and 317 more").
export function RoomList(state, rooms, most = Infinity) {
  const numbers = rooms.slice(0, most).map((room) => ShowNumber(state, room));
  if (rooms.length > most) numbers.push(`${rooms.length - most} more`);
  return numbers.length === 1 ? `Room ${numbers[0]}` : `Rooms ${numbers.slice(0, -1).join(", ")} and ${numbers.at(-1)}`;
}

// What another tab's change did here, `changes` (see TakeShared in state.js): "Another tab of
// this ROM changed Room 10 Hole/Warp value to 5, was 77 here; it replaced this tab's edit, which
// Undo brings back."
export function SharedChangeText(state, changes) {
  const kMostNamed = 3;
  const rooms = [...new Set(changes.map(({field}) => RoomOfField(state.geometry, field)))];
  const what = changes.length <= kMostNamed
    ? changes.map(({field, before, after}) => `${FieldName(state, FieldPlace(state.geometry, field))} to ${ShowFieldNumber(state, field & 1, after)}, ` +
                                              `was ${ShowFieldNumber(state, field & 1, before)} here`).join("; ")
    : `${changes.length} fields of ${RoomList(state, rooms).replace(/^R/, "r")}`;
  const replaced = changes.filter((change) => change.replaced).length;
  const undo = replaced === 0 ? ""
    : replaced === 1 ? "; it replaced this tab's edit, which Undo brings back"
    : `; it replaced ${replaced} edits of this tab, which Undo brings back`;
  return `Another tab of this ROM changed ${what}${undo}.`;
}

// What Undo (`by` -1) or Redo (1) of `changes`, the step's {place, before, after}, says.
export function StepText(state, by, changes) {
  const verb = by < 0 ? "Undid" : "Redid";
  if (changes.length === 1) {
    const [{place, before, after}] = changes;
    const [from, to] = by < 0 ? [after, before] : [before, after];
    return `${verb} ${FieldName(state, place).replace(/^R/, "r")}: ` +
           `${ShowFieldNumber(state, place.plane, from)} to ${ShowFieldNumber(state, place.plane, to)}.`;
  }
  const rooms = [...new Set(changes.map(({place}) => place.room))];
  const named = rooms.slice(0, 5).map((room) => ShowNumber(state, room)).join(", ");
  const more = rooms.length > 5 ? ` and ${rooms.length - 5} more` : "";
  return `${verb} ${changes.length} changes in ${rooms.length === 1 ? "room" : "rooms"} ${named}${more}.`;
}
