// The picture of where the selected room's exits lead: the room in the middle, the rooms that its
// exits lead to on the right, the rooms whose exits lead to it on the left, every exit labelled
// with its name, value and plane. Drawn from the state; a room followed is handed back through
// the `onSelectRoom` given to Listen. `destination(room, value)` is the core's rule of where an
// exit leads. On a narrow screen, where the picture follows the table, "Where the exits lead"
// brings it into view and "Back to room N" hands the focus back to the room's row through
// `onBackToRow`.
import {FieldIndex} from "../geometry.js";
import {ExitInvalid} from "../state.js";
import {ShowNumber} from "../words.js";
import {byId, RoomLink, SvgElement} from "./dom.js";

const kMostIncoming = 6;

export function CreatePicture(exitNames, destination) {
  let onSelectRoom = null;
  function Listen(actions) {
    onSelectRoom = actions.onSelectRoom;
    byId("to-picture").addEventListener("click", () => {
      const box = byId("picture-box");
      box.scrollIntoView({block: "start"});
      box.focus({preventScroll: true});
    });
    byId("to-row").addEventListener("click", () => actions.onBackToRow());
  }
  const Link = (element, room, name) => RoomLink(element, room, (to) => onSelectRoom(to), name);

  // A room in the picture: a link named `name` that selects it, or plain text for a value that
  // is no room, or where no ROM is open.
  function RoomNode(svg, romOpen, x, y, room, label, name) {
    const box = SvgElement("rect", {x: x - 46, y: y - 12, width: 92, height: 24, rx: 5,
                                    class: room < 0 || !romOpen ? "no-room" : "room"});
    const text = SvgElement("text", {x, y: y + 4, "text-anchor": "middle", "font-size": 13}, label);
    if (room < 0 || !romOpen) {
      svg.append(box, text);
      return;
    }
    const link = Link(SvgElement("a", {}), room, name);
    link.append(box, text);
    svg.append(link);
  }

  // What the picture was drawn from last, so that a draw that would change nothing is skipped.
  let drawnKey = "";

  // Draws the selected room from `state` and `model`, the map's model of the exits (see
  // MapModel), whose rule of what leads here the picture follows.
  function Draw(state, model) {
    const room = state.view.selectedRoom;
    const romOpen = state.rom !== null;
    const Show = (number) => ShowNumber(state, number);
    const exitValue = (from, exit, plane) => state.exits[FieldIndex(state.geometry, from, exit, plane)];
    // The room's own exits show on the right, not again among those leading here.
    const incoming = model.incoming[room].filter((link) => link.from !== room);
    const own = romOpen ? exitNames.map((name, exit) => (ExitInvalid(state, room, exit) ? "!" : `${exitValue(room, exit, 0)}-${exitValue(room, exit, 1)}`)) : [];
    const key = JSON.stringify([room, romOpen, state.view.hexadecimal, own, incoming.map(({from, exit}) => [from, exit])]);
    if (key === drawnKey) return;
    drawnKey = key;
    const IncomingName = ({from, exit}) => `Room ${Show(from)} leads here by ${exitNames[exit]}`;
    const shown = incoming.slice(0, kMostIncoming);
    const more = incoming.length - shown.length;
    const kRow = 46;
    const kTop = 48;
    const rows = Math.max(exitNames.length, shown.length);
    const height = kTop + rows * kRow;
    const middle = kTop - 12 + (exitNames.length - 1) * kRow / 2;
    const title = `Where the exits of room ${Show(room)} lead`;
    // A picture with links in it is a group of them; only one without is an image.
    const svg = SvgElement("svg", {viewBox: `0 0 440 ${height}`, width: 440, height,
                                   role: romOpen ? "group" : "img", "aria-label": title});
    const Caption = (x, text) => svg.append(SvgElement("text", {x, y: 14, "text-anchor": "middle",
                                                                "font-size": 12}, text));
    Caption(60, "rooms leading here");
    Caption(360, "its exits lead to");
    // The rooms leading here come first, so that the links read in the picture's order.
    shown.forEach((lead, index) => {
      const y = kTop + index * kRow;
      svg.append(SvgElement("line", {x1: 106, y1: y, x2: 164, y2: middle, class: "line"}));
      svg.append(SvgElement("text", {x: 60, y: y - 16, "text-anchor": "middle", "font-size": 12},
                            exitNames[lead.exit]));
      RoomNode(svg, romOpen, 60, y, lead.from, `Room ${Show(lead.from)}`, IncomingName(lead));
    });
    exitNames.forEach((name, exit) => {
      const y = kTop + exit * kRow;
      svg.append(SvgElement("line", {x1: 256, y1: middle, x2: 314, y2: y, class: "line"}));
      // A field whose text is no number leads nowhere yet, and with no ROM open there are no
      // exits: neither shows a number that could pass for the exit's.
      const blank = ExitInvalid(state, room, exit) ? {label: `${name} invalid`, node: "invalid value", mark: "invalid"}
                  : romOpen ? null : {label: name, node: "no ROM open", mark: ""};
      if (blank) {
        svg.append(SvgElement("text", {x: 360, y: y - 16, "text-anchor": "middle", "font-size": 12,
                                       class: blank.mark}, blank.label));
        RoomNode(svg, romOpen, 360, y, -1, blank.node);
        return;
      }
      const value = exitValue(room, exit, 0);
      const plane = exitValue(room, exit, 1);
      const to = destination(room, value);
      svg.append(SvgElement("text", {x: 360, y: y - 16, "text-anchor": "middle", "font-size": 12},
                            `${name} ${Show(value)}-${plane}`));
      RoomNode(svg, romOpen, 360, y, to, to < 0 ? "no room" : `Room ${Show(to)}`,
               `${name} of room ${Show(room)} leads to room ${Show(Math.max(to, 0))}`);
    });
    if (romOpen && incoming.length === 0) {
      svg.append(SvgElement("text", {x: 60, y: kTop + 4, "text-anchor": "middle", "font-size": 12},
                            "none"));
    }
    svg.append(SvgElement("rect", {x: 164, y: middle - 18, width: 92, height: 36, rx: 6, class: "centre"}));
    svg.append(SvgElement("text", {x: 210, y: middle + 5, "text-anchor": "middle", "font-size": 14,
                                   class: "centre-text"}, `Room ${Show(room)}`));
    const parts = [svg];
    // The rooms beyond those drawn are one control away, as a list of the same links.
    if (more > 0) {
      const all = document.createElement("details");
      const summary = document.createElement("summary");
      summary.textContent = `and ${more} more ${more === 1 ? "room" : "rooms"} leading here`;
      const list = document.createElement("ul");
      for (const lead of incoming.slice(kMostIncoming)) {
        const item = document.createElement("li");
        const link = Link(document.createElement("a"), lead.from);
        link.textContent = IncomingName(lead);
        item.append(link);
        list.append(item);
      }
      all.append(summary, list);
      parts.push(all);
    }
    byId("picture").replaceChildren(...parts);
    byId("to-row").textContent = `Back to room ${Show(room)}`;
  }

  return {Draw, Listen};
}
