// The map of every room: a grid of cells, one for each room in room order, marked (selected,
// edited, invalid, led to, leading here) by shape as well as colour, with the links of the exits
// drawn as arrows over it, and its choices and download. The grid is built once; a draw changes
// only the cells and the arrows that differ from the last. One Tab stop: the arrow keys, Home,
// End, PageUp and PageDown move a roving focus over the cells, Enter or a click selects, which is
// handed back through `actions`; the view changes no state itself. The downloaded file is made
// from the state, as the map would draw it, not from the map drawn.
import {CellOf, kCell, kColumns, LinksToDraw, MapModel, MapRows, MapSize, MoveOnGrid, OneWay, RoomSentence}
  from "../map.js";
import {ShowNumber} from "../words.js";
import {byId, kSvg, SvgElement} from "./dom.js";

const kMostLabelledIn = 12;     // arrows in to the selected room that carry their exit's name
const kRoomsRedrawnAlone = 24;  // more rooms' arrows changed than this are redrawn in one go

// The map's look, with the colours `c` gives: the page's own variables on the page, fixed ones in
// a downloaded file, which stands alone. Every mark has a shape of its own besides its colour.
function MapStyle(c) {
  return `
.map-cell rect { fill: ${c("surface")}; stroke: ${c("line")}; stroke-width: 1; }
.map-cell text.n { fill: ${c("text")}; font: 10px system-ui, sans-serif; text-anchor: middle; }
.map-cell .m { display: none; }
.map-cell.edited rect { fill: ${c("edited-fill")}; }
.map-cell.edited .m-edited { display: inline; fill: ${c("edited-mark")}; }
.map-cell.invalid rect { stroke: ${c("invalid")}; stroke-width: 2; stroke-dasharray: 3 2; }
.map-cell.invalid .m-invalid { display: inline; fill: ${c("invalid")}; font: 700 10px system-ui, sans-serif; }
.map-cell.to .m-to, .map-cell.from .m-from { display: inline; fill: ${c("accent")}; }
.map-cell.selected rect { fill: ${c("accent")}; stroke: ${c("text")}; stroke-width: 3; }
.map-cell.selected text.n { fill: ${c("on-accent")}; font-weight: 700; }
.map-cell.selected .m-to, .map-cell.selected .m-from, .map-cell.selected .m-edited { fill: ${c("on-accent")}; }
.map-cell:focus { outline: none; }
.map-cell:focus rect.f { display: inline; fill: none; stroke: ${c("accent")}; stroke-width: 3; }
.map-links path { fill: none; stroke: ${c("muted")}; stroke-width: 1.2; stroke-linejoin: round; }
.map-links path.zero { stroke-dasharray: 2 3; }
.map-links path.old { stroke-dasharray: 6 3; opacity: 0.8; }
.map-links path.one-way { stroke-width: 2.4; marker-start: url(#map-tail); }
.map-others.all { opacity: 0.4; }
.map-others.all path { stroke-width: 0.8; }
.map-others.all path.one-way { stroke-width: 1.6; }
.map-selected path { stroke: ${c("accent")}; stroke-width: 1.8; }
.map-selected path.one-way { stroke-width: 3; }
.map-selected path.in { stroke: ${c("text")}; stroke-width: 1; }
.map-selected path.in.one-way { stroke-width: 2.2; }
.map-links text { fill: ${c("text")}; font: 7px system-ui, sans-serif; text-anchor: middle;
                  paint-order: stroke; stroke: ${c("surface")}; stroke-width: 2.5px; }
#map-tail circle { fill: ${c("surface")}; stroke: ${c("muted")}; }
`;
}

// The light scheme's colour `name`, for the downloaded file: as the page's stylesheet defines it
// for the root outside any media rule (the dark scheme's are inside one).
function LightColour(name) {
  for (const sheet of document.styleSheets) {
    for (const rule of sheet.cssRules) {
      if (rule.selectorText === ":root") return rule.style.getPropertyValue(`--${name}`).trim();
    }
  }
  return "";
}

const Round = (number) => Math.round(number * 10) / 10;

