// The saved edits: what the page keeps of each ROM's edits between visits, and offers again when
// the ROM is opened. The texts are written by the core from the state, merged room by room with
// what another tab saved meanwhile (see the state's MergeEdits); where they are kept is the
// backend's (web/page/storage.js: Save, Load, Forget, Watch, Reset), which can be swapped for
// another with the same calls.
import {AskRestore} from "./views/dialogs.js";
import {RoomsWord} from "./views/dom.js";
import {EditedRooms} from "./state.js";

// `app`: {core, state, Dispatch(message), announcer, AfterExitsChange()}.
export function CreateSavedEdits(app, backend) {
  const {core, state} = app;

  // The exits of edits that the backend holds, read as strictly as any file: {exits, kept} (kept
  // null when it holds none), or null when there are none or they are damaged.
  function ReadStored(stored) {
    if (!stored) return null;
    const read = core.ReadText(String(stored.text));
    if (!read.ok) return null;
    const kept = typeof stored.kept === "string" ? core.ReadText(stored.kept) : null;
    return {exits: read.exits, kept: kept?.ok ? kept.exits : null};
  }

  // Asks the backend to save the open ROM's edits once the page is idle: the texts are written
  // then, from the state as it is at that time.
  function Save() {
    const hash = state.rom?.hash;
    if (!hash) return;
    backend.Save(hash, (Stored) => {
      if (state.rom?.hash !== hash) return undefined;
      const stored = Stored();
      const edits = app.Dispatch({type: "merge", stored: ReadStored(stored)}, false);
      if (!edits) return null;
      const text = core.FormatText(edits.exits);
      const kept = core.FormatText(edits.kept);
      if (!text.ok || !kept.ok) throw Object.assign(new Error(text.message ?? kept.message), {name: "not enough memory"});
      // What was last downloaded is saved too, so that a restored session asks only for what no
      // download holds; a save that changes no exit (a download) keeps the time of the edits.
      const savedAt = stored?.text === text.text && stored.savedAt ? stored.savedAt : new Date().toISOString();
      return {text: text.text, kept: kept.text, rooms: edits.rooms, savedAt};
    });
  }

  // Offers the edits that the backend kept for the open ROM, from an earlier visit.
  async function Offer() {
    const {hash, name} = state.rom;
    const stored = backend.Load(hash);
    if (!stored) return;
    if (!(await AskRestore(stored.rooms, name, stored.savedAt))) {
      backend.Forget(hash);
      return;
    }
    // The kept text is read as strictly as any file: a damaged one changes nothing.
    const read = ReadStored(stored);
    if (!read) {
      app.Dispatch({type: "message", text: `The saved edits were not restored:\n${core.ReadText(String(stored.text)).message}`});
      return;
    }
    app.Dispatch({type: "restore", exits: read.exits, kept: read.kept});
    const rooms = EditedRooms(state).length;
    app.AfterExitsChange(rooms);
    app.announcer.Say(`Restored the edits of ${RoomsWord(rooms)}.`);
  }

  return {
    Save,
    Offer,
    // A ROM opened: listens for other tabs with the ROM of `hash` ("" until it is known), and a
    // new ROM's backend may refuse again, and say so.
    Watch(hash) {
      if (!hash) backend.Reset();
      backend.Watch(hash);
    },
  };
}
