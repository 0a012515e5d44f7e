// Tests of the table's clipboard in Node: what a copy of the selected cell gives, and what a paste
// on it sets, through the state's messages.
import {test} from "node:test";
import assert from "node:assert/strict";
import * as State from "../state.js";
import {CopyText, PasteChanges} from "../clipboard.js";

import {F, Opened} from "./opened.mjs";

// The core's reader of one field, as far as these tests need it.
function ReadField(exit, plane, text, hexadecimal) {
  const trimmed = text.trim();
  const ok = hexadecimal && !plane ? /^(0x)?[0-9a-f]+$/i.test(trimmed) : /^[0-9]+$/.test(trimmed);
  if (!ok) return {ok: false, message: `expected a number, found '${text}'`};
  const number = parseInt(trimmed.replace(/^0x/i, ""), hexadecimal && !plane ? 16 : 10);
  return number > (plane ? 3 : 255) ? {ok: false, message: `${trimmed} is out of range`} : {ok: true, number};
}

// The state with room 2's Staircase1 value (field F(2, 1)) selected.
function Selected(hexadecimal = false) {
  const state = Opened();
  State.Update(state, {type: "hexadecimal", value: hexadecimal, readField: ReadField});
  State.Update(state, {type: "select", room: 2, column: 2});
  return state;
}

test("a paste on the selected cell reads one number in the view's base, or sets nothing and says why", () => {
  const cases = [
    {name: "a number", text: "200", changes: [{field: F(2, 1), number: 200}]},
    {name: "a spreadsheet's cell, with its line end", text: "17\r\n", changes: [{field: F(2, 1), number: 17}]},
    {name: "hexadecimal in the hexadecimal view", text: "1f", hexadecimal: true, changes: [{field: F(2, 1), number: 31}]},
    {name: "out of range", text: "300", message: "Not pasted: Room 2: 300 is out of range"},
    {name: "the room said in the view's base", text: "x", hexadecimal: true, message: "Not pasted: Room 0x2: expected a number, found 'x'"},
    {name: "more than one cell", text: "1\t2\n", message: /^Not pasted: the clipboard holds more than one cell/},
    {name: "more than one row", text: "1\n2", message: /^Not pasted: the clipboard holds more than one cell/},
  ];
  for (const {name, text, hexadecimal = false, changes, message} of cases) {
    const paste = PasteChanges(Selected(hexadecimal), text, ReadField);
    if (changes) assert.deepEqual(paste, {ok: true, changes}, name);
    else assert.match(paste.message, message instanceof RegExp ? message : new RegExp(`^${message}$`), name);
  }
});

test("a paste is one step of Undo, which gives the cell back its text, and a copy gives what the cell shows", () => {
  const state = Selected();
  const own = state.exits[F(2, 1)];
  // A text typed in another field and not yet committed is a step of its own first.
  State.Update(state, {type: "input", field: F(3, 0), text: "9", read: ReadField(0, 0, "9", false)});
  State.Update(state, {type: "input", field: F(2, 1), text: "999", read: ReadField(1, 0, "999", false)});
  assert.equal(CopyText(state), "999");
  State.Update(state, {type: "paste", changes: [{field: F(2, 1), number: 42}]});
  assert.equal(CopyText(state), "42");
  assert.equal(State.ReadyToBuild(state), true, "the text pasted over is still invalid");
  assert.equal(state.history.length, 2);
  State.Update(state, {type: "step", by: -1});
  assert.equal(state.exits[F(2, 1)], own);
  assert.equal(CopyText(state), String(own));
  assert.equal(state.exits[F(3, 0)], 9, "the Undo of the paste took back the typing before it");
});
