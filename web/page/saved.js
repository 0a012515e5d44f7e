// The saved edits: what the page keeps of each ROM's edits between visits and across a crash,
// and offers again when the ROM is opened. Each tab writes the records of the rooms that it
// changed and removes only its own (see ownership.js), through the backend (web/page/storage.js:
// Save, Flush, Load, Records, MoveLegacy, Discard, Watch, Reset), which writes them durably.
import {AskRestore} from "./views/dialogs.js";
import {RoomList, RoomsWord, ShowNumber} from "./views/dom.js";
import {EditedRooms} from "./state.js";
import {Damaged, Differing, LaterEdits, Offered, RecordsOfTexts, Unowned} from "./ownership.js";

// `app`: {core, state, Dispatch(message), announcer, AfterExitsChange(), opening}.
export function CreateSavedEdits(app, backend) {
  const {core, state} = app;
  // The records of tabs that are gone, to be removed in the same transaction as this tab's next
  // save, once it has taken their rooms as its own.
  let dropWithSave = [];

  // The exits of edits that an earlier page kept as texts, read as strictly as any file: {exits,
  // kept} (kept null when it held none), or null when they are damaged.
  function ReadTexts(stored) {
    const read = core.ReadText(String(stored.text));
    if (!read.ok) return null;
    const kept = typeof stored.kept === "string" ? core.ReadText(stored.kept) : null;
    return {exits: read.exits, kept: kept?.ok ? kept.exits : null};
  }

  // Asks the backend to save the open ROM's edits once the page is idle: this tab's records of
  // the rooms that it changed since its last save, from the state as it is at that time.
  function Save() {
    const hash = state.rom?.hash;
    if (!hash) return;
    backend.Save(hash, () => {
      if (state.rom?.hash !== hash) return null;
      const changes = app.Dispatch({type: "own-changes", tab: backend.tab, at: Date.now()}, false);
      const drop = dropWithSave;
      dropWithSave = [];
      return changes || drop.length ? {put: [], remove: [], ...changes, drop} : null;
    }, () => app.Dispatch({type: "write-all-again"}, false));
  }

  // What this tab showed of the rooms of `edits` before it took them: "Room 10 now shows ...:
  // Hole/Warp value 77, was 42 here."
  function TakenText(edits, was) {
    const width = state.exitCount * 2;
    const Shown = (field, number) => (field % 2 ? String(number) : ShowNumber(state, number));
    return edits.map(({room, exits}) => {
      const changes = [];
      exits.forEach((number, at) => {
        const field = room * width + at;
        if (number === was[field]) return;
        changes.push(`${core.exitNames[at >> 1]} ${at % 2 ? "plane" : "value"} ${Shown(field, number)}, was ${Shown(field, was[field])} here`);
      });
      return `Room ${ShowNumber(state, room)} now shows the later edit of another tab of this ROM: ${changes.join("; ")}.`;
    }).join(" ") + ` Undo brings back this tab's ${edits.length === 1 ? "edit" : "edits"}.`;
  }

  // Another tab saved `rooms` of the open ROM (or, without them, this tab saved while another
  // has it open): this tab takes the later edit of each room that it edited too, and says so,
  // so that it shows what a crash would bring back; a room of it that is being typed in, or
  // whose change is not yet saved, keeps this tab's edit, and the status says that they differ
  // until this tab saves again.
  async function CheckOtherTabs(rooms = null) {
    const hash = state.rom?.hash;
    if (!hash) return;
    const records = await backend.Records(hash);
    if (state.rom?.hash !== hash) return;
    const said = [];
    const later = LaterEdits(state, records, backend.tab);
    if (later.length) {
      const was = state.exits.slice();
      app.Dispatch({type: "take", edits: later});
      Save();
      said.push(TakenText(later, was));
    }
    const before = new Set(state.differingRooms);
    const differing = Differing(state, records, backend.tab);
    if (app.Dispatch({type: "differing", rooms: differing}, false) || later.length) {
      const fresh = differing.filter((room) => !before.has(room) && (!rooms || rooms.includes(room)));
      if (fresh.length) said.push(`${RoomList(state, fresh)} changed in another tab of this ROM: this tab keeps its own edits.`);
      app.opening.ShowRomStatus();
    }
    if (said.length) app.announcer.Say(said.join(" "));
  }

  // Offers the edits that the backend kept for the open ROM, from an earlier visit, a crash or
  // another tab. Edits that an earlier page kept in localStorage are moved over first.
  async function Offer() {
    const {hash, name} = state.rom;
    const {records, openTabs, legacy} = await backend.Load(hash);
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
      const moved = RecordsOfTexts(state, read.exits, read.kept ?? state.romExits, "localStorage", Date.parse(legacy.savedAt) || 0);
      await backend.MoveLegacy(hash, moved);
      records.push(...moved);
    }
    // A damaged record is never restored, and that is said.
    const damaged = Damaged(state, records);
    if (damaged) {
      app.Dispatch({type: "message", text: `${damaged === 1 ? "1 saved room was" : `${damaged} saved rooms were`} damaged and not offered.`});
    }
    const offered = Offered(state, records);
    if (!offered || state.rom?.hash !== hash) return;
    if (!(await AskRestore(offered.rooms, name, offered.savedAt ? new Date(offered.savedAt).toISOString() : ""))) {
      await backend.Discard(hash);
      return;
    }
    if (state.rom?.hash !== hash) return;
    app.Dispatch({type: "restore", exits: offered.exits, kept: offered.kept});
    dropWithSave = Unowned(records, backend.tab, openTabs).filter(([owner]) => owner !== backend.tab);
    const rooms = EditedRooms(state).length;
    app.AfterExitsChange(rooms);
    backend.Flush();
    app.announcer.Say(`Restored the edits of ${RoomsWord(rooms)}.`);
  }

  return {
    Save,
    Offer,
    CheckOtherTabs,
    // This tab's save is on the disk: where another tab has the ROM open, or rooms differed, they
    // may differ no more.
    Written() {
      if (state.sharedRom || state.differingRooms.length) CheckOtherTabs();
    },
    // A ROM opened: holds the ROM of `hash` open ("" until it is known) for the other tabs to
    // see, and a new ROM's backend may refuse again, and say so.
    Watch(hash) {
      if (!hash) backend.Reset();
      backend.Watch(hash);
    },
  };
}
