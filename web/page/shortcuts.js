// The page's keyboard shortcuts and its word before it is left: Ctrl+Z and Ctrl+Shift+Z or
// Ctrl+Y step through the page's edits, except in a text field, whose own typing they undo (the
// table's editor undoes its own, see views/table.js); leaving the page with edits that nothing
// keeps asks first.
import {RoomsToAsk} from "./state.js";

// `state`, which it only reads; `onStep(by)` takes a step back (-1) or forward (1);
// `dialogOpen()` whether the page's dialog is open, which has the keys to itself.
export function ListenForShortcuts({state, onStep, dialogOpen}) {
  document.addEventListener("keydown", (event) => {
    if (!(event.ctrlKey || event.metaKey) || event.altKey || dialogOpen()) return;
    const key = event.key.toLowerCase();
    if (key !== "z" && key !== "y") return;
    const field = event.target;
    if (field.tagName === "INPUT" && field.type !== "file" && field.type !== "checkbox") return;
    event.preventDefault();
    onStep(key === "y" || event.shiftKey ? 1 : -1);
  });
  window.addEventListener("beforeunload", (event) => {
    if (RoomsToAsk(state) === 0) return;
    event.preventDefault();
    event.returnValue = "";
  });
}
