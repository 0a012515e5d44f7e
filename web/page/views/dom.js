// What the views share: the page's elements by id, links to rooms and the elements of SVG.
export const byId = (id) => document.getElementById(id);

export const kSvg = "http://www.w3.org/2000/svg";

// An SVG element `name` with `attributes`, and with `text` as its text when given.
export function SvgElement(name, attributes = {}, text = undefined) {
  const element = document.createElementNS(kSvg, name);
  for (const [key, value] of Object.entries(attributes)) element.setAttribute(key, value);
  if (text !== undefined) element.textContent = text;
  return element;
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
