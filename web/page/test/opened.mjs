// What the Node tests of the page share: a state with a ROM of 4 rooms open, whose exits are all
// 1 (planes 0), in the tab `tab`, and the field of a room's exit.
import * as State from "../state.js";

export const kRooms = 4;
export const kExits = 5;

export function Opened(tab = "") {
  const state = State.CreateState(kRooms, kExits, tab);
  const exits = new Uint8Array(kRooms * kExits * 2);
  for (let field = 0; field < exits.length; field += 2) exits[field] = 1;
  State.OpenRom(state, {name: "game.sfc", size: 1 << 20, rebuilt: false, copierHeader: 0, title: ""}, exits);
  return state;
}

export const F = (room, exit, plane = 0) => (room * kExits + exit) * 2 + plane;
