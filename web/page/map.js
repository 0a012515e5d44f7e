// The map of every room, as numbers: where each room's cell lies on the grid, the keys that move
// over it, the links that the exits make (as edited and as the ROM has them), which of them go one
// way only, and what a screen reader hears of each room. Pure: no DOM, so that it runs in Node as
// in the page. `destination(room, value)` is the core's rule of where an exit leads (-1: no room).
import {FieldIndex, RoomOfField} from "./geometry.js";
import {EditedRooms, ExitInvalid} from "./state.js";

export const kColumns = 16;
export const kCell = 36;          // a cell's side, in the map's units
export const kBlockGap = 14;      // the gap between the rooms of the first 256 and the rest
export const kMargin = 4;
export const kPageRows = 4;       // the rows that PageUp and PageDown move by
export const kBlockRooms = 256;   // the rooms of one high byte

export function MapRows(roomCount) {
  return Math.ceil(roomCount / kColumns);
}

// The cell of `room`: its row and column, and its box's top left corner and centre.
export function CellOf(room) {
  const row = Math.floor(room / kColumns);
  const column = room % kColumns;
  const x = kMargin + column * kCell;
  const y = kMargin + row * kCell + (room >= kBlockRooms ? kBlockGap : 0);
  return {row, column, x, y, cx: x + kCell / 2, cy: y + kCell / 2};
}

export function MapSize(roomCount) {
  const last = CellOf(MapRows(roomCount) * kColumns - 1);
  return {width: last.x + kCell + kMargin, height: last.y + kCell + kMargin};
}

// The room that `key` (with Ctrl or not) moves the focus to from `room`, as a grid's keys do:
// the arrows by a cell, Home and End to the row's ends (with Ctrl to the first and last room),
// PageUp and PageDown by kPageRows rows; null for any other key. It stops at the edges.
export function MoveOnGrid(room, key, ctrl, roomCount) {
  const rowStart = room - (room % kColumns);
  const last = roomCount - 1;
  const Clamp = (to) => Math.min(Math.max(to, 0), last);
  switch (key) {
    case "ArrowLeft": return room % kColumns === 0 ? room : room - 1;
    case "ArrowRight": return room % kColumns === kColumns - 1 || room === last ? room : room + 1;
    case "ArrowUp": return room - kColumns >= 0 ? room - kColumns : room;
    case "ArrowDown": return room + kColumns <= last ? room + kColumns : room;
    case "Home": return ctrl ? 0 : rowStart;
    case "End": return ctrl ? last : Math.min(rowStart + kColumns - 1, last);
    case "PageUp": return room - kPageRows * kColumns >= 0 ? room - kPageRows * kColumns : room % kColumns;
    case "PageDown": {
      const to = room + kPageRows * kColumns;
      if (to <= last) return to;
      const lastRowStart = last - (last % kColumns);
      return Clamp(lastRowStart + (room % kColumns));
    }
    default: return null;
  }
}

// Every exit of `exits` (the state's layout) as a link {from, exit, to, value, plane}, room by
// room; an exit that leads to no room has to -1. With `state`, an exit whose field is invalid is
// left out, since it leads nowhere yet.
export function ExitLinks(state, exits, destination, invalidLeftOut = true) {
  const links = [];
  const g = state.geometry;
  for (let from = 0; from < g.roomCount; ++from) {
    for (let exit = 0; exit < g.exitCount; ++exit) {
      if (invalidLeftOut && ExitInvalid(state, from, exit)) continue;
      const value = exits[FieldIndex(g, from, exit, 0)];
      links.push({from, exit, to: destination(from, value), value, plane: exits[FieldIndex(g, from, exit, 1)]});
    }
  }
  return links;
}

// Whether `link` counts as leading anywhere: it leads to a room, and its value is not 0 unless the
// exits of value 0 are chosen (an exit that a room does not have usually holds 0).
export function Leads(state, link) {
  return link.to >= 0 && (state.view.mapZeros || link.value !== 0);
}

