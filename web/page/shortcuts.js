// The page's keyboard shortcuts and its word before it is left: Ctrl+Z and Ctrl+Shift+Z or
// Ctrl+Y step through the page's edits, except in a field whose own typing the browser can still
// undo; leaving the page with edits that nothing keeps asks first.
import {RoomsToAsk} from "./state.js";
import {DialogOpen} from "./views/dialogs.js";

// `onStep(by)` takes a step back (-1) or forward (1); `hasOwnTyping(target)` says whether the
// browser's own undo is the field's.
export function ListenForShortcuts(state, {onStep, hasOwnTyping}) {
  document.addEventListener("keydown", (event) => {
    if (!(event.ctrlKey || event.metaKey) || event.altKey || DialogOpen()) return;
    const key = event.key.toLowerCase();
    if (key !== "z" && key !== "y") return;
    const field = event.target;
    if (field.tagName === "INPUT" && field.type !== "file" && field.type !== "checkbox" &&
        (field.fieldIndex === undefined || hasOwnTyping(field))) {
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
