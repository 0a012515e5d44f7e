// Runs the Tamzil page: loads the core, makes the state and the views, and wires them. Each
// action of the user changes the state (web/page/state.js) through the core where bytes or text
// are judged (web/page/core.js), then has the views draw what changed; no view calls another.
import {kNoMemory, LoadCore} from "./core.js";
import * as State from "./state.js";
import {
  Digest, Download, ListenForFiles, ReadForCheck, ReadPieces, ReadWhole, SavedName, SaveThroughPicker,
} from "./files.js";
import {CreateStorage} from "./storage.js";
import * as Ownership from "./ownership.js";
import {CreateTable} from "./views/table.js";
import {CreatePicture} from "./views/picture.js";
import {CreateMap} from "./views/map.js";
import {CreateControls} from "./views/controls.js";
import {CreateFigures} from "./views/figures.js";
import {CreateStatus, RomStatus} from "./views/status.js";
import {AskDiscard, AskRestore, DialogOpen} from "./views/dialogs.js";
import {CreateAnnouncer} from "./views/announcer.js";
import {RoomList, RoomsWord, ShowNumber} from "./views/dom.js";

const kReadingShownAfter = 100;

async function Start() {
  const core = await LoadCore();
  const state = State.CreateState(core.roomCount, core.exitNames.length);
  // Every file chosen or dropped takes a new number; a read that ends after a later one began is
  // dropped, so that the last file chosen wins.
  let fileNumber = 0;

  const status = CreateStatus();
  const figures = CreateFigures();
  const announcer = CreateAnnouncer(core.exitNames);
  const storage = CreateStorage({
    problem(problem) {
      state.storageProblem = problem;
      ShowRomStatus();
    },
    shared(open) {
      if (!state.rom || state.sharedRom === open) return;
      state.sharedRom = open;
      ShowRomStatus();
    },
    lasting(kept) {
      if (state.storageLasting === kept) return;
      state.storageLasting = kept;
      ShowRomStatus();
    },
    saved: CheckOtherTabs,
    written() {
      if (state.sharedRom || state.differingRooms?.length) CheckOtherTabs();
    },
  });

  // The status names an opened ROM only once every row shows it, whatever asks for it meanwhile
  // (the storage's word comes while the rows are still filled).
  let tableMade = null;
  function ShowRomStatus() {
    if (state.reading) return;
    const show = () => { if (!state.reading) status.ShowStatus(RomStatus(state)); };
    if (tableMade) tableMade.WhenFilled(show);
    else show();
  }

  // ---- The saved edits ----

  // The exits of edits that the storage holds, read as strictly as any file: {exits, kept} (kept
  // null when it holds none), or null when there are none or they are damaged.
  function ReadStored(stored) {
    if (!stored) return null;
    const read = core.ReadText(String(stored.text));
    if (!read.ok) return null;
    const kept = typeof stored.kept === "string" ? core.ReadText(stored.kept) : null;
    return {exits: read.exits, kept: kept?.ok ? kept.exits : null};
  }

  // Records that the saved edits of rooms that another tab wrote are to go with this tab's next
  // save, once this tab takes them as its own.
  let dropWithSave = [];

  // Asks the storage to save the open ROM's edits once the page is idle: this tab's records of
  // the rooms that it changed since its last save, taken from the state as it is at that time.
  function SaveEdits() {
    const hash = state.rom?.hash;
    if (!hash) return;
    storage.Save(hash, () => {
      if (state.rom?.hash !== hash) return null;
      const changes = Ownership.OwnChanges(state, storage.tab, Date.now());
      const drop = dropWithSave;
      dropWithSave = [];
      return changes || drop.length ? {put: [], remove: [], ...changes, drop} : null;
    }, () => Ownership.WriteAllAgain(state));
  }

  // Another tab saved `rooms` of the open ROM, or this tab saved while another has it open: says
  // which rooms that this tab edited differ from the other tab's later edit of them.
  async function CheckOtherTabs(rooms) {
    const hash = state.rom?.hash;
    if (!hash) return;
    const records = await storage.Records(hash);
    if (state.rom?.hash !== hash) return;
    const differing = Ownership.Differing(state, records, storage.tab);
    const before = new Set(state.differingRooms);
    state.differingRooms = differing;
    const fresh = differing.filter((room) => !before.has(room) && (!rooms || rooms.includes(room)));
    if (fresh.length) {
      announcer.Say(`${RoomList(state, fresh)} changed in another tab of this ROM: this tab keeps its own edits.`);
    }
    if (fresh.length || differing.length !== before.size) ShowRomStatus();
  }

  // Offers the edits that the browser kept for the open ROM, from an earlier visit or another
  // tab. Edits that an earlier page kept in localStorage are moved over first.
  async function OfferStoredEdits() {
    const {hash, name} = state.rom;
    const loaded = await storage.Load(hash);
    if (state.rom?.hash !== hash) return;
    const records = loaded.records;
    if (loaded.legacy) {
      const read = ReadStored(loaded.legacy);
      if (!read) {
        if (!(await AskRestore(loaded.legacy.rooms, name, loaded.legacy.savedAt))) {
          await storage.MoveLegacy(hash, []);
          return;
        }
        status.ShowMessage(`The saved edits were not restored:\n${core.ReadText(String(loaded.legacy.text)).message}`);
        return;
      }
      const moved = Ownership.RecordsOfTexts(state, read.exits, read.kept ?? state.romExits, "localStorage",
                                             Date.parse(loaded.legacy.savedAt) || 0);
      await storage.MoveLegacy(hash, moved);
      records.push(...moved);
    }
    const offered = Ownership.Offered(state, records);
    if (!offered || state.rom?.hash !== hash) return;
    if (!(await AskRestore(offered.rooms, name, offered.savedAt ? new Date(offered.savedAt).toISOString() : ""))) {
      await storage.Discard(hash);
      return;
    }
    if (state.rom?.hash !== hash) return;
    State.RestoreEdits(state, offered.exits, offered.kept);
    // The restored rooms become this tab's own, written with it, and the records of tabs that
    // are no longer open go in the same save.
    Ownership.WriteAllAgain(state);
    dropWithSave = Ownership.Unowned(records, storage.tab, loaded.openTabs).filter(([owner]) => owner !== storage.tab);
    ShowExitsChange();
    storage.Flush();
    announcer.Say(`Restored the edits of ${RoomsWord(State.EditedRooms(state).length)}.`);
  }

  // ---- The views ----

  const table = CreateTable(core.roomCount, core.exitNames, {
    onFieldInput: OnFieldInput,
    onFieldCommit(room) {
      table.ShowRooms(state, [room]);  // the text as typed becomes the number as shown
      State.RecordStep(state);
      controls.Show(state);
    },
    onSelectRoom: SelectRoom,
    mayEdit: () => state.rom !== null && state.reading === 0,
  });
  tableMade = table;
  const picture = CreatePicture(core.exitNames, core.Destination, SelectRoom,
                                () => table.FocusRoom(state.view.selectedRoom));
  const map = CreateMap(core.roomCount, core.exitNames, core.Destination, {
    onSelectRoom(room) {
      SelectRoom(room, false);
      table.ScrollToRoom(room);
    },
    onChoice: SetChoice,
    onDownloadMap() {
      const name = `${state.rom.name.replace(/\.[^.]*$/, "") || state.rom.name}-map.svg`;
      Download(name, new TextEncoder().encode(map.MapFile(state)), "image/svg+xml");
    },
  });
  // Draws the map, unless an open has put it off until the table is shown; the benchmark reads
  // how long the last draw took.
  let mapPutOff = false;
  function DrawMap() {
    if (mapPutOff) return;
    const started = performance.now();
    map.Draw(state);
    window.tamzilMapMilliseconds = performance.now() - started;
  }
  const controls = CreateControls(core.roomCount, {
    onSelectRoom: SelectRoom,
    onChoice: SetChoice,
    onStep: StepHistory,
    onPatchFrom(kind) {
      SetPatchFrom(kind === "headerless"
        ? {kind, name: `${state.rom.name} without its copier header`, crc32: core.HeaderlessCrc32()}
        : {kind: "opened"});
    },
    onPatchSource: TakePatchSource,
    onGoTo(room, problem) {
      if (problem) {
        announcer.Say(`Not gone to a room: ${problem}.`);
        return;
      }
      SelectRoom(room, true);
      announcer.Say(`Room ${ShowNumber(state, room)}.`);
    },
    onRevertRoom() {
      const room = state.view.selectedRoom;
      State.RevertRoom(state, room);
      ShowExitsChange();
      announcer.Say(`Reverted room ${ShowNumber(state, room)} to the ROM's exits.`);
    },
    async onRevertAll() {
      if (!(await MayDiscardEdits("Reverting all rooms"))) return;
      State.RevertAll(state);
      ShowExitsChange();
      announcer.Say("Reverted all rooms to the ROM's exits.");
    },
    onDownloadText() {
      const text = core.FormatText(state.exits);
      if (!text.ok) {
        status.ShowMessage(text.message);
        return;
      }
      Downloaded("RoomHeaders.txt", new TextEncoder().encode(text.text), "text/plain");
    },
    // Downloads the new ROM or its patch, either of which holds the edits.
    onDownloadRom(patch) {
      const from = state.patchFrom;
      const built = patch && from.kind !== "opened"
        ? core.BuildPatchFrom(state.exits, from.kind === "other" ? from.bytes : null)
        : core.BuildRom(state.exits, patch);
      if (!built.ok) {
        status.ShowMessage(built.message);
        return;
      }
      Downloaded(core.NewFileName(state.rom.name, patch), built.bytes, "application/octet-stream");
    },
  });

  // Hands the download `name` to the browser. The storage keeps the edits all the same: the page
  // cannot know whether the browser saved the file or cancelled it. Where the storage does not
  // keep the edits beyond this window, the file is saved through the browser's file picker where
  // it has one, which says when the file is written.
  async function Downloaded(name, bytes, type) {
    if (!State.StorageKeeps(state)) {
      const rom = state.rom;
      const saved = await SaveThroughPicker(SavedName(name), bytes, type);
      if (state.rom !== rom) return;
      if (saved === "cancelled") {
        announcer.Say(`Not saved: the choice of where to save ${SavedName(name)} was cancelled.`);
        return;
      }
      if (saved === "written") {
        State.Downloaded(state, SavedName(name), new Date(), true);
        SaveEdits();
        controls.Show(state);
        announcer.Say(`Saved ${SavedName(name)}.`);
        return;
      }
    }
    const saved = Download(name, bytes, type);
    State.Downloaded(state, saved, new Date());
    SaveEdits();
    announcer.Say(`Downloading ${saved}.`);
  }

  function SetPatchFrom(source) {
    State.SetPatchFrom(state, source);
    figures.ShowPatchFrom(state.patchFrom);
    controls.Show(state);
    const {kind, name} = state.patchFrom;
    announcer.Say(`The patch is made from ${kind === "opened" ? "the file as opened" : name}.`);
  }

  // Takes `file` as the source of the patch, or refuses it, too large or unreadable, with the
  // choice set back to the file as opened.
  async function TakePatchSource(file) {
    const rom = state.rom;
    const Refuse = (why) => {
      status.ShowMessage(`${file.name} was not taken as the patch's source:\n${why}`);
      SetPatchFrom({kind: "opened"});
    };
    if (file.size > core.largestRom) {
      Refuse(`The file has ${file.size} bytes, more than the page can hold (${core.largestRom} bytes)`);
      return;
    }
    let bytes;
    try {
      bytes = new Uint8Array(await file.arrayBuffer());
    } catch (error) {
      if (state.rom === rom) Refuse(`It could not be read (${error.name})`);
      return;
    }
    if (state.rom !== rom) return;
    const crc32 = core.Crc32(bytes);
    if (crc32 === null) {
      Refuse(kNoMemory);
      return;
    }
    status.ShowMessage(State.FirstProblem(state));
    SetPatchFrom({kind: "other", name: file.name, crc32, bytes});
  }

  function StepHistory(by) {
    if (!State.StepHistory(state, by)) return;
    const changes = state.history[by < 0 ? state.historyAt : state.historyAt - 1];
    ShowExitsChange();
    announcer.SayStep(state, by, changes.map((change) => ({...change, place: State.FieldPlace(state, change.field)})));
  }

  // After a change of many exits that the page made (a loaded file, undo, a revert, restored
  // edits): the fields, the store, the picture, the controls. No field stays invalid.
  function ShowExitsChange() {
    table.ShowRooms(state, null, {fromCore: true});
    status.ShowMessage("");
    SaveEdits();
    picture.Draw(state);
    DrawMap();
    controls.Show(state);
    announcer.SayCountLater(State.EditedRooms(state).length);
    if (!controls.HandFocusOn()) table.FocusCurrent();
  }

  function OnFieldInput({room, exit, plane, field, text, input}) {
    const read = core.ReadField(exit, plane, text, state.view.hexadecimal);
    if (read.ok) {
      State.SetField(state, field, read.number);
    } else {
      State.RefuseField(state, field, `Room ${ShowNumber(state, room)}: ${read.message}`);
    }
    table.ShowRooms(state, [room], {typing: input});
    // The message names the first problem that is left, so the user sees what still blocks.
    status.ShowMessage(State.FirstProblem(state));
    SaveEdits();
    controls.Show(state);
    announcer.SayCountLater(State.EditedRooms(state).length);
    if (room === state.view.selectedRoom) picture.Draw(state);
    DrawMap();
  }

  // Selects `room`; with `focus`, as a link does, it scrolls there and puts the focus on its first
  // field, showing every room first when the filter hides this one.
  function SelectRoom(room, focus) {
    const previous = state.view.selectedRoom;
    State.SetChoice(state, "selectedRoom", room);
    table.ShowSelected(previous, room);
    if (focus && state.view.onlyChanged && !State.RoomEdited(state, room)) {
      SetChoice("onlyChanged", false);
      controls.ShowChoices(state);
      status.ShowStatus(`Showing every room: room ${ShowNumber(state, room)} has no edits.`);
    }
    controls.Show(state);
    if (focus) table.FocusRoom(room);
    picture.Draw(state);
    DrawMap();
  }

  function SetChoice(choice, value) {
    State.SetChoice(state, choice, value);
    if (choice === "onlyChanged") {
      table.ShowFilter(state);
      const edited = State.EditedRooms(state).length;
      announcer.Say(value ? `Showing only the rooms that changed: ${edited === 0 ? "none" : RoomsWord(edited)}.`
                          : `Showing every room, ${state.roomCount} rooms.`);
    } else if (choice === "hexadecimal") {
      storage.SetHexadecimal(value);
      table.ShowNumbers(state);
      if (state.rom) table.ShowRooms(state);
      picture.Draw(state);
    }
    DrawMap();
    controls.Show(state);
  }

  // Asks before `action` replaces edits that are kept nowhere (or, where the storage refuses
  // them, any edits); true when it may go on.
  async function MayDiscardEdits(action, offeredAgain = false) {
    const rooms = State.RoomsToAsk(state);
    return rooms === 0 || AskDiscard(rooms, action, {stored: State.StorageKeeps(state) && Boolean(state.rom?.hash),
                                                     fleeting: !state.storageProblem && !state.storageLasting,
                                                     offeredAgain, lastDownload: state.lastDownload});
  }

  // ---- The files ----

  // Marks the page as reading `file`, the file of `number`: the table takes no edit that the file
  // would replace, and a read that takes longer than a glance is said. (Nothing of the table
  // changes at once, which would cost a redraw of every field on every open.)
  function SetReading(file, number) {
    state.reading = number;
    controls.Show(state);  // a text chosen now would go to the ROM being replaced
    setTimeout(() => {
      if (state.reading !== number) return;
      status.ShowStatus(`Reading ${file.name}\u2026`);
      table.ShowBusy(true);
    }, kReadingShownAfter);
  }

  // Ends the read of the file of `number`, unless a later file is being read meanwhile.
  function EndReading(number) {
    if (state.reading !== number) return;
    state.reading = 0;
    table.ShowOpen(state.rom !== null);
    controls.Show(state);
    // The status says what is open once every row shows it.
    table.WhenFilled(() => {
      if (state.reading) return;
      table.ShowBusy(false);
      ShowRomStatus();
    });
  }

  function Refuse(file, why) {
    status.ShowMessage(`${file.name} was not opened:\n${why}`);
  }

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
      State.OpenRom(state, {name: file.name, size: bytes.length, rebuilt: opened.rebuilt,
                            copierHeader: opened.copierHeader, title: opened.title}, opened.exits);
      storage.Reset();
      storage.Watch("");
      announcer.SetCount(0);
      table.ShowRooms(state, null, {fromCore: true, firstScreen: true});
      status.ShowMessage("");
      figures.Show(state.rom);
      figures.ShowPatchFrom(state.patchFrom);
      table.ShowOpen(true);
      // The map, whose every cell changes, is drawn in the frame after the one that shows the table.
      mapPutOff = true;
      SelectRoom(state.view.selectedRoom, false);
      // What the benchmark reads: from the chosen file to the first screen filled, to the next
      // frame drawn with it, and to every row filled.
      window.tamzilOpenMilliseconds = performance.now() - started;
      window.tamzilFilledMilliseconds = undefined;
      table.WhenFilled(() => { window.tamzilFilledMilliseconds = performance.now() - started; });
      requestAnimationFrame(() => setTimeout(() => {
        window.tamzilShownMilliseconds = performance.now() - started;
        mapPutOff = false;
        DrawMap();
      }));
    } finally {
      EndReading(number);
    }
    // The checksums, and the digest that keys the saved edits, which hold the page for a few
    // milliseconds, are taken once the table is shown.
    await new Promise((resolve) => requestAnimationFrame(() => setTimeout(resolve)));
    if (number !== fileNumber) return true;
    state.rom.crc32 = core.RomCrc32();
    figures.Show(state.rom);
    const [hash, sha1] = await Promise.all([Digest("SHA-256", bytes).catch(() => ""),
                                            Digest("SHA-1", bytes).catch(() => "")]);
    if (number !== fileNumber) return true;
    state.rom.sha1 = sha1;
    figures.Show(state.rom);
    if (!hash) {
      state.storageProblem = "no Web Crypto";
      ShowRomStatus();
    }
    state.rom.hash = hash;
    storage.Watch(hash);
    if (hash) await OfferStoredEdits();
    SaveEdits();  // any edit made while the digest was taken
    return true;
  }

  // Reads `file` as RoomHeaders.txt piece by piece, so that a huge one is refused at its first
  // bad line, and takes its exits, asking first if that discards edits.
  async function LoadText(file, number = ++fileNumber) {
    const reader = core.TextReader();
    for await (const piece of ReadPieces(file)) {
      if (number !== fileNumber) return false;
      if (!reader.Feed(piece)) break;
    }
    const read = reader.Finish();
    if (!read.ok) {
      Refuse(file, read.message);
      return false;
    }
    if (!(await MayDiscardEdits(`Loading ${file.name}`)) || number !== fileNumber) return false;
    State.LoadExits(state, read.exits);
    ShowExitsChange();
    const edited = State.EditedRooms(state).length;
    announcer.Say(`Loaded ${file.name}: it edits ${edited === 0 ? "no room" : RoomsWord(edited)}.`);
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
    if (refusals.length) status.ShowMessage(refusals.join("\n"));
  }

  // ---- Wiring ----

  State.SetChoice(state, "hexadecimal", storage.Hexadecimal());
  controls.ShowChoices(state);
  table.Build();
  table.ShowNumbers(state);
  mapPutOff = true;  // the map is built once the page is ready for a file
  SelectRoom(0, false);
  controls.Listen(() => state);
  ListenForFiles({onRom: (file) => OpenRom(file), onText: (file) => LoadText(file), onDrop: OpenDropped,
                  mayDrop: () => !DialogOpen()});

  // Ctrl+Z and Ctrl+Shift+Z or Ctrl+Y step through the page's edits, except in a field whose
  // own typing the browser can still undo.
  document.addEventListener("keydown", (event) => {
    if (!(event.ctrlKey || event.metaKey) || event.altKey || DialogOpen()) return;
    const key = event.key.toLowerCase();
    if (key !== "z" && key !== "y") return;
    const field = event.target;
    if (field.tagName === "INPUT" && field.type !== "file" && field.type !== "checkbox" &&
        (field.fieldIndex === undefined || table.HasOwnTyping(field))) {
      return;
    }
    event.preventDefault();
    StepHistory(key === "y" || event.shiftKey ? 1 : -1);
  });
  window.addEventListener("beforeunload", (event) => {
    if (State.RoomsToAsk(state) === 0) return;
    event.preventDefault();
    event.returnValue = "";
  });
  document.body.dataset.ready = "true";
  setTimeout(() => {
    mapPutOff = false;
    DrawMap();
  });
}

Start();
