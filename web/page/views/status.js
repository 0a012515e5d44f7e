// The status line and the message line: what the page is doing or holds, and what was refused or
// is invalid. A line is written only when its words change, so that a screen reader hears each
// once.
import {ProblemText} from "../state.js";
import {byId, FieldName, RoomList} from "./dom.js";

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

// What the status says of the open ROM, from the state.
export function RomStatus(state) {
  if (!state.rom) return "Open a ROM, or drop it on the page.";
  const {name, rebuilt} = state.rom;
  const problem = state.storageProblem
    ? ` Edits cannot be saved in this browser (${state.storageProblem}): download them to keep them.`
    : state.storageLasting ? ""
    : " Edits may be kept only while this window is open: this browser does not promise to keep its storage" +
      " (a private window drops it when it closes), so download them to keep them.";
  const shared = state.sharedRom
    ? " This ROM is open in another tab too: the edits of each are saved room by room." : "";
  const differing = state.differingRooms.length
    ? ` ${RoomList(state, state.differingRooms)} ${state.differingRooms.length === 1 ? "differs" : "differ"} from the later edit of another tab, which a crash would bring back.`
    : "";
  return `${name}: ${rebuilt ? "rebuilt" : "original"} ROM, ${state.roomCount} rooms.${problem}${shared}${differing}`;
}
