// What the user does with the views, as messages to the state: the fields typed in, the rooms
// selected, the choices, undo and redo, the reverts, "Go to room", the patch's source and the
// downloads; and what each says.
import {PasteChanges} from "./clipboard.js";
import {Download, SavedName, SaveThroughPicker} from "./files.js";
import {EditedRooms, FieldPlace, ReadyToBuild, RoomEdited, StorageKeeps} from "./state.js";
import {RoomsWord, ShowNumber} from "./views/dom.js";

// `app`: {core, state, Dispatch(message), table, controls, announcer, saved, hexadecimalStore,
// opening}.
export function CreateActions(app) {
  const {core, state, announcer} = app;

  // After a change of many exits that the page made (a loaded file, undo, a revert, restored
  // edits): they are saved, the count is said once it settles unless the action's own sentence
  // says it (`roomsSaid`), and a button that the change disabled hands the focus on.
  function AfterExitsChange(roomsSaid = null) {
    app.saved.Save();
    if (roomsSaid === null) announcer.SayCountLater(EditedRooms(state).length);
    else announcer.SetCount(roomsSaid);
    if (!app.controls.HandFocusOn()) app.table.FocusCurrent();
  }

  // Selects `room`; with `focus`, as a link does, it scrolls there and puts the focus on its first
  // field, showing every room first when the filter hides this one. `column` is where the focus
  // is in the table, when it is.
  function SelectRoom(room, focus = false, column = undefined) {
    app.Dispatch({type: "select", room, column});
    if (focus && state.view.onlyChanged && !RoomEdited(state, room)) {
      app.Dispatch({type: "choice", choice: "onlyChanged", value: false});
      app.Dispatch({type: "status", text: `Showing every room: room ${ShowNumber(state, room)} has no edits.`});
    }
    if (focus) app.table.FocusRoom(room);
  }

  function SetChoice(choice, value) {
    if (choice === "hexadecimal") {
      app.hexadecimalStore(value);
      app.Dispatch({type: "hexadecimal", value, readField: core.ReadField});
      return;
    }
    app.Dispatch({type: "choice", choice, value});
    if (choice !== "onlyChanged") return;
    const edited = EditedRooms(state).length;
    announcer.Say(value ? `Showing only the rooms that changed: ${edited === 0 ? "none" : RoomsWord(edited)}.`
                        : `Showing every room, ${state.roomCount} rooms.`);
  }

  function StepHistory(by) {
    if (!app.Dispatch({type: "step", by})) return;
    const changes = state.history[by < 0 ? state.historyAt : state.historyAt - 1];
    AfterExitsChange();
    announcer.SayStep(state, by, changes.map((change) => ({...change, place: FieldPlace(state, change.field)})));
  }

  function SetPatchFrom(source) {
    app.Dispatch({type: "patch-from", source});
    const {kind, name} = state.patchFrom;
    announcer.Say(`The patch is made from ${kind === "opened" ? "the file as opened" : name}.`);
  }

  // Hands the download `name` to the browser, saying the name that the browser saves it under.
  // With `holdsEdits`, the state counts the edits as kept there, and the storage keeps them all
  // the same: the page cannot know whether the browser saved the file or cancelled it. Where the
  // storage does not keep the edits beyond this window, a file that holds them is saved through
  // the browser's file picker where it has one, which says when the file is written.
  async function Downloaded(name, bytes, type, holdsEdits = true) {
    const saved = SavedName(name);
    if (holdsEdits && !StorageKeeps(state)) {
      const rom = state.rom;
      const picked = await SaveThroughPicker(saved, bytes, type);
      if (state.rom !== rom) return;
      if (picked === "cancelled") {
        announcer.Say(`Not saved: the choice of where to save ${saved} was cancelled.`);
        return;
      }
      if (picked === "written") {
        app.Dispatch({type: "downloaded", name: saved, at: new Date(), written: true});
        app.saved.Save();
        announcer.Say(`Saved ${saved}.`);
        return;
      }
    }
    if (holdsEdits) app.Dispatch({type: "downloaded", name: saved, at: new Date()});
    Download(name, bytes, type);
    if (holdsEdits) app.saved.Save();
    announcer.Say(`Downloading ${saved}.`);
  }

  const Refused = (built) => app.Dispatch({type: "message", text: built.message});

  return {
    AfterExitsChange,
    SelectRoom,
    SetChoice,
    StepHistory,
    SetPatchFrom,
    OnFieldInput({field, exit, plane}, text) {
      const hexadecimal = state.view.hexadecimal;
      const read = core.ReadField(exit, plane, text, hexadecimal);
      // A text that a digit more makes a number ("0x", nothing yet) is being typed, not wrong: the
      // smallest digit is the one that makes a number of it if any does.
      if (!read.ok) read.quiet = core.ReadField(exit, plane, `${text}0`, hexadecimal).ok;
      app.Dispatch({type: "input", field, text, read});
      app.saved.Save();
      announcer.SayCountLater(EditedRooms(state).length);
    },
    OnFieldCommit() {
      app.Dispatch({type: "commit"});
    },
    OnLeaveTable() {
      app.Dispatch({type: "leave-table"});
    },
    // What the clipboard holds, pasted on the selected cell: one step of Undo, or nothing and why.
    OnPaste(text) {
      const paste = PasteChanges(state, text, core.ReadField);
      if (!paste.ok) {
        app.Dispatch({type: "message", text: paste.message});
        return;
      }
      app.Dispatch({type: "paste", changes: paste.changes});
      AfterExitsChange();
      announcer.SayPasted(state, paste.changes.map(({field, number}) => ({place: FieldPlace(state, field), number})));
    },
    OnPatchFrom(kind) {
      SetPatchFrom(kind === "headerless"
        ? {kind, name: `${state.rom.name} without its copier header`, crc32: core.HeaderlessCrc32()}
        : {kind: "opened"});
    },
    OnGoTo(room, problem) {
      if (problem) {
        announcer.Say(`Not gone to a room: ${problem}.`);
        return;
      }
      SelectRoom(room, true);
      announcer.Say(`Room ${ShowNumber(state, room)}.`);
    },
    OnRevertRoom() {
      const room = state.view.selectedRoom;
      app.Dispatch({type: "revert-room", room});
      AfterExitsChange();
      announcer.Say(`Reverted room ${ShowNumber(state, room)} to the ROM's exits.`);
    },
    async OnRevertAll() {
      if (!(await app.opening.MayDiscardEdits("Reverting all rooms"))) return;
      app.Dispatch({type: "revert-all"});
      AfterExitsChange(0);
      announcer.Say("Reverted all rooms to the ROM's exits.");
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
    // The map as a file: it holds no edits.
    OnDownloadMap(text) {
      const name = `${state.rom.name.replace(/\.[^.]*$/, "") || state.rom.name}-map.svg`;
      Downloaded(name, new TextEncoder().encode(text), "image/svg+xml", false);
    },
  };
}
