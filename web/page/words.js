// The page's words for numbers, fields and rooms, as its sentences, views and dialogs give them:
// plain functions of the state's choices, no DOM, so that the modules that decide may use them.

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

export function RoomsWord(count) {
  return count === 1 ? "1 room" : `${count} rooms`;
}

// Rooms by number, as a sentence begins with them: "Room 5", "Rooms 5, 6 and 7".
export function RoomList(state, rooms) {
  const numbers = rooms.map((room) => ShowNumber(state, room));
  return numbers.length === 1 ? `Room ${numbers[0]}` : `Rooms ${numbers.slice(0, -1).join(", ")} and ${numbers.at(-1)}`;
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
