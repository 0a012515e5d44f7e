// The page's own dialog, which asks before an action that would drop something.
import {RoomsWord} from "../words.js";
import {byId} from "./dom.js";

// Shows the dialog and resolves with the value of the button chosen, or "" when it was closed
// with Escape (where `closable`). The first button named `focus` gets the focus.
export function AskChoice({title, text, buttons, closable = true}) {
  const dialog = byId("choice");
  const returnTo = document.activeElement;
  byId("choice-title").textContent = title;
  byId("choice-text").textContent = text;
  const row = dialog.querySelector(".choice-buttons");
  row.replaceChildren(...buttons.map(({label, value, secondary}) => {
    const button = Object.assign(document.createElement("button"), {type: "button", textContent: label});
    if (secondary) button.className = "secondary";
    button.addEventListener("click", () => dialog.close(value));
    return button;
  }));
  return new Promise((resolve) => {
    const OnCancel = (event) => {
      if (!closable) event.preventDefault();
    };
    dialog.addEventListener("cancel", OnCancel);
    dialog.addEventListener("close", () => {
      dialog.removeEventListener("cancel", OnCancel);
      if (returnTo && returnTo.isConnected) returnTo.focus({preventScroll: true});
      resolve(dialog.returnValue);
    }, {once: true});
    dialog.returnValue = "";
    dialog.showModal();
    row.children[buttons.findIndex((button) => button.focus)].focus();
  });
}

export function DialogOpen() {
  return byId("choice").open;
}

// Asks before `action` replaces the edits of `rooms` rooms; true when it may go on. With
// `stored`, the browser's storage keeps them: opening another ROM (`offeredAgain`) leaves them
// offered for this ROM, and Undo brings back the rest. Without, they may be lost even if
// downloaded (`lastDownload`: {at}, or null), since a download may have been cancelled; with
// `fleeting`, the storage keeps them only while this window is open. `afterDownload` names the
// rooms of them edited after the last download (a sentence's start, "Room 11"), and how many.
export async function AskDiscard(rooms, action, {stored = true, fleeting = false, offeredAgain = false,
                                                 lastDownload = null, afterDownload = {named: "", count: 0}} = {}) {
  const downloaded = lastDownload && afterDownload.count < rooms;
  const edited = stored || !downloaded ? `${RoomsWord(rooms)} edited and not downloaded.` : `${RoomsWord(rooms)} edited.`;
  const at = lastDownload?.at.toLocaleTimeString();
  const after = !stored
    ? (fleeting ? "This browser may keep them only while this window is open" : "This browser cannot keep them") + (!downloaded
      ? "."
      : afterDownload.count === 0
      ? `: they were last downloaded at ${at}, if the browser saved that file.`
      : `: the download at ${at} holds ${rooms - afterDownload.count === 1 ? "the edit" : "the edits"} of ` +
        `${RoomsWord(rooms - afterDownload.count)}, if the browser saved that file; ${afterDownload.named} ` +
        `${afterDownload.count === 1 ? "was" : "were"} edited after it.`)
    : offeredAgain
      ? "Discarded edits stay offered in this browser when you open this ROM again, until you choose \u201cStart from the ROM\u201d."
      : "Undo brings them back while this page is open.";
  const answer = await AskChoice({
    title: "Discard your edits?",
    text: `${edited} ${action} discards these edits. ${after}`,
    buttons: [{label: "Discard edits", value: "discard", secondary: true},
              {label: "Keep editing", value: "keep", focus: true}],
  });
  return answer === "discard";
}

// Offers the edits of `rooms` rooms that the browser kept for the ROM `name`, saved at `savedAt`;
// true to restore them.
export async function AskRestore(rooms, name, savedAt) {
  const when = savedAt ? new Date(savedAt).toLocaleString() : "an unknown time";
  const answer = await AskChoice({
    title: "Restore your edits?",
    text: `This browser kept edits of ${RoomsWord(rooms)} of ${name}, saved ${when}.`,
    buttons: [{label: "Start from the ROM", value: "rom", secondary: true},
              {label: "Restore edits", value: "restore", focus: true}],
    closable: false,
  });
  return answer === "restore";
}
