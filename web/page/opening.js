// Opening a ROM, loading a RoomHeaders.txt and the files dropped on the page: each file read
// takes a number, and a read that ends after a later one began is dropped, so that the last file
// chosen wins. Every reader of the core that a read makes is finished on every path.
import {Digest, ReadForCheck, ReadPieces, ReadWhole} from "./files.js";
import {EditedRooms, RoomsAfterDownload, RoomsToAsk, StorageKeeps} from "./state.js";
import {AskDiscard} from "./views/dialogs.js";
import {RoomList, RoomsWord} from "./views/dom.js";
import {RomStatus} from "./views/status.js";

const kReadingShownAfter = 100;

// `app`: {core (web/page/core.js), state, Dispatch(message), table, announcer, saved,
// AfterExitsChange(rooms), SetPatchFrom(source), PutOffMap(), DrawMapNow()}.
export function CreateOpening(app) {
  const {core, state, table} = app;
  let fileNumber = 0;

  // The status names an opened ROM only once every row shows it, whatever asks for it meanwhile
  // (the storage's word comes while the rows are still filled).
  function ShowRomStatus() {
    if (state.reading) return;
    table.WhenFilled(() => {
      if (!state.reading) app.Dispatch({type: "status", text: RomStatus(state, core.exitNames)});
    });
  }

  // The rooms edited after the last download, for the dialog to name.
  function AfterDownload() {
    const rooms = RoomsAfterDownload(state);
    return {named: rooms.length ? RoomList(state, rooms) : "", count: rooms.length};
  }

  // Asks before `action` replaces edits that are kept nowhere (or, where the browser did not
  // promise to keep its storage, any edits that no file known to be written holds); true when it
  // may go on. `words`: what the dialog says of the action (see AskDiscard).
  async function MayDiscardEdits(action, words = {}) {
    const rooms = RoomsToAsk(state);
    return rooms === 0 || AskDiscard(rooms, action, {stored: StorageKeeps(state) && Boolean(state.rom?.hash),
                                                     fleeting: !state.storageProblem && !state.storageLasting,
                                                     lastDownload: state.lastDownload,
                                                     afterDownload: AfterDownload(), ...words});
  }

  // Marks the page as reading `file`, the file of `number`: the table takes no edit that the file
  // would replace, and a read that takes longer than a glance is said. (Nothing of the table
  // changes at once, which would cost a redraw of every field on every open.)
  function SetReading(file, number) {
    app.Dispatch({type: "reading", number});
    setTimeout(() => {
      if (state.reading !== number) return;
      app.Dispatch({type: "status", text: `Reading ${file.name}\u2026`});
      table.ShowBusy(true);
    }, kReadingShownAfter);
  }

  // Ends the read of the file of `number`, unless a later file is being read meanwhile.
  function EndReading(number) {
    if (state.reading !== number) return;
    app.Dispatch({type: "reading", number: 0});
    // The status says what is open once every row shows it.
    table.WhenFilled(() => {
      if (state.reading) return;
      table.ShowBusy(false);
      ShowRomStatus();
    });
  }

  const Refuse = (file, why) => app.Dispatch({type: "message", text: `${file.name} was not opened:\n${why}`});

  // Opens `file` as the ROM, asking first if that discards edits. Returns true when it opened,
  // false when it was refused or kept out, and null when a later file took its place.
  async function OpenRom(file, number = ++fileNumber) {
    const started = performance.now();
    const checked = await ReadForCheck(file, core.leadingBytes);
    const refusal = core.CheckRom(checked, file.size);
    if (number !== fileNumber) return null;
    if (refusal) {
      Refuse(file, refusal);
      return false;
    }
    if (!(await MayDiscardEdits(`Opening ${file.name}`, {offeredAgain: true}))) return false;
    if (number !== fileNumber) return null;
    SetReading(file, number);
    let bytes;
    try {
      bytes = await ReadWhole(file, checked);
      if (number !== fileNumber) return null;
      const opened = core.OpenRom(bytes);
      if (!opened.ok) {
        Refuse(file, opened.message);
        return false;
      }
      app.saved.Watch("");
      app.announcer.SetCount(0);
      // The map, whose every cell changes, is drawn in the frame after the one that shows the table.
      app.PutOffMap();
      app.Dispatch({type: "open", exits: opened.exits,
                    rom: {name: file.name, size: bytes.length, rebuilt: opened.rebuilt,
                          copierHeader: opened.copierHeader, title: opened.title}});
      // What the benchmark reads: from the chosen file to the first screen filled, to the next
      // frame drawn with it, and to every row filled.
      window.tamzilOpenMilliseconds = performance.now() - started;
      window.tamzilFilledMilliseconds = undefined;
      table.WhenFilled(() => { window.tamzilFilledMilliseconds = performance.now() - started; });
      requestAnimationFrame(() => setTimeout(() => {
        window.tamzilShownMilliseconds = performance.now() - started;
        app.DrawMapNow();
      }));
    } finally {
      EndReading(number);
    }
    // The checksums, and the digest that keys the saved edits, which hold the page for a few
    // milliseconds, are taken once the table is shown.
    await new Promise((resolve) => requestAnimationFrame(() => setTimeout(resolve)));
    if (number !== fileNumber) return true;
    app.Dispatch({type: "figures", figures: {crc32: core.RomCrc32()}});
    const [hash, sha1] = await Promise.all([Digest("SHA-256", bytes).catch(() => ""),
                                            Digest("SHA-1", bytes).catch(() => "")]);
    if (number !== fileNumber) return true;
    app.Dispatch({type: "figures", figures: {sha1, hash}});
    if (!hash) {
      app.Dispatch({type: "storage", problem: "no Web Crypto"});
      ShowRomStatus();
    }
    app.saved.Watch(hash);
    if (hash) await app.saved.Offer();
    app.saved.Save();  // any edit made while the digest was taken
    return true;
  }

  // Reads `file` as RoomHeaders.txt piece by piece, so that a huge one is refused at its first
  // bad line, and takes its exits, asking first if that discards edits.
  async function LoadText(file, number = ++fileNumber) {
    const reader = core.TextReader();
    let read;
    try {
      for await (const piece of ReadPieces(file)) {
        if (number !== fileNumber) return false;
        if (!reader.Feed(piece)) break;
      }
    } finally {
      // Finished whether the text is read whole, refused or dropped for a later file.
      read = reader.Finish();
    }
    if (!read.ok) {
      // The core names the file as the command line reads it; the page names the file loaded.
      Refuse(file, read.message.replace(/^RoomHeaders\.txt:(?=\d)/gm, `${file.name}:`));
      return false;
    }
    if (!(await MayDiscardEdits(`Loading ${file.name}`, {everyTab: true})) || number !== fileNumber) return false;
    app.Dispatch({type: "load", exits: read.exits});
    const edited = EditedRooms(state).length;
    app.AfterExitsChange(edited);
    app.announcer.Say(`Loaded ${file.name}: it edits ${edited === 0 ? "no room" : RoomsWord(edited)}.`);
    return true;
  }

  // Files dropped together: a ROM that the core accepts is opened first, then a .txt file is
  // loaded as RoomHeaders.txt while a ROM is open; anything else is refused.
  async function OpenDropped(files) {
    const number = ++fileNumber;
    const roms = [];
    const texts = [];
    const refusals = [];
    for (const file of files) {
      const refusal = core.CheckRom(await ReadForCheck(file, core.leadingBytes), file.size);
      if (number !== fileNumber) return;
      if (!refusal && roms.length === 0) {
        roms.push(file);
      } else if (/\.txt$/i.test(file.name)) {
        texts.push(file);
      } else {
        refusals.push(`${file.name} was not opened:\n${refusal || "Only one ROM is opened at a time"}`);
      }
    }
    // A text dropped with a ROM belongs to that ROM: when the ROM is not opened (refused, or kept
    // out by "Keep editing"), neither is its text.
    const romOpened = roms.length ? (await OpenRom(roms[0], number)) === true : refusals.length === 0;
    for (const text of texts) {
      if (number !== fileNumber) return;
      if (!state.rom || !romOpened) {
        refusals.push(`${text.name} was not opened:\n` +
                      (state.rom ? "The ROM dropped with it was not opened" : "Open a ROM before its RoomHeaders.txt"));
        continue;
      }
      await LoadText(text, number);
    }
    if (refusals.length) app.Dispatch({type: "message", text: refusals.join("\n")});
  }

  // Takes `file` as the source of the patch, or refuses it, too large or unreadable, with the
  // choice set back to the file as opened.
  async function TakePatchSource(file) {
    const rom = state.rom;
    const Refused = (why) => {
      app.Dispatch({type: "message", text: `${file.name} was not taken as the patch's source:\n${why}`});
      app.SetPatchFrom({kind: "opened"});
    };
    if (file.size > core.largestRom) {
      Refused(`The file has ${file.size} bytes, more than the page can hold (${core.largestRom} bytes)`);
      return;
    }
    let bytes;
    try {
      bytes = new Uint8Array(await file.arrayBuffer());
    } catch (error) {
      if (state.rom === rom) Refused(`It could not be read (${error.name})`);
      return;
    }
    if (state.rom !== rom) return;
    const crc32 = core.Crc32(bytes);
    if (crc32 === null) {
      Refused(core.noMemory);
      return;
    }
    app.Dispatch({type: "message", text: ""});
    app.SetPatchFrom({kind: "other", name: file.name, crc32, bytes});
  }

  return {OpenRom, LoadText, OpenDropped, TakePatchSource, ShowRomStatus, MayDiscardEdits};
}
