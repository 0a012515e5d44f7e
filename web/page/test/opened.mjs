// What the Node tests of the page share: a state with a ROM of 4 rooms open, whose exits are all
// 1 (planes 0), the field of a room's exit, and the messages that the page sends as the user
// types, as the state's only way in.
import {CreateGeometry, FieldPlace} from "../geometry.js";
import * as State from "../state.js";

export const kRooms = 4;
export const kExits = 5;
export const kExitNames = ["Hole/Warp", "Staircase1", "Staircase2", "Staircase3/Door1", "Staircase4/Door2"];

export const Geometry = (roomCount = kRooms) =>
  CreateGeometry({roomCount, exitNames: kExitNames, largestValue: 255, largestPlane: 3});

export const kRom = {name: "game.sfc", size: 1 << 20, rebuilt: false, copierHeader: 0, title: ""};

// A state of `roomCount` rooms with a ROM open whose exits are `exits`, by default all 1.
export function Opened({roomCount = kRooms, exits = null, rom = kRom} = {}) {
  const state = State.CreateState(Geometry(roomCount));
  if (!exits) {
    exits = new Uint8Array(roomCount * kExits * 2);
    for (let field = 0; field < exits.length; field += 2) exits[field] = 1;
  }
  State.Update(state, {type: "open", rom, exits});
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

// A field's text typed, as the page sends it on each key; gives the effects.
export function Type(state, field, text) {
  const {exit, plane} = FieldPlace(state.geometry, field);
  return State.Update(state, {type: "input", field, text, read: ReadField(exit, plane, text, state.view.hexadecimal)});
}

// A field typed in, number by number, and committed, as the page does on input and commit.
export function Commit(state, field, ...typed) {
  for (const number of typed) Type(state, field, String(number));
  State.Update(state, {type: "commit"});
}
