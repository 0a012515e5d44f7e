// The status line and the message line: what the page is doing or holds, and what was refused or
// is invalid. A line is written only when its words change, so that a screen reader hears each
// once.
import {FieldPlace, ProblemText} from "../state.js";
import {byId, FieldName, RoomList, ShowNumber} from "./dom.js";

export function CreateStatus(exitNames) {
  const Write = (id, text) => {
    const line = byId(id);
    if (line.textContent !== text) line.textContent = text;
  };
  return {
    // The message names the invalid fields, the one refused last first, or else what was refused.
    Draw(state) {
      Write("status", state.status);
      Write("message", ProblemText(state, (place) => FieldName(state, place, exitNames)) || state.message);
    },
  };
}

// What another tab's change did here, `changes` (see TakeShared in state.js): "Another tab of
// this ROM changed Room 10 Hole/Warp value to 5, was 77 here; it replaced this tab's edit, which
// Undo brings back."
export function SharedChangeText(state, exitNames, changes) {
  const kMostNamed = 3;
  const Shown = (field, number) => (field % 2 ? String(number) : ShowNumber(state, number));
  const rooms = [...new Set(changes.map(({field}) => Math.floor(field / (state.exitCount * 2))))];
  const what = changes.length <= kMostNamed
    ? changes.map(({field, before, after}) => `${FieldName(state, FieldPlace(state, field), exitNames)} to ${Shown(field, after)}, was ${Shown(field, before)} here`).join("; ")
    : `${changes.length} fields of ${RoomList(state, rooms).replace(/^R/, "r")}`;
  const replaced = changes.filter((change) => change.replaced).length;
  const undo = replaced === 0 ? ""
    : replaced === 1 ? "; it replaced this tab's edit, which Undo brings back"
    : `; it replaced ${replaced} edits of this tab, which Undo brings back`;
  return `Another tab of this ROM changed ${what}${undo}.`;
}

// What the status says of the open ROM, from the state.
export function RomStatus(state, exitNames) {
  if (!state.rom) return "Open a ROM, or drop it on the page.";
  const {name, rebuilt} = state.rom;
  const problem = state.storageProblem
    ? ` Edits cannot be saved in this browser (${state.storageProblem}): download them to keep them.`
    : state.storageLasting ? ""
    : " Edits are saved in this browser, and a private window forgets them when it closes: download them to keep them.";
  const shared = state.sharedRom ? " This ROM is open in another tab too: every tab shows the same edits." : "";
  const news = state.sharedChange.length ? ` ${SharedChangeText(state, exitNames, state.sharedChange)}` : "";
  return `${name}: ${rebuilt ? "rebuilt" : "original"} ROM, ${state.roomCount} rooms.${problem}${shared}${news}`;
}
