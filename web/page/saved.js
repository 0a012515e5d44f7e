// The saved edits: the tab's side of the one set of edits of each ROM that its tabs share (see
// shared.js), through the backend (web/page/storage.js: Save, Flush, Load, MoveLegacy, Discard,
// Watch, Reset), which writes them durably. The saver writes what the state says this tab is to
// write; the saved edits offer the set again when the ROM is opened, or show it as it is where
// another tab has the ROM open, and hand what other tabs write to the page's loop.
import {PendingWrites} from "./state.js";
import {Offered, RecordsOfTexts} from "./shared.js";

// The saver of this tab's writes through `backend` (see web/page/storage.js), over the state
// `state`, which it only reads: what the state says is to be written (PendingWrites), once the
// page is idle (Save) or at once (Flush). The state hears from the storage that a write was
// handed to it, or failed. The saver owns the typing of tabs that are gone that this tab took,
// whose records go with its next write.
export function CreateSaver(state, backend) {
  let dropWithSave = [];
  let openedRom = null;

  return {
    Save() {
      const hash = state.rom?.hash;
      if (!hash) return;
      if (state.rom !== openedRom) {
        openedRom = state.rom;
        dropWithSave = [];
      }
      backend.Save(hash, () => {
        if (state.rom?.hash !== hash) return null;
        const writes = PendingWrites(state, Date.now());
        const drop = dropWithSave;
        dropWithSave = [];
        return writes || drop.length ? {fields: [], texts: null, ...writes, drop} : null;
      }, (change) => { dropWithSave.push(...change.drop); });
    },
    // The typing of the tabs `tabs`, which this tab took, goes with the next write.
    DropWithNextSave(tabs) {
      openedRom = state.rom;
      dropWithSave = tabs;
    },
    Flush: () => backend.Flush(),
  };
}

// The saved edits: what the page keeps of each ROM's edits between visits and across a crash,
// and offers again when the ROM is opened. `run(effect)` runs a dialog ({type: "ask-restore"}) or
// a sentence ({type: "say"}); `dispatch(message)` hands a message to the page's loop.
export function CreateSavedEdits({core, state, backend, saver, dispatch, run}) {
  // The exits of edits that an earlier page kept as texts, read as strictly as any file: {exits,
  // kept} (kept null when it held none), or null when they are damaged.
  function ReadTexts(stored) {
    const read = core.ReadText(String(stored.text));
    if (!read.ok) return null;
    const kept = typeof stored.kept === "string" ? core.ReadText(stored.kept) : null;
    return {exits: read.exits, kept: kept?.ok ? kept.exits : null};
  }

  // Offers the edits that the set kept for the open ROM, from an earlier visit or a crash; where
  // another tab has the ROM open, shows them as that tab does. Edits that an earlier page kept in
  // localStorage are moved over first.
  async function Offer() {
    const {hash, name} = state.rom;
    const {records, typings, openTabs, legacy} = await backend.Load(hash);
    if (state.rom?.hash !== hash) return;
    if (legacy) {
      const read = ReadTexts(legacy);
      if (!read) {
        // Damaged: offered as before, and refused with the strict reader's message.
        if (!(await run({type: "ask-restore", rooms: legacy.rooms, name, savedAt: legacy.savedAt}))) {
          await backend.MoveLegacy(hash, []);
        } else {
          dispatch({type: "message", text: `The saved edits were not restored:\n${core.ReadText(String(legacy.text)).message}`});
        }
        return;
      }
      const moved = RecordsOfTexts(state.romExits, read.exits, read.kept ?? state.romExits, "localStorage",
                                   Date.parse(legacy.savedAt) || 0);
      await backend.MoveLegacy(hash, moved);
      records.push(...moved);
    }
    const offered = Offered(state.geometry, state.romExits, records, typings);
    // A damaged record is never restored, and that is said.
    if (offered.damaged) {
      dispatch({type: "message", text: `${offered.damaged === 1 ? "1 saved field was" : `${offered.damaged} saved fields were`} damaged and not offered.`});
    }
    if (state.rom?.hash !== hash) return;
    // Another tab shows the set: so does this one, as it is.
    if (openTabs.size > 1) {
      dispatch({type: "join", records});
      return;
    }
    if (offered.rooms === 0) return;
    const savedAt = offered.savedAt ? new Date(offered.savedAt).toISOString() : "";
    if (!(await run({type: "ask-restore", rooms: offered.rooms, name, savedAt}))) {
      await backend.Discard(hash, offered.savedAt);
      return;
    }
    if (state.rom?.hash !== hash) return;
    saver.DropWithNextSave(typings.map((typing) => typing.tab).filter((owner) => owner !== backend.tab));
    dispatch({type: "restore", offered, readField: core.ReadField});
  }

  return {
    Offer,
    // Another tab wrote `records` of the open ROM: this tab shows them.
    Taken(records) {
      if (state.rom) dispatch({type: "take-shared", records});
    },
    // A ROM opened: holds the ROM of `hash` open ("" until it is known) for the other tabs to
    // see, and a new ROM's backend may refuse again, and say so.
    Watch(hash) {
      if (!hash) backend.Reset();
      backend.Watch(hash);
    },
  };
}
