// What the user does with the views, as messages to the page's loop: the fields edited, typed in
// and committed, the rooms and blocks selected, copy and paste, the choices, undo and redo, the
// reverts, "Go to room", the patch's source and the downloads.
import {SavedName} from "./files.js";
import {FieldPlace} from "./geometry.js";
import {EditorStepText, ReadyToBuild, SelectedRowInvalid, SelectionText} from "./state.js";
import {ShowNumber} from "./words.js";

// `core` (web/page/core.js); `state`, which it only reads; `dispatch(message)` hands a message to
// the loop; `run(effect)` runs a sentence, a dialog or a download; `opening` asks before edits are
// discarded (web/page/opening.js).
export function CreateActions({core, state, dispatch, run, opening}) {
  const Say = (text) => run({type: "say", text});

  // Hands the download `name` to the browser, saying the name that the browser saves it under.
  // With `holdsEdits`, the state counts the edits as kept there, and the storage keeps them all
  // the same: the page cannot know whether the browser saved the file or cancelled it.
  function Downloaded(name, bytes, mime, holdsEdits = true) {
    const saved = SavedName(name);
    if (holdsEdits) dispatch({type: "downloaded", name: saved, at: new Date()});
    run({type: "download", name, bytes, mime});
    Say(`Downloading ${saved}.`);
  }

  const Refused = (built) => dispatch({type: "message", text: built.message});

  // The text of a field as typed, read by the core in the view's base. A text that a digit more
  // makes a number ("0x", nothing yet) is being typed, not wrong (`quiet`): the smallest digit is
  // the one that makes a number of it if any does.
  function ReadTyped({exit, plane}, text) {
    const hexadecimal = state.view.hexadecimal;
    const read = core.ReadField(exit, plane, text, hexadecimal);
    if (!read.ok) read.quiet = core.ReadField(exit, plane, `${text}0`, hexadecimal).ok;
    return read;
  }

  return {
    // Selects `room`; with `focus`, as a link does, the focus goes to its first field; with
    // `scroll`, the table scrolls to it. `column` is where the focus is in the table, when it is.
    SelectRoom(room, {focus = false, column = undefined, scroll = false} = {}) {
      dispatch({type: "select", room, column, focus, scroll});
    },
    SetChoice(choice, value) {
      if (choice === "hexadecimal") dispatch({type: "hexadecimal", value, readField: core.ReadField, chosen: true});
      else dispatch({type: "choice", choice, value});
    },
    StepHistory(by) {
      dispatch({type: "step", by});
    },
    // The editor opened in `field`: to edit its text in place (`inText`), or to replace it.
    OnFieldEdit(field, inText) {
      dispatch({type: "edit", field, inText});
    },
    OnEditInText() {
      dispatch({type: "edit-in-text"});
    },
    OnFieldInput(place, text) {
      dispatch({type: "input", field: place.field, text, read: ReadTyped(place, text)});
    },
    // The editor's own typing undone (`by` -1) or done again (1), where it has such a step.
    OnEditorStep(by) {
      const text = EditorStepText(state, by);
      if (text === null) return;
      dispatch({type: "editor-step", by, read: ReadTyped(FieldPlace(state.geometry, state.editor.field), text)});
    },
    OnFieldCommit() {
      dispatch({type: "commit"});
    },
    // The selection extended to the field of `room` and `column` by Shift with a move (of the rows,
    // where rows are selected), or with `fields` by Shift+click on a field.
    OnExtend(room, column, fields = false) {
      dispatch({type: "extend", room, column, rows: fields ? false : undefined});
    },
    // The row of `room` selected, or with `extend` the rows from the selection to it.
    OnSelectRows(room, extend) {
      dispatch(extend ? {type: "extend", room, rows: true} : {type: "select-rows", room});
    },
    // The selection back to the selected field alone; nothing to do, and no draw, without one.
    OnUnselect() {
      if (state.view.anchor !== null) dispatch({type: "unselect"});
    },
    // The text of the selection, as a copy gives it; null when nothing is copied: rows copy as the
    // numbers that their fields hold, which a field of invalid text does not show.
    OnCopy() {
      if (state.rom === null) return null;
      const invalid = SelectedRowInvalid(state);
      if (invalid >= 0) {
        Say(`Not copied: room ${ShowNumber(state, invalid)} has a field that is not a number in range.`);
        return null;
      }
      return SelectionText(state, () => core.FormatText(state.exits).text ?? "");
    },
    OnLeaveTable() {
      dispatch({type: "leave-table"});
    },
    // A text pasted into the table, one message and one step (see state.js Paste).
    OnPaste(text) {
      dispatch({type: "paste", text, readLine: core.ReadRoomLine, readField: core.ReadField});
    },
    OnFilled() {
      dispatch({type: "filled"});
    },
    OnPatchFrom(kind) {
      dispatch({type: "patch-from", source: kind === "headerless"
        ? {kind, name: `${state.rom.name} without its copier header`, crc32: core.HeaderlessCrc32()}
        : {kind: "opened"}});
    },
    OnGoTo(room, problem) {
      dispatch({type: "go-to", room, problem});
    },
    OnRevertRoom() {
      dispatch({type: "revert-room", room: state.view.selectedRoom});
    },
    async OnRevertAll() {
      const words = {does: "sets every room back to the ROM's exits", everyTab: true};
      if (await opening.MayDiscardEdits("Reverting all rooms", words)) dispatch({type: "revert-all"});
    },
    // The buttons of the downloads are drawn when the page is idle after a key: one clicked in
    // between, while a field is invalid, makes nothing.
    OnDownloadText() {
      if (!ReadyToBuild(state)) return;
      const text = core.FormatText(state.exits);
      if (!text.ok) return Refused(text);
      Downloaded("RoomHeaders.txt", new TextEncoder().encode(text.text), "text/plain");
    },
    // Downloads the new ROM or its patch, either of which holds the edits.
    OnDownloadRom(patch) {
      if (!ReadyToBuild(state)) return;
      const from = state.patchFrom;
      const built = patch && from.kind !== "opened"
        ? core.BuildPatchFrom(state.exits, from.kind === "other" ? from.bytes : null)
        : core.BuildRom(state.exits, patch);
      if (!built.ok) return Refused(built);
      Downloaded(core.NewFileName(state.rom.name, patch), built.bytes, "application/octet-stream");
    },
    // The map as a file (`text`): it holds no edits.
    OnDownloadMap(text) {
      const name = `${state.rom.name.replace(/\.[^.]*$/, "") || state.rom.name}-map.svg`;
      Downloaded(name, new TextEncoder().encode(text), "image/svg+xml", false);
    },
  };
}
