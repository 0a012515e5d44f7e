// The page's controls: the downloads, undo and redo, the reverts, the count and list of edited
// rooms, the filter, the base of the numbers and "Go to room". Drawn from the state; what the
// user does with them is handed back through the `actions` given to Listen.
import {CanRedo, CanUndo, EditedRooms, ReadyToBuild, RevertableRooms} from "../state.js";
import {RoomsWord, ShowNumber} from "../words.js";
import {byId, RoomLink} from "./dom.js";

export function CreateControls(roomCount) {
  let actions = null;
  // The edited rooms as the list last showed them, so that a key press that changes none of them
  // builds no list.
  let listed = "";
  // Whether the chooser of another ROM for the patch is open, before it gave a file; and whether
  // the arrow keys moved the list of sources onto "another ROM…", which opens the chooser only
  // once Enter or Space chooses it.
  let choosing = false;
  let arrowedToOther = false;

  function Draw(state) {
    const ready = ReadyToBuild(state);
    byId("download-text").disabled = !ready;
    byId("download-rom").disabled = !ready;
    byId("download-patch").disabled = !ready;
    const source = byId("patch-source");
    source.disabled = !state.rom;
    const headerless = source.querySelector("[value=headerless]");
    headerless.hidden = headerless.disabled = !state.rom?.copierHeader;
    if (!choosing && !arrowedToOther) source.value = state.patchFrom.kind;
    byId("patch-source-chooser").hidden = !choosing && !arrowedToOther && state.patchFrom.kind !== "other";
    byId("undo").disabled = !CanUndo(state);
    byId("redo").disabled = !CanRedo(state);
    const edited = EditedRooms(state);
    const selected = state.view.selectedRoom;
    const revertRoom = byId("revert-room");
    revertRoom.textContent = `Revert room ${ShowNumber(state, selected)}`;
    const revertable = RevertableRooms(state);
    revertRoom.disabled = !state.rom || !revertable.includes(selected);
    byId("revert-all").disabled = revertable.length === 0;
    byId("edited-count").textContent = edited.length ? `${RoomsWord(edited.length)} edited` : "No room edited";
    const list = `${state.view.hexadecimal} ${edited.join(" ")}`;
    if (list !== listed) {
      listed = list;
      byId("edited-list").replaceChildren(...edited.map((room) => {
        const link = RoomLink(document.createElement("a"), room, (to) => actions.onSelectRoom(to));
        link.textContent = `Room ${ShowNumber(state, room)}`;
        const item = document.createElement("li");
        item.append(link);
        return item;
      }));
    }
    byId("no-edits").hidden = !(state.view.onlyChanged && edited.length === 0);
    byId("text-file").disabled = !state.rom || state.reading !== 0;
    // The choices as the state holds them, also where the boxes did not make them.
    byId("only-changed").checked = state.view.onlyChanged;
    byId("hexadecimal").checked = state.view.hexadecimal;
  }

  // A button that a change disabled (the last Undo, a revert) hands the focus on to one of its
  // neighbours that can still act; false when none can, for the caller to put it elsewhere.
  function HandFocusOn() {
    const focused = document.activeElement;
    if (!focused || !focused.disabled || !focused.closest(".edits") || byId("choice").open) return true;
    const next = [...document.querySelectorAll(".edits button")].find((button) => !button.disabled);
    next?.focus({preventScroll: true});
    return next !== undefined;
  }

  // "Go to room": a decimal number, or a hexadecimal one with 0x, is handed on; anything else is
  // said in the field's own message.
  function GoToRoom(state) {
    const field = byId("go-to-room");
    const text = field.value.trim();
    const room = /^0x[0-9a-f]+$/i.test(text) ? parseInt(text, 16) : /^[0-9]+$/.test(text) ? Number(text) : NaN;
    let problem = "";
    if (!state.rom) {
      problem = "Open a ROM first: then go to one of its rooms";
    } else if (Number.isNaN(room)) {
      problem = "Type a room number, such as 261 or 0x105";
    } else if (room >= roomCount) {
      problem = `There is no room ${text}: the rooms are ${ShowNumber(state, 0)} to ${ShowNumber(state, roomCount - 1)}`;
    }
    byId("go-to-message").textContent = problem;
    field.setCustomValidity(problem);
    if (problem) field.setAttribute("aria-invalid", "true");
    else field.removeAttribute("aria-invalid");
    actions.onGoTo(room, problem);
  }

  // `state` is read, never written, when the user acts.
  function Listen(state, given) {
    actions = given;
    byId("download-text").addEventListener("click", () => actions.onDownloadText());
    byId("download-rom").addEventListener("click", () => actions.onDownloadRom(false));
    byId("download-patch").addEventListener("click", () => actions.onDownloadRom(true));
    byId("only-changed").addEventListener("change", (event) => actions.onChoice("onlyChanged", event.target.checked));
    // "another ROM…" opens the chooser; a file chosen is handed on, and a chooser closed without
    // one sets the choice back to the file as opened.
    // The arrow keys on the closed list change its value as they move: "another ROM…" reached so
    // waits for Enter or Space, or a click, to open the chooser.
    const chooser = byId("patch-source-file");
    const source = byId("patch-source");
    let arrowed = false;
    const OpenChooser = () => {
      arrowedToOther = false;
      choosing = true;
      byId("patch-source-chooser").hidden = false;
      chooser.value = "";
      chooser.click();
    };
    source.addEventListener("keydown", (event) => {
      if (/^(Arrow(Up|Down|Left|Right)|Home|End|Page(Up|Down))$/.test(event.key) && !event.altKey) {
        arrowed = true;
      } else if ((event.key === "Enter" || event.key === " ") && arrowedToOther) {
        event.preventDefault();
        OpenChooser();
      } else {
        arrowed = false;
      }
    });
    source.addEventListener("pointerdown", () => { arrowed = false; });
    source.addEventListener("blur", () => {
      if (!arrowedToOther) return;
      arrowedToOther = false;
      Draw(state);
    });
    source.addEventListener("change", (event) => {
      const byArrow = arrowed;
      arrowed = false;
      if (event.target.value !== "other") {
        arrowedToOther = false;
        actions.onPatchFrom(event.target.value);
        return;
      }
      if (!byArrow) {
        OpenChooser();
        return;
      }
      arrowedToOther = true;
      byId("patch-source-chooser").hidden = false;
    });
    chooser.addEventListener("change", () => {
      choosing = false;
      if (chooser.files.length) actions.onPatchSource(chooser.files[0]);
      else actions.onPatchFrom("opened");
    });
    chooser.addEventListener("cancel", () => {
      choosing = false;
      actions.onPatchFrom("opened");
    });
    byId("hexadecimal").addEventListener("change", (event) => actions.onChoice("hexadecimal", event.target.checked));
    byId("go-to-room").addEventListener("keydown", (event) => {
      if (event.key === "Enter") GoToRoom(state);
    });
    byId("undo").addEventListener("click", () => actions.onStep(-1));
    byId("redo").addEventListener("click", () => actions.onStep(1));
    byId("revert-room").addEventListener("click", () => actions.onRevertRoom());
    byId("revert-all").addEventListener("click", () => actions.onRevertAll());
  }

  return {Draw, HandFocusOn, Listen};
}
