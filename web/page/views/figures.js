// The open ROM's figures, as ROM tools name a file: its name, size, CRC-32 and SHA-1, internal
// title and kind, each a text of its own that the focus or a click selects whole, to copy it.
import {byId} from "./dom.js";

export function CreateFigures() {
  function Show(rom) {
    if (!rom) return;
    byId("rom-name").textContent = rom.name;
    byId("rom-size").textContent = `${rom.size} bytes (${(rom.size / 1048576).toFixed(2)} MiB)`;
    byId("rom-crc32").textContent = rom.crc32 === null ? "\u2026" : rom.crc32.toString(16).toUpperCase().padStart(8, "0");
    byId("rom-sha1").textContent = rom.sha1 === null ? "\u2026" : rom.sha1 || "not available in this browser";
    byId("rom-title").textContent = rom.title;
    byId("rom-title").parentElement.hidden = rom.title === "";
    byId("rom-kind").textContent =
        (rom.rebuilt ? "rebuilt ROM: its exits are edited in its header block" : "original ROM") +
        (rom.copierHeader ? `, copier header (${rom.copierHeader} bytes)` : "");
    byId("rom-identity").hidden = false;
  }

  // The patch's source, where it is not the file as opened, which the figures above name.
  function ShowPatchFrom(source) {
    const figure = byId("patch-from");
    figure.parentElement.hidden = source.kind === "opened";
    if (source.kind === "opened") return;
    figure.textContent = `${source.name}, CRC-32 ${source.crc32.toString(16).toUpperCase().padStart(8, "0")}`;
  }

  // A figure that gets the focus is selected whole, so that the keyboard copies it as a click
  // does.
  byId("rom-identity").addEventListener("focusin", (event) => {
    const range = document.createRange();
    range.selectNodeContents(event.target);
    window.getSelection().removeAllRanges();
    window.getSelection().addRange(range);
  });

  return {Show, ShowPatchFrom};
}