// What the page shows of the exits as they are now, the one rule of "leads to" and "leads here"
// that the map's arrows, its marks and names and the picture all follow (see Leads): the links;
// for each room the rooms that it leads to and that lead to it (each once, in the order of the
// exits and of the rooms) and the links that lead to it (`incoming`); the edited rooms and the
// rooms with an invalid field.
export function MapModel(state, destination) {
  const links = state.rom ? ExitLinks(state, state.exits, destination) : [];
  const {roomCount} = state.geometry;
  const leadsTo = Array.from({length: roomCount}, () => []);
  const leadHere = Array.from({length: roomCount}, () => []);
  const incoming = Array.from({length: roomCount}, () => []);
  for (const link of links) {
    if (!Leads(state, link)) continue;
    incoming[link.to].push(link);
    if (!leadsTo[link.from].includes(link.to)) leadsTo[link.from].push(link.to);
    if (!leadHere[link.to].includes(link.from)) leadHere[link.to].push(link.from);
  }
  const edited = new Set(EditedRooms(state));
  const invalid = new Set([...state.invalid.keys()].map((field) => RoomOfField(state.geometry, field)));
  return {links, leadsTo, leadHere, incoming, edited, invalid};
}

// Whether `link` goes one way only: no exit of the room it leads to leads back.
export function OneWay(model, link) {
  return link.to >= 0 && !model.leadsTo[link.to].includes(link.from);
}

// The links that the map draws of `mode` (the view's choice unless given): "selected", the
// selected room's exits and the exits that lead to it; "edited", each exit that differs from the
// ROM's, as it is now and (`old`) as the ROM has it where its destination differs; "all", every
// exit. Only links that count as leading anywhere are drawn (see Leads).
export function LinksToDraw(state, model, destination, mode = state.view.mapLinks) {
  const room = state.view.selectedRoom;
  const Drawn = (link) => Leads(state, link);
  const selected = model.links.filter((link) => Drawn(link) && (link.from === room || link.to === room));
  let others = [];
  if (mode === "all") {
    others = model.links.filter((link) => Drawn(link) && link.from !== room && link.to !== room);
  } else if (mode === "edited" && state.rom) {
    const before = ExitLinks(state, state.romExits, destination, false);
    const {exitCount} = state.geometry;
    const now = new Map(model.links.map((link) => [link.from * exitCount + link.exit, link]));
    for (const old of before) {
      const link = now.get(old.from * exitCount + old.exit);
      if (!link || (link.value === old.value && link.plane === old.plane)) continue;
      if (Drawn(link)) others.push({...link, edited: true});
      if (link.to !== old.to && Drawn(old)) others.push({...old, old: true});
    }
  }
  return {selected, others};
}

// "147, 200 and 2"
function ListOf(numbers) {
  if (numbers.length < 2) return numbers.join("");
  return `${numbers.slice(0, -1).join(", ")} and ${numbers.at(-1)}`;
}

const Rooms = (rooms, show) => `${rooms.length === 1 ? "room" : "rooms"} ${ListOf(rooms.map(show))}`;

// What a screen reader hears of `room`: "Room 146: edited; leads to rooms 147, 200 and 2; rooms 3
// and 118 lead here", numbers shown by `show`.
export function RoomSentence(state, model, room, show) {
  const parts = [];
  if (room === state.view.selectedRoom) parts.push("selected");
  if (!state.rom) return `Room ${show(room)}${parts.length ? `: ${parts.join("; ")}` : ""}`;
  if (model.edited.has(room)) parts.push("edited");
  if (model.invalid.has(room)) parts.push("has an invalid field");
  const to = model.leadsTo[room];
  parts.push(to.length ? `leads to ${Rooms(to, show)}` : "leads nowhere");
  const here = model.leadHere[room];
  parts.push(here.length === 0 ? "no room leads here"
             : `${Rooms(here, show)} ${here.length === 1 ? "leads" : "lead"} here`);
  return `Room ${show(room)}: ${parts.join("; ")}`;
}

// A MapModel for each state, made again only once what it is made of changed (the ROM, its exits,
// the invalid fields, the choice of the exits of value 0): the map and the picture share it.
export function CreateModels(destination) {
  let model = null;
  let made = null;
  return (state) => {
    const invalid = [...state.invalid.keys()].join();
    const same = made && made.rom === state.rom && made.zeros === state.view.mapZeros && made.invalid === invalid &&
                 (state.exits === null ? made.exits === null : made.exits !== null && made.exits.every((value, at) => value === state.exits[at]));
    if (same) return model;
    model = MapModel(state, destination);
    made = {rom: state.rom, zeros: state.view.mapZeros, invalid, exits: state.exits?.slice() ?? null};
    return model;
  };
}
