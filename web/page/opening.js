// Opening a ROM, loading a RoomHeaders.txt and the files dropped on the page: each file read
// takes a number, and a read that ends after a later one began is dropped, so that the last file
// chosen wins. Every reader of the core that a read makes is finished on every path.
import {Digest, ReadForCheck, ReadPieces, ReadWhole} from "./files.js";
import {RoomsAfterDownload, RoomsToAsk, StorageKeeps} from "./state.js";
import {RoomList} from "./words.js";

const kReadingShownAfter = 100;

// `core` (web/page/core.js); `state`, which it only reads; `dispatch(message)` hands a message to
// the page's loop; `run(effect)` runs a dialog ({type: "ask-discard"}, resolving with the answer);
// `savedEdits` (web/page/saved.js) offers a ROM's saved edits once it is open.
export function CreateOpening({core, state, dispatch, run, savedEdits}) {
  let fileNumber = 0;

  // The rooms edited after the last download, for the dialog to name.
  function AfterDownload() {
    const rooms = RoomsAfterDownload(state);
    return {named: rooms.length ? RoomList(state, rooms) : "", count: rooms.length};
  }

  // Asks before `action` replaces edits that are kept nowhere (or, where the storage does not
  // keep them beyond this window, any edits that no file known to be written holds); true when
  // it may go on.
  async function MayDiscardEdits(action, offeredAgain = false) {
    const rooms = RoomsToAsk(state);
    return rooms === 0 || run({type: "ask-discard", rooms, action, stored: StorageKeeps(state) && Boolean(state.rom?.hash),
                               fleeting: !state.storageProblem && !state.storageLasting, offeredAgain,
                               lastDownload: state.lastDownload, afterDownload: AfterDownload()});
  }

  // Marks the page as reading `file`, the file of `number`: the table takes no edit that the file
  // would replace, and a read that takes longer than a glance is said. (Nothing of the table
  // changes at once, which would cost a redraw of every field on every open.)
  function SetReading(file, number) {
    dispatch({type: "reading", number});
    setTimeout(() => {
      if (state.reading === number) dispatch({type: "reading-slow", number, name: file.name});
    }, kReadingShownAfter);
  }

  // Ends the read of the file of `number`, unless a later file is being read meanwhile.
  function EndReading(number) {
    if (state.reading === number) dispatch({type: "reading", number: 0});
  }

  // What the message line says of `file` refused, and why.
  const NotOpened = (file, why) => `${file.name} was not opened:\n${why}`;
  const Refuse = (file, why) => dispatch({type: "message", text: NotOpened(file, why)});

  // Opens `file` as the ROM, asking first if that discards edits. Returns true when it opened,
  // false when it was refused or kept out, and null when a later file took its place.
  async function OpenRom(file, number = ++fileNumber) {
    const checked = await ReadForCheck(file, core.leadingBytes);
    const refusal = core.CheckRom(checked, file.size);
    if (number !== fileNumber) return null;
    if (refusal) {
      Refuse(file, refusal);
      return false;
    }
    if (!(await MayDiscardEdits(`Opening ${file.name}`, true))) return false;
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
      savedEdits.Watch("");
      dispatch({type: "open", exits: opened.exits,
                rom: {name: file.name, size: bytes.length, rebuilt: opened.rebuilt,
                      copierHeader: opened.copierHeader, title: opened.title}});
    } finally {
      EndReading(number);
    }
    // The checksums, and the digest that keys the saved edits, which hold the page for a few
    // milliseconds, are taken once the table is shown.
    await new Promise((resolve) => requestAnimationFrame(() => setTimeout(resolve)));
    if (number !== fileNumber) return true;
    dispatch({type: "figures", figures: {crc32: core.RomCrc32()}});
    const [hash, sha1] = await Promise.all([Digest("SHA-256", bytes).catch(() => ""),
                                            Digest("SHA-1", bytes).catch(() => "")]);
    if (number !== fileNumber) return true;
    dispatch({type: "figures", figures: {sha1, hash}});
    if (!hash) dispatch({type: "storage", problem: "no Web Crypto"});
    savedEdits.Watch(hash);
    if (hash) await savedEdits.Offer();
    run({type: "save"});  // any edit made while the digest was taken
    return true;
  }

  // Reads `file` as RoomHeaders.txt piece by piece, so that a huge one is refused at its first
  // bad line, and takes its exits, asking first if that discards edits.
  async function LoadText(file, number = ++fileNumber) {
    const reader = core.TextReader(file.name);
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
      Refuse(file, read.message);
      return false;
    }
    if (!(await MayDiscardEdits(`Loading ${file.name}`)) || number !== fileNumber) return false;
    dispatch({type: "load", exits: read.exits, name: file.name});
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
        refusals.push(NotOpened(file, refusal || "Only one ROM is opened at a time"));
      }
    }
    // A text dropped with a ROM belongs to that ROM: when the ROM is not opened (refused, or kept
    // out by "Keep editing"), neither is its text.
    const romOpened = roms.length ? (await OpenRom(roms[0], number)) === true : refusals.length === 0;
    for (const text of texts) {
      if (number !== fileNumber) return;
      if (!state.rom || !romOpened) {
        refusals.push(NotOpened(text, state.rom ? "The ROM dropped with it was not opened" : "Open a ROM before its RoomHeaders.txt"));
        continue;
      }
      await LoadText(text, number);
    }
    if (refusals.length) dispatch({type: "message", text: refusals.join("\n")});
  }

  // Takes `file` as the source of the patch, or refuses it, too large or unreadable, with the
  // choice set back to the file as opened.
  async function TakePatchSource(file) {
    const rom = state.rom;
    const Refused = (why) => {
      dispatch({type: "message", text: `${file.name} was not taken as the patch's source:\n${why}`});
      dispatch({type: "patch-from", source: {kind: "opened"}});
    };
    const tooLarge = core.TooLarge(file.size);
    if (tooLarge) {
      Refused(tooLarge);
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
    dispatch({type: "message", text: ""});
    dispatch({type: "patch-from", source: {kind: "other", name: file.name, crc32, bytes}});
  }

  return {OpenRom, LoadText, OpenDropped, TakePatchSource, MayDiscardEdits};
}