const kMarkup = {"&": "&amp;", "<": "&lt;", ">": "&gt;", '"': "&quot;"};
const Escape = (text) => String(text).replace(/[&<>"]/g, (character) => kMarkup[character]);

// The cell of `room`, of class `name` and numbered `number`, with the attributes `extra`. The
// marks: a corner for edited, "!" for invalid, a triangle down for a room the selected room leads
// to, up for one that leads to it; and the focus's ring.
function CellMarkup(room, extra, name = "map-cell", number = "") {
  const {x, y} = CellOf(room);
  return `<g class="${name}"${extra}>` +
         `<rect x="${x + 2}" y="${y + 2}" width="${kCell - 4}" height="${kCell - 4}" rx="3"/>` +
         `<text class="n" x="${x + kCell / 2}" y="${y + kCell / 2 + 3.5}">${number}</text>` +
         `<path class="m m-edited" d="M${x + kCell - 13} ${y + 2} h11 v11 z"/>` +
         `<text class="m m-invalid" x="${x + 5}" y="${y + 12}">!</text>` +
         `<path class="m m-to" d="M${x + kCell - 13} ${y + kCell - 9} h8 l-4 5 z"/>` +
         `<path class="m m-from" d="M${x + 5} ${y + kCell - 4} h8 l-4 -5 z"/>` +
         `<rect class="m f" x="${x}" y="${y}" width="${kCell}" height="${kCell}" rx="4"/></g>`;
}

// The rows of cells, each cell made by `cell(room, column)`.
function GridMarkup(roomCount, cell) {
  let markup = "";
  for (let row = 0; row < MapRows(roomCount); ++row) {
    markup += `<g role="row" aria-rowindex="${row + 1}">`;
    for (let column = 0; column < kColumns; ++column) {
      const room = row * kColumns + column;
      if (room >= roomCount) break;
      markup += cell(room, column);
    }
    markup += "</g>";
  }
  return markup;
}

const kTail = '<marker id="map-tail" viewBox="0 0 10 10" refX="5" refY="5" markerWidth="4" markerHeight="4"><circle cx="5" cy="5" r="3.5" stroke-width="2"/></marker>';

// An arrow's head at its tip (x, y), as two strokes of its own path (far cheaper to draw for many
// arrows than a marker): it points along (dx, dy).
function Head(x, y, dx, dy) {
  const length = Math.hypot(dx, dy) || 1;
  const ux = dx / length;
  const uy = dy / length;
  const back = 4.5;
  const side = 2.6;
  const P = (along, across) => `${Round(x - ux * along - uy * across)} ${Round(y - uy * along + ux * across)}`;
  return ` M${P(back, side)} L${Round(x)} ${Round(y)} L${P(back, -side)}`;
}

// The path of an arrow from the cell of `from` to that of `to`, bent by the exit's number so that
// two exits between the same rooms, and the two ways between them, lie apart; and where its label
// goes. A room that leads to itself gets a loop on its corner.
function ArrowGeometry(from, to, exit) {
  const a = CellOf(from);
  const b = CellOf(to);
  if (from === to) {
    const x = a.x + kCell - 4;
    const y = a.y + 4;
    const r = 5 + exit * 2;
    return {d: `M${x - 6} ${y} C${x - 6} ${y - r * 2} ${x + r * 2} ${y + 6} ${x} ${y + 6}${Head(x, y + 6, -r * 2, 0)}`,
            lx: x + r, ly: y - r};
  }
  const dx = b.cx - a.cx;
  const dy = b.cy - a.cy;
  const length = Math.hypot(dx, dy);
  const ux = dx / length;
  const uy = dy / length;
  const shorten = Math.min(15, length / 3);  // from the edge of the cell, clear of its number
  const x1 = a.cx + ux * shorten;
  const y1 = a.cy + uy * shorten;
  const x2 = b.cx - ux * shorten;
  const y2 = b.cy - uy * shorten;
  const bend = Math.min(length / 4, 6 + exit * 5);
  const qx = (x1 + x2) / 2 - uy * bend;
  const qy = (y1 + y2) / 2 + ux * bend;
  return {d: `M${Round(x1)} ${Round(y1)} Q${Round(qx)} ${Round(qy)} ${Round(x2)} ${Round(y2)}${Head(x2, y2, x2 - qx, y2 - qy)}`,
          lx: Round((x1 + x2) / 4 + qx / 2), ly: Round((y1 + y2) / 4 + qy / 2)};
}

// What the user does with the map goes to the `actions` given to Listen: onSelectRoom(room),
// onChoice(choice, value) and onDownloadMap().
export function CreateMap(roomCount, exitNames, destination) {
  let actions = null;
  const holder = byId("map");
  const {width, height} = MapSize(roomCount);
  const cells = [];
  const shownClass = [];
  const shownName = [];
  const shownNumber = [];
  const shownOthers = new Array(roomCount).fill("");  // the markup of each room's arrows in the layer below
  let shownSelected = "";
  let othersMode = "";
  let focusRoom = 0;          // the cell that holds the map's one Tab stop
  let svg;
  let styleElement;
  let othersLayer;
  let selectedLayer;

  const Colour = (name) => `var(--${name})`;

  function Build() {
    svg = SvgElement("svg", {
      viewBox: `0 0 ${width} ${height}`, width: "100%", role: "grid", id: "map-grid",
      "aria-label": "Map of the rooms", "aria-describedby": "map-legend", "aria-rowcount": MapRows(roomCount),
      "aria-colcount": kColumns,
    });
    styleElement = SvgElement("style");
    styleElement.textContent = MapStyle(Colour);
    const defs = SvgElement("defs");
    defs.innerHTML = kTail;
    svg.append(styleElement, defs);
    const markup = GridMarkup(roomCount, (room, column) =>
      CellMarkup(room, ` role="gridcell" tabindex="-1" aria-colindex="${column + 1}" data-room="${room}"`));
    const grid = SvgElement("g", {class: "map-rooms"});
    grid.innerHTML = markup;
    othersLayer = SvgElement("g", {class: "map-links map-others", "aria-hidden": "true", "pointer-events": "none"});
    for (let room = 0; room < roomCount; ++room) othersLayer.append(SvgElement("g"));
    selectedLayer = SvgElement("g", {class: "map-links map-selected", "aria-hidden": "true", "pointer-events": "none"});
    svg.append(grid, othersLayer, selectedLayer);
    for (const cell of grid.querySelectorAll(".map-cell")) cells.push(cell);
    cells[0].setAttribute("tabindex", "0");
    holder.replaceChildren(svg);
    ListenToGrid();
  }

  function MoveFocus(room, focus) {
    if (room !== focusRoom) {
      cells[focusRoom].setAttribute("tabindex", "-1");
      cells[room].setAttribute("tabindex", "0");
      focusRoom = room;
    }
    if (!focus) return;
    // The focus scrolls the cell into the map's box only when a key moved it out of sight.
    cells[room].focus({preventScroll: true});
    if (focus === "key") cells[room].scrollIntoView({block: "nearest", inline: "nearest"});
  }

  function ListenToGrid() {
    svg.addEventListener("click", (event) => {
      const cell = event.target.closest?.(".map-cell");
      if (!cell) return;
      const room = cells.indexOf(cell);
      MoveFocus(room, true);
      actions.onSelectRoom(room);
    });
    svg.addEventListener("keydown", (event) => {
      if (event.altKey || event.metaKey) return;
      if (event.key === "Enter" || event.key === " ") {
        event.preventDefault();
        actions.onSelectRoom(focusRoom);
        return;
      }
      const to = MoveOnGrid(focusRoom, event.key, event.ctrlKey, roomCount);
      if (to === null) return;
      event.preventDefault();
      MoveFocus(to, "key");
    });
  }

  function Listen(given) {
    actions = given;
    for (const radio of document.querySelectorAll("input[name=map-links]")) {
      radio.addEventListener("change", () => actions.onChoice("mapLinks", radio.value));
    }
    byId("map-zeros").addEventListener("change", (event) => actions.onChoice("mapZeros", event.target.checked));
    byId("map-one-way").addEventListener("change", (event) => actions.onChoice("mapOneWay", event.target.checked));
    byId("download-map").addEventListener("click", () => actions.onDownloadMap());
    // A larger map, on a phone, to be moved in its box; the view's own look, not the state's.
    byId("map-large").addEventListener("change", (event) => holder.classList.toggle("large", event.target.checked));
  }

  // The markup of `links`' arrows; `labelled` links carry their exit's name.
  function ArrowsMarkup(model, links, oneWay, labelled, kind = "") {
    let markup = "";
    for (const link of links) {
      const {d, lx, ly} = ArrowGeometry(link.from, link.to, link.exit);
      const kinds = [kind, link.value === 0 ? "zero" : "", link.old ? "old" : "", link.edited ? "edited" : "",
                     oneWay && !link.old && OneWay(model, link) ? "one-way" : ""].filter(Boolean).join(" ");
      markup += `<path d="${d}" data-from="${link.from}" data-exit="${link.exit}" data-to="${link.to}"` +
                `${kinds ? ` class="${kinds}"` : ""}/>`;
      if (labelled) markup += `<text x="${lx}" y="${ly}">${exitNames[link.exit]}</text>`;
    }
    return markup;
  }

  function ClassOf(state, model, room, to, from) {
    let name = "map-cell";
    if (room === state.view.selectedRoom) name += " selected";
    if (model.edited.has(room)) name += " edited";
    if (model.invalid.has(room)) name += " invalid";
    if (to.has(room)) name += " to";
    if (from.has(room)) name += " from";
    return name;
  }

  // The arrows of each room in the layer below, and of the selected room's layer, as markup.
  function ArrowLayers(state, model) {
    const oneWay = state.view.mapOneWay;
    const links = LinksToDraw(state, model, destination);
    const byRoom = Array.from({length: roomCount}, () => []);
    for (const link of links.others) byRoom[link.from].push(link);
    const others = byRoom.map((list) => (list.length ? ArrowsMarkup(model, list, oneWay, false) : ""));
    const selected = state.view.selectedRoom;
    const outgoing = links.selected.filter((link) => link.from === selected);
    const incoming = links.selected.filter((link) => link.from !== selected);
    const selectedMarkup = ArrowsMarkup(model, incoming, oneWay, incoming.length <= kMostLabelledIn, "in") +
                           ArrowsMarkup(model, outgoing, oneWay, true);
    return {others, selected: selectedMarkup};
  }

  // Draws the map of `state` by `model` (see MapModel); gives false when nothing it shows changed
  // since the last draw.
  let drawnModel = null;
  let drawnView = "";
  function Draw(state, model = MapModel(state, destination)) {
    if (!svg) Build();
    const {selectedRoom, hexadecimal, mapLinks, mapOneWay} = state.view;
    const view = JSON.stringify([selectedRoom, hexadecimal, mapLinks, mapOneWay, state.rom !== null]);
    if (model === drawnModel && view === drawnView) return false;
    drawnModel = model;
    drawnView = view;
    const selected = state.view.selectedRoom;
    const Show = (number) => ShowNumber(state, number);
    const to = new Set(model.leadsTo[selected]);
    const from = new Set(model.leadHere[selected]);
    for (let room = 0; room < roomCount; ++room) {
      const cell = cells[room];
      const number = Show(room);
      if (shownNumber[room] !== number) {
        shownNumber[room] = number;
        cell.children[1].textContent = number;
      }
      const name = ClassOf(state, model, room, to, from);
      if (shownClass[room] !== name) {
        shownClass[room] = name;
        cell.setAttribute("class", name);
        if (room === selected) cell.setAttribute("aria-selected", "true");
        else cell.removeAttribute("aria-selected");
      }
      const sentence = RoomSentence(state, model, room, Show);
      if (shownName[room] !== sentence) {
        shownName[room] = sentence;
        cell.setAttribute("aria-label", sentence);
      }
    }
    if (!holder.contains(document.activeElement)) MoveFocus(selected, false);

    const mode = state.view.mapLinks;
    if (othersMode !== mode) {
      othersMode = mode;
      othersLayer.setAttribute("class", `map-links map-others ${mode}`);
    }
    // The layer below, room by room, so that an edit redraws the arrows of the rooms it changed.
    const layers = ArrowLayers(state, model);
    const changed = [];
    for (let room = 0; room < roomCount; ++room) {
      if (shownOthers[room] !== layers.others[room]) {
        shownOthers[room] = layers.others[room];
        changed.push(room);
      }
    }
    // Many rooms changed (a mode chosen, a file loaded) are parsed at once, a few room by room.
    if (changed.length > kRoomsRedrawnAlone) {
      othersLayer.innerHTML = shownOthers.map((markup) => `<g>${markup}</g>`).join("");
    } else {
      for (const room of changed) othersLayer.children[room].innerHTML = shownOthers[room];
    }
    if (layers.selected !== shownSelected) {
      shownSelected = layers.selected;
      selectedLayer.innerHTML = layers.selected;
    }
    ShowChoices(state);
    return true;
  }

  function ShowChoices(state) {
    for (const radio of document.querySelectorAll("input[name=map-links]")) {
      radio.checked = radio.value === state.view.mapLinks;
    }
    byId("map-zeros").checked = state.view.mapZeros;
    byId("map-one-way").checked = state.view.mapOneWay;
    byId("download-map").disabled = state.rom === null;
  }

  // The map of `state`, as a file that stands alone: its look with fixed colours, no focus.
  function MapFile(state) {
    const model = MapModel(state, destination);
    const selected = state.view.selectedRoom;
    const to = new Set(model.leadsTo[selected]);
    const from = new Set(model.leadHere[selected]);
    const Show = (number) => ShowNumber(state, number);
    const grid = GridMarkup(roomCount, (room) =>
      CellMarkup(room, ` aria-label="${Escape(RoomSentence(state, model, room, Show))}"`,
                 ClassOf(state, model, room, to, from), Show(room)));
    const layers = ArrowLayers(state, model);
    const style = `svg { background: ${LightColour("surface")}; }` + MapStyle(LightColour);
    return '<?xml version="1.0" encoding="UTF-8"?>\n' +
           `<svg xmlns="${kSvg}" viewBox="0 0 ${width} ${height}" width="${width * 2}" height="${height * 2}" ` +
           'role="img" aria-label="Map of the rooms">' +
           `<title>Map of the rooms of ${Escape(state.rom?.name ?? "no ROM")}</title>` +
           `<style>${style}</style><defs>${kTail}</defs><g class="map-rooms">${grid}</g>` +
           `<g class="map-links map-others ${state.view.mapLinks}">${layers.others.map((markup) => `<g>${markup}</g>`).join("")}</g>` +
           `<g class="map-links map-selected">${layers.selected}</g></svg>\n`;
  }

  return {Draw, MapFile, Listen};
}
