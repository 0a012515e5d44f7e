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

// Makes `element` a link to `room`; with `name`, named for where it leads. A container's links are
// followed through ListenForRoomLinks, so that a link redrawn in place (see
// ReplaceChildrenKeepingFocus) leads where it now says.
export function RoomLink(element, room, name) {
  element.setAttribute("href", `#room-${room}`);
  element.dataset.room = room;
  if (name !== undefined) element.setAttribute("aria-label", name);
  return element;
}

// Hands the room of each link of `container` (see RoomLink) that is followed to `onSelect`.
export function ListenForRoomLinks(container, onSelect) {
  container.addEventListener("click", (event) => {
    const link = event.target.closest?.("[data-room]");
    if (!link || !container.contains(link)) return;
    event.preventDefault();
    onSelect(Number(link.dataset.room));
  });
}

// Gives `to` the attributes of `from`; an open <details> stays open.
function TakeAttributes(to, from) {
  for (const {name} of [...to.attributes]) {
    if (!from.hasAttribute(name) && !(name === "open" && to.tagName === "DETAILS")) to.removeAttribute(name);
  }
  for (const {name, value} of from.attributes) if (to.getAttribute(name) !== value) to.setAttribute(name, value);
}

// Puts `nodes` in `parent` in place of its children, but for `kept`, one of them, which stays
// where it is: in the document all along, as the element with the focus must.
function ReplaceAround(parent, kept, nodes) {
  const at = nodes.indexOf(kept);
  for (const child of [...parent.childNodes]) if (child !== kept) child.remove();
  kept.before(...nodes.slice(0, at));
  kept.after(...nodes.slice(at + 1));
}

// Replaces the children of `container` with `children`, as a redraw does, but for the element
// with the focus, where the new children hold one of its `data-key`: it keeps its place in the
// document, and takes the attributes and the content of the new one, as do the elements around
// it, so that the focus stays where the browser put it (a redraw a moment after a Tab would
// otherwise drop it on the document).
export function ReplaceChildrenKeepingFocus(container, children) {
  const focused = document.activeElement;
  const key = focused?.dataset?.key;
  let match = null;
  if (key !== undefined && focused !== container && container.contains(focused)) {
    for (const child of children) {
      match = child.dataset?.key === key ? child : child.querySelector?.(`[data-key="${key}"]`);
      if (match) break;
    }
  }
  // The new element and its parents must stand where the focused one and its parents do.
  let old = focused;
  let now = match;
  while (now && old.parentNode !== container) {
    old = old.parentNode;
    now = now.parentNode;
    if (!now || now.tagName !== old.tagName) now = null;
  }
  if (!now || !children.includes(now)) {
    container.replaceChildren(...children);
    return;
  }
  TakeAttributes(focused, match);
  focused.replaceChildren(...match.childNodes);
  for (old = focused, now = match; old.parentNode !== container; old = old.parentNode, now = now.parentNode) {
    ReplaceAround(old.parentNode, old, [...now.parentNode.childNodes].map((node) => (node === now ? old : node)));
    TakeAttributes(old.parentNode, now.parentNode);
  }
  ReplaceAround(container, old, children.map((node) => (node === now ? old : node)));
}
