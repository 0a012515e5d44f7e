// The status line and the message line: what the page is doing or holds, and what was refused.
import {byId, RoomList} from "./dom.js";

export function CreateStatus() {
  return {
    ShowStatus(text) {
      byId("status").textContent = text;
    },
    ShowMessage(text) {
      byId("message").textContent = text;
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
    : " Edits are kept only while this window is open: this browser does not promise to keep its storage" +
      " (a private window drops it when it closes), so download them to keep them.";
  const shared = state.sharedRom
    ? " This ROM is open in another tab too: the edits of each are saved room by room." : "";
  const differing = state.differingRooms.length
    ? ` ${RoomList(state, state.differingRooms)} ${state.differingRooms.length === 1 ? "differs" : "differ"} from the later edit of another tab, which a crash would bring back.`
    : "";
  return `${name}: ${rebuilt ? "rebuilt" : "original"} ROM, ${state.roomCount} rooms.${problem}${shared}${differing}`;
}
