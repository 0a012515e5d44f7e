// What the Node tests of the page share: a state with a ROM of 4 rooms open, whose exits are all
// 1 (planes 0), the field of a room's exit, and the core's reader of a field as the tests know it.
import * as State from "../state.js";

export const kRooms = 4;
export const kExits = 5;

export function Opened() {
  const state = State.CreateState(kRooms, kExits);
  const exits = new Uint8Array(kRooms * kExits * 2);
  for (let field = 0; field < exits.length; field += 2) exits[field] = 1;
  State.OpenRom(state, {name: "game.sfc", size: 1 << 20, rebuilt: false, copierHeader: 0, title: ""}, exits);
  return state;
}

export const F = (room, exit, plane = 0) => (room * kExits + exit) * 2 + plane;

// The core's reader of a field, as the tests know it: a decimal number, or with `hexadecimal` a
// hexadecimal one, 0 to 255 (a plane 0 to 3).
export function ReadField(exit, plane, text, hexadecimal) {
  const ok = hexadecimal ? /^(0x)?[0-9a-f]+$/i.test(text) : /^[0-9]+$/.test(text);
  const number = ok ? parseInt(text.replace(/^0x/i, ""), hexadecimal ? 16 : 10) : NaN;
  if (!ok) return {ok: false, message: `expected a value, found '${text}'`};
  if (number > (plane ? 3 : 255)) return {ok: false, message: `value ${text} is out of range`};
  return {ok: true, number};
}
