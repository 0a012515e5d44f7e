// The status line and the message line, derived from the state: what the page is doing or holds,
// and what was refused or is invalid. A line is written only when its words change, so that a
// screen reader hears each once.
import {MessageText} from "../state.js";
import {RoomList, ShowNumber} from "../words.js";
import {byId} from "./dom.js";

const kNoRom = "Open a ROM, or drop it on the page.";

// What the status says of the open ROM, from the state.
function RomStatus(state) {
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
  return `${name}: ${rebuilt ? "rebuilt" : "original"} ROM, ${state.geometry.roomCount} rooms.${problem}${shared}${differing}`;
}

// What the status line says of `state`: a file being read that takes longer than a glance; no
// ROM; a note of the last action; or the open ROM, once every row shows it (null until then: the
// line keeps what it said).
function StatusText(state) {
  if (state.readingName) return `Reading ${state.readingName}\u2026`;
  if (!state.rom) return kNoRom;
  if (!state.filled) return null;
  const note = state.statusNote;
  if (note?.kind === "every-room") return `Showing every room: room ${ShowNumber(state, note.room)} has no edits.`;
  return RomStatus(state);
}

export function CreateStatus() {
  const Write = (id, text) => {
    const line = byId(id);
    if (text !== null && line.textContent !== text) line.textContent = text;
  };
  return {
    // The message names the invalid fields, the one refused last first, or else what was refused.
    Draw(state) {
      Write("status", StatusText(state));
      Write("message", MessageText(state));
    },
  };
}
