// The saved edits: what the page keeps of each ROM's edits between visits and across a crash,
// and offers again when the ROM is opened. Each tab writes the records of the rooms that it
// changed and removes only its own (see ownership.js), through the backend (web/page/storage.js:
// Save, Flush, Load, Records, MoveLegacy, Discard, Watch, Reset), which writes them durably.
import {RoomList, ShowFieldNumber, ShowNumber} from "./words.js";
import {FieldIndex} from "./geometry.js";
import {Damaged, Differing, LaterEdits, Offered, OwnChanges, RecordsOfTexts, SavedBase, Unowned} from "./ownership.js";

// The saver of this tab's records through `backend` (see web/page/storage.js), over the state
// `state`, which it only reads. It owns what this tab last wrote (the base of its next save), and
// the records of tabs that are gone, to be removed in the same transaction as its next save once
// this tab has taken their rooms as its own.
export function CreateSaver(state, backend) {
  // The exits and the kept exits as this tab last saved them: a room that differs from them now
  // is this tab's to save; null when every room is to be written again.
  let base = null;
  let openedRom = null;
  let dropWithSave = [];

  // A ROM opened starts from its own exits, which a save need not write.
  function BaseFor() {
    if (state.rom !== openedRom) {
      openedRom = state.rom;
      base = state.rom ? {exits: state.romExits.slice(), kept: state.romExits.slice()} : null;
      dropWithSave = [];
    }
    return base;
  }

  return {
    // Asks the backend to save the open ROM's edits once the page is idle: this tab's records of
    // the rooms that it changed since its last save, from the state as it is at that time.
    Save() {
      const hash = state.rom?.hash;
      if (!hash) return;
      BaseFor();
      backend.Save(hash, () => {
        if (state.rom?.hash !== hash) return null;
        const changes = OwnChanges(state, BaseFor(), backend.tab, Date.now());
        base = SavedBase(state);
        const drop = dropWithSave;
        dropWithSave = [];
        return changes || drop.length ? {put: [], remove: [], ...changes, drop} : null;
      }, () => { base = null; });
    },
    // The next save writes every room of this tab again (restored edits become its own).
    WriteAllAgain() {
      BaseFor();
      base = null;
    },
    // The records [[tab, room]] of tabs that are gone go with the next save.
    DropWithNextSave(keys) {
      BaseFor();
      dropWithSave = keys;
    },
    // What this tab last saved (see LaterEdits).
    Base: BaseFor,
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

  // What this tab showed of the rooms of `edits` before it took them: "Room 10 now shows ...:
  // Hole/Warp value 77, was 42 here."
  function TakenText(edits, was) {
    const {exitNames} = state.geometry;
    const Shown = (field, number) => ShowFieldNumber(state, field & 1, number);
    return edits.map(({room, exits}) => {
      const changes = [];
      exits.forEach((number, at) => {
        const field = FieldIndex(state.geometry, room, at >> 1, at & 1);
        if (number === was[field]) return;
        changes.push(`${exitNames[at >> 1]} ${at % 2 ? "plane" : "value"} ${Shown(field, number)}, was ${Shown(field, was[field])} here`);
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
    const later = LaterEdits(state, records, backend.tab, saver.Base());
    if (later.length) {
      const was = state.exits.slice();
      dispatch({type: "take", edits: later});
      said.push(TakenText(later, was));
    }
    const before = new Set(state.differingRooms);
    const differing = Differing(state, records, backend.tab);
    const changed = before.size !== differing.length || differing.some((room) => !before.has(room));
    dispatch({type: "differing", rooms: differing});
    if (changed || later.length) {
      const fresh = differing.filter((room) => !before.has(room) && (!rooms || rooms.includes(room)));
      if (fresh.length) said.push(`${RoomList(state, fresh)} changed in another tab of this ROM: this tab keeps its own edits.`);
    }
    if (said.length) run({type: "say", text: said.join(" ")});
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
        if (!(await run({type: "ask-restore", rooms: legacy.rooms, name, savedAt: legacy.savedAt}))) {
          await backend.MoveLegacy(hash, []);
        } else {
          dispatch({type: "message", text: `The saved edits were not restored:\n${core.ReadText(String(legacy.text)).message}`});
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
      dispatch({type: "message", text: `${damaged === 1 ? "1 saved room was" : `${damaged} saved rooms were`} damaged and not offered.`});
    }
    const offered = Offered(state, records);
    if (!offered || state.rom?.hash !== hash) return;
    const savedAt = offered.savedAt ? new Date(offered.savedAt).toISOString() : "";
    if (!(await run({type: "ask-restore", rooms: offered.rooms, name, savedAt}))) {
      await backend.Discard(hash);
      return;
    }
    if (state.rom?.hash !== hash) return;
    saver.DropWithNextSave(Unowned(records, backend.tab, openTabs).filter(([owner]) => owner !== backend.tab));
    dispatch({type: "restore", exits: offered.exits, kept: offered.kept});
  }

  return {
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
