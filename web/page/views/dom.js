// What the views share: the page's elements by id, and numbers as the page shows them.
import {ShowNumber} from "../state.js";

export {Crc32Text, Hex, ShowNumber} from "../state.js";

export const byId = (id) => document.getElementById(id);

// A field's name, as its label and the page's sentences give it: "Room 5 Door value".
export function FieldName(state, {room, exit, plane}, exitNames) {
  return `Room ${ShowNumber(state, room)} ${exitNames[exit]} ${plane ? "plane" : "value"}`;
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

// A link that hands `room` to `onSelect` when followed; with `name`, named for where it leads.
export function RoomLink(element, room, onSelect, name) {
  element.setAttribute("href", `#room-${room}`);
  if (name !== undefined) element.setAttribute("aria-label", name);
  element.addEventListener("click", (event) => {
    event.preventDefault();
    onSelect(room);
  });
  return element;
}
