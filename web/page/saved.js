// The saved edits: the tab's side of the one set of edits of each ROM that its tabs share (see
// shared.js). Every committed change is written at once, typed text once the page is idle; what
// other tabs write is taken into the state and said; the set is offered again when the ROM is
// opened, or shown as it is where another tab has the ROM open. Over a backend (web/page/storage.js:
// Save, SaveNow, Flush, Load, MoveLegacy, Discard, Watch, Reset), which writes durably.
import {AskRestore} from "./views/dialogs.js";
import {RoomsWord} from "./views/dom.js";
import {SharedChangeText} from "./views/status.js";
import {EditedRooms, PendingWrites} from "./state.js";
import {Offered, RecordsOfTexts} from "./shared.js";

// `app`: {core, state, Dispatch(message), announcer, AfterExitsChange(), opening}.
export function CreateSavedEdits(app, backend) {
  const {core, state} = app;
  // The tabs whose typing this tab took, once it restored it: their records go with its next write.
  let dropWithSave = [];

  // The exits of edits that an earlier page kept as texts, read as strictly as any file: {exits,
  // kept} (kept null when it held none), or null when they are damaged.
  function ReadTexts(stored) {
    const read = core.ReadText(String(stored.text));
    if (!read.ok) return null;
    const kept = typeof stored.kept === "string" ? core.ReadText(stored.kept) : null;
    return {exits: read.exits, kept: kept?.ok ? kept.exits : null};
  }

  // Asks the backend to write what this tab changed of the open ROM: at once (`now`), or once the
  // page is idle, from the state as it is at that time.
  function Write(now) {
    const hash = state.rom?.hash;
    if (!hash) return Promise.resolve();
    const take = () => {
      if (state.rom?.hash !== hash) return null;
      const writes = PendingWrites(state, Date.now());
      if (writes) app.Dispatch({type: "written", writes}, false);
      const drop = dropWithSave;
      dropWithSave = [];
      return writes || drop.length ? {fields: [], texts: null, ...writes, drop} : null;
    };
    const failed = (change) => {
      dropWithSave.push(...change.drop);
      if (state.rom?.hash === hash) app.Dispatch({type: "write-failed", writes: change}, false);
    };
    return now ? backend.SaveNow(hash, take, failed) : backend.Save(hash, take, failed);
  }

  // Another tab wrote `records` of the open ROM: this tab shows them, and says what changed.
  function Taken(records) {
    if (!state.rom) return;
    const changes = app.Dispatch({type: "take-shared", records});
    // A record older than this tab's write of its field is written over again.
    Write(true);
    if (!changes.length) return;
    app.announcer.SetCount(EditedRooms(state).length);
    app.announcer.Say(SharedChangeText(state, core.exitNames, changes));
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
        if (!(await AskRestore(legacy.rooms, name, legacy.savedAt))) {
          await backend.MoveLegacy(hash, []);
        } else {
          app.Dispatch({type: "message", text: `The saved edits were not restored:\n${core.ReadText(String(legacy.text)).message}`});
        }
        return;
      }
      const moved = RecordsOfTexts(state.romExits, read.exits, read.kept ?? state.romExits, "localStorage",
                                   Date.parse(legacy.savedAt) || 0);
      await backend.MoveLegacy(hash, moved);
      records.push(...moved);
    }
    const offered = Offered(state.romExits, state.exitCount * 2, records, typings);
    // A damaged record is never restored, and that is said.
    if (offered.damaged) {
      app.Dispatch({type: "message", text: `${offered.damaged === 1 ? "1 saved field was" : `${offered.damaged} saved fields were`} damaged and not offered.`});
    }
    if (state.rom?.hash !== hash) return;
    if (openTabs.size > 1) {
      // Another tab shows the set: so does this one, as it is.
      app.Dispatch({type: "join", records});
      const rooms = EditedRooms(state).length;
      app.AfterExitsChange(rooms);
      if (rooms) app.announcer.Say(`This ROM is open in another tab too: this tab shows its edits of ${RoomsWord(rooms)}.`);
      return;
    }
    if (offered.rooms === 0) return;
    if (!(await AskRestore(offered.rooms, name, offered.savedAt ? new Date(offered.savedAt).toISOString() : ""))) {
      await backend.Discard(hash, offered.savedAt);
      return;
    }
    if (state.rom?.hash !== hash) return;
    app.Dispatch({type: "restore", offered, readField: core.ReadField});
    dropWithSave = typings.map((typing) => typing.tab).filter((owner) => owner !== backend.tab);
    const rooms = EditedRooms(state).length;
    app.AfterExitsChange(rooms);
    app.announcer.Say(`Restored the edits of ${RoomsWord(rooms)}.`);
  }

  return {
    // Typed text, written once the page is idle.
    Save: () => Write(false),
    // A committed change (a field, Undo, Redo, a revert, a loaded file, a download), written at once.
    SaveNow: () => Write(true),
    Offer,
    Taken,
    // A ROM opened: holds the ROM of `hash` open ("" until it is known) for the other tabs to
    // see, and a new ROM's backend may refuse again, and say so.
    Watch(hash) {
      if (!hash) backend.Reset();
      backend.Watch(hash);
    },
  };
}
