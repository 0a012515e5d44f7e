// What the user does with the views, as messages to the page's loop: the fields edited, typed in
// and committed, the rooms selected, the choices, undo and redo, the reverts, "Go to room", the
// patch's source and the downloads.
import {SavedName} from "./files.js";
import {ReadyToBuild, StorageKeeps} from "./state.js";

// `core` (web/page/core.js); `state`, which it only reads; `dispatch(message)` hands a message to
// the loop; `run(effect)` runs a sentence, a dialog or a download; `opening` asks before edits are
// discarded (web/page/opening.js).
export function CreateActions({core, state, dispatch, run, opening}) {
  const Say = (text) => run({type: "say", text});

  // Hands the download `name` to the browser, saying the name that the browser saves it under.
  // With `holdsEdits`, the state counts the edits as kept there, and the storage keeps them all
  // the same: the page cannot know whether the browser saved the file or cancelled it. Where the
  // storage does not keep the edits beyond this window, a file that holds them is saved through
  // the browser's file picker where it has one, which says when the file is written.
  async function Downloaded(name, bytes, mime, holdsEdits = true) {
    const saved = SavedName(name);
    if (holdsEdits && !StorageKeeps(state)) {
      const rom = state.rom;
      const picked = await run({type: "save-through-picker", name: saved, bytes, mime});
      if (state.rom !== rom) return;
      if (picked === "cancelled") {
        Say(`Not saved: the choice of where to save ${saved} was cancelled.`);
        return;
      }
      if (picked === "written") {
        dispatch({type: "downloaded", name: saved, at: new Date(), written: true});
        Say(`Saved ${saved}.`);
        return;
      }
    }
    if (holdsEdits) dispatch({type: "downloaded", name: saved, at: new Date()});
    run({type: "download", name, bytes, mime});
    Say(`Downloading ${saved}.`);
  }

  const Refused = (built) => dispatch({type: "message", text: built.message});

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
    OnFieldEdit(field) {
      dispatch({type: "edit", field});
    },
    OnFieldInput({field, exit, plane}, text) {
      dispatch({type: "input", field, text, read: core.ReadField(exit, plane, text, state.view.hexadecimal)});
    },
    OnFieldCommit() {
      dispatch({type: "commit"});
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
      if (await opening.MayDiscardEdits("Reverting all rooms")) dispatch({type: "revert-all"});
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
