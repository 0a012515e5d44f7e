// The open ROM's figures, as ROM tools name a file: its name, size, CRC-32 and SHA-1, internal
// title and kind, each a text of its own, named by its label, that the focus or a click selects
// whole, to copy it; and the patch's source where it is not the file as opened.
import {Crc32Text} from "../words.js";
import {byId} from "./dom.js";

export function CreateFigures() {
  const Write = (id, text) => {
    const figure = byId(id);
    if (figure.textContent !== text) figure.textContent = text;
  };

  function Draw(state) {
    const {rom, patchFrom} = state;
    if (!rom) return;
    Write("rom-name", rom.name);
    Write("rom-size", `${rom.size} bytes (${(rom.size / 1048576).toFixed(2)} MiB)`);
    Write("rom-crc32", rom.crc32 === null ? "\u2026" : Crc32Text(rom.crc32));
    Write("rom-sha1", rom.sha1 === null ? "\u2026" : rom.sha1 || "not available in this browser");
    Write("rom-title", rom.title);
    byId("rom-title").parentElement.hidden = rom.title === "";
    Write("rom-kind", (rom.rebuilt ? "rebuilt ROM: its exits are edited in its header block" : "original ROM") +
                      (rom.copierHeader ? `, copier header (${rom.copierHeader} bytes)` : ""));
    byId("rom-identity").hidden = false;
    // Named in words of its own, since its label's words name the list of sources.
    const figure = byId("patch-from");
    figure.parentElement.hidden = patchFrom.kind === "opened";
    if (patchFrom.kind === "opened") return;
    const text = `${patchFrom.name}, CRC-32 ${Crc32Text(patchFrom.crc32)}`;
    Write("patch-from", text);
    figure.setAttribute("aria-label", `The patch's source: ${text}`);
  }

  // A figure that gets the focus is selected whole, so that the keyboard copies it as a click
  // does.
  byId("rom-identity").addEventListener("focusin", (event) => {
    const range = document.createRange();
    range.selectNodeContents(event.target);
    window.getSelection().removeAllRanges();
    window.getSelection().addRange(range);
  });

  return {Draw};
}
