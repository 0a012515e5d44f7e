// The page's keyboard shortcuts and its word before it is left: Ctrl+Z and Ctrl+Shift+Z or
// Ctrl+Y step through the page's edits, except in a field whose own typing the browser can still
// undo; leaving the page with edits that nothing keeps asks first.
import {EditorTyped, RoomsToAsk} from "./state.js";

// `state`, which it only reads; `onStep(by)` takes a step back (-1) or forward (1);
// `isEditor(element)` says whether an element is the table's editor; `dialogOpen()` whether the
// page's dialog is open, which has the keys to itself.
export function ListenForShortcuts({state, onStep, isEditor, dialogOpen}) {
  document.addEventListener("keydown", (event) => {
    if (!(event.ctrlKey || event.metaKey) || event.altKey || dialogOpen()) return;
    const key = event.key.toLowerCase();
    if (key !== "z" && key !== "y") return;
    const field = event.target;
    if (field.tagName === "INPUT" && field.type !== "file" && field.type !== "checkbox" &&
        (!isEditor(field) || EditorTyped(state))) {
      return;
    }
    event.preventDefault();
    onStep(key === "y" || event.shiftKey ? 1 : -1);
  });
  window.addEventListener("beforeunload", (event) => {
    if (RoomsToAsk(state) === 0) return;
    event.preventDefault();
    event.returnValue = "";
  });
}
