// The table's clipboard as plain text, as spreadsheets exchange it (cells separated by tabs, rows
// by line ends): what a copy of the selected cell gives, and what a paste on it sets. Pure: no
// DOM, so that it runs in Node as in the page.
import {FieldPlace} from "./geometry.js";
import {FieldText, SelectedField} from "./state.js";
import {ShowNumber} from "./words.js";

// The rows of cells of `text`: the line end after the last row, which a spreadsheet's copy ends
// with, makes no row of its own.
export function ClipboardCells(text) {
  return text.replace(/\r?\n$/, "").split(/\r?\n/).map((line) => line.split("\t"));
}

// What a copy gives: the text that the selected cell shows.
export function CopyText(state) {
  return FieldText(state, SelectedField(state));
}

// What a paste of `text` on the selected cell sets, the text read by the core's
// `readField(exit, plane, text, hexadecimal)` in the view's base: {ok, changes: [{field,
// number}]}, or {ok: false, message} when it sets nothing, in the words of the page's message.
export function PasteChanges(state, text, readField) {
  const field = SelectedField(state);
  const {room, exit, plane} = FieldPlace(state.geometry, field);
  const cells = ClipboardCells(text);
  if (cells.length !== 1 || cells[0].length !== 1) {
    return {ok: false, message: "Not pasted: the clipboard holds more than one cell; copy one number to paste it on a cell"};
  }
  const read = readField(exit, plane, cells[0][0], state.view.hexadecimal);
  if (!read.ok) return {ok: false, message: `Not pasted: Room ${ShowNumber(state, room)}: ${read.message}`};
  return {ok: true, changes: [{field, number: read.number}]};
}
