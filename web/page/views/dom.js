// What the views share: the page's elements by id, and numbers as the page shows them.
export const byId = (id) => document.getElementById(id);

export function Hex(number) {
  return `0x${number.toString(16).toUpperCase()}`;
}

// A room number or an exit value as the page shows it, in the base that the state's view chose;
// a plane is 0 to 3 either way.
export function ShowNumber(state, number) {
  return state.view.hexadecimal ? Hex(number) : String(number);
}

export function RoomsWord(count) {
  return count === 1 ? "1 room" : `${count} rooms`;
}

// Rooms by number, as a sentence begins with them: "Room 5", "Rooms 5, 6 and 7".
export function RoomList(state, rooms) {
  const numbers = rooms.map((room) => ShowNumber(state, room));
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
