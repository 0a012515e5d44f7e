// Runs the Tamzil page: files in and out, the table of exits and the picture of where they lead.
// Every decision about bytes and text is the core's (web/tamzil_web.cpp); this only shows it.
// Compiled in as the module's post-js, so the module's heap and functions are in scope here.
(() => {
  "use strict";

  const byId = (id) => document.getElementById(id);
  const kSvg = "http://www.w3.org/2000/svg";
  const kMostIncoming = 6;

  const kTextPiece = 1 << 20;
  const kMostUndoSteps = 1000;
  const kReadingShownAfter = 100;
  const kReadWholeBelow = 16 << 20;
  const kStoragePrefix = "tamzil-edits-";

  let roomCount = 0;
  let exitNames = [];
  let romName = "";
  let romHash = "";
  let selectedRoom = 0;
  // inputs[room][exit][plane ? 1 : 0], and the fields whose text is not a number in range.
  const inputs = [];
  const invalid = new Map();
  // The exits as RoomHeaders.txt text: as last downloaded (or opened, or loaded from a file),
  // and every state that Undo and Redo step through, the current one at `historyAt`.
  let keptText = "";
  let history = [];
  let historyAt = 0;
  // Every file chosen or dropped takes a new number; a read that ends after a later one began is
  // dropped, so that the last file chosen wins.
  let fileNumber = 0;
  // The text of the focused field when it took the focus: while it differs, the field's own
  // undo is the browser's.
  let focusedText = null;
  let storageRefused = false;
  // What the status says of the open ROM, and the number of the file being read, if any.
  let romStatus = "";
  let readingNumber = 0;
  // Room numbers and exit values in hexadecimal, as the user chose; and the field that the table's
  // one Tab stop leads to.
  let hexadecimal = false;
  let currentField = null;
  const kHexadecimalKey = "tamzil-hexadecimal";
  const kFieldsInRow = 10;
  const kFieldMargin = 6;

  // Copies `bytes` into the module's heap for the call `use(pointer, length)`, and gives what it
  // returns; null, with no call, when the heap has no room for them.
  function WithHeapCopy(bytes, use) {
    const pointer = _malloc(Math.max(bytes.length, 1));
    if (!pointer) return null;
    try {
      HEAPU8.set(bytes, pointer);
      return use(pointer, bytes.length);
    } finally {
      _free(pointer);
    }
  }

  function WithHeapString(text, use) {
    const size = lengthBytesUTF8(text) + 1;
    const pointer = _malloc(size);
    if (!pointer) return null;
    try {
      stringToUTF8(text, pointer, size);
      return use(pointer);
    } finally {
      _free(pointer);
    }
  }

  function ShowMessage(text) {
    byId("message").textContent = text;
  }

  function ShowStatus(text) {
    byId("status").textContent = text;
  }

  function Hex(number) {
    return `0x${number.toString(16).toUpperCase()}`;
  }

  // A room number or an exit value as the page shows it; a plane is 0 to 3 either way.
  function ShowNumber(number) {
    return hexadecimal ? Hex(number) : String(number);
  }

  // A file that was not opened or loaded changes nothing; the message says which and why.
  function Refuse(file, why) {
    ShowMessage(`${file.name} was not opened:\n${why}`);
  }

  function CoreMessage() {
    return UTF8ToString(_TamzilMessage());
  }

  // Whether the module's memory can give `size` bytes more, asked before a call that needs them,
  // since the core cannot say it ran out.
  function CanAllocate(size) {
    const pointer = _malloc(Math.max(size, 1));
    if (!pointer) return false;
    _free(pointer);
    return true;
  }

  // Gives the core the exits of a whole RoomHeaders.txt `text`; false, and the message, when its
  // strict reader refuses it.
  function LoadCoreText(text) {
    return WithHeapCopy(new TextEncoder().encode(text), (pointer, size) => _TamzilLoadText(pointer, size));
  }

  // Gives the core the text of one field, read in the base that the page shows.
  function SetCoreField(room, exit, plane, text) {
    return WithHeapString(text, (pointer) => _TamzilSetExitField(room, exit, plane, pointer, hexadecimal ? 1 : 0));
  }

  function CoreText() {
    _TamzilBuildText();
    return new TextDecoder("latin1").decode(BuiltBytes());
  }

  function EditedRooms() {
    const rooms = [];
    if (!romName) return rooms;
    for (let room = 0; room < roomCount; ++room) if (_TamzilRoomEdited(room)) rooms.push(room);
    return rooms;
  }

  function RoomsWord(count) {
    return count === 1 ? "1 room" : `${count} rooms`;
  }

  // Edits that no download, no loaded file and no opened ROM holds: the number of rooms whose
  // exits differ from the last of those, or 0.
  function UnkeptEdits() {
    if (!romName || EditedRooms().length === 0) return 0;
    const lines = CoreText().split("\n");
    const kept = keptText.split("\n");
    return lines.filter((line, at) => line !== kept[at]).length;
  }

  // Shows the page's own dialog and resolves with the value of the button chosen, or "" when it
  // was closed with Escape (where `closable`). The first button named `focus` gets the focus.
  function AskChoice({title, text, buttons, closable = true}) {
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

  // Asks before `action` replaces edits that are kept nowhere; true when it may go on.
  async function MayDiscardEdits(action) {
    const edited = UnkeptEdits();
    if (edited === 0) return true;
    const answer = await AskChoice({
      title: "Discard your edits?",
      text: `${RoomsWord(edited)} edited and not downloaded. ${action} discards these edits.`,
      buttons: [{label: "Discard edits", value: "discard", secondary: true},
                {label: "Keep editing", value: "keep", focus: true}],
    });
    return answer === "discard";
  }

  // ---- The browser's storage: the edits of each ROM, kept by the SHA-256 of its file ----

  // The digest of `bytes` by Web Crypto's `algorithm`, in lowercase hexadecimal.
  async function Digest(algorithm, bytes) {
    const digest = await crypto.subtle.digest(algorithm, bytes);
    return [...new Uint8Array(digest)].map((byte) => byte.toString(16).padStart(2, "0")).join("");
  }

  function StorageFailed(error) {
    if (storageRefused) return;
    storageRefused = true;
    romStatus += ` Edits cannot be saved in this browser (${error.name}): download them to keep them.`;
    ShowStatus(romStatus);
  }

  function SaveEdits() {
    if (!romHash) return;
    try {
      const key = kStoragePrefix + romHash;
      const rooms = EditedRooms().length;
      if (rooms === 0) {
        localStorage.removeItem(key);
      } else {
        // What was last downloaded is saved too, so that a restored session asks only for what
        // no download holds.
        localStorage.setItem(key, JSON.stringify({text: CoreText(), kept: keptText, rooms,
                                                  savedAt: new Date().toISOString()}));
      }
    } catch (error) {
      StorageFailed(error);
    }
  }

  function StoredEdits(hash) {
    try {
      const stored = localStorage.getItem(kStoragePrefix + hash);
      if (stored === null) return null;
      try {
        return JSON.parse(stored);
      } catch {
        return {text: stored, rooms: 0, savedAt: ""};  // damaged: the reader will say how
      }
    } catch (error) {
      StorageFailed(error);
      return null;
    }
  }

  function ForgetEdits(hash) {
    try {
      localStorage.removeItem(kStoragePrefix + hash);
    } catch (error) {
      StorageFailed(error);
    }
  }

  function BuiltBytes() {
    return HEAPU8.slice(_TamzilBuiltData(), _TamzilBuiltData() + _TamzilBuiltSize());
  }

  function FieldName(room, exit, plane) {
    return `Room ${room} ${exitNames[exit]} ${plane ? "plane" : "value"}`;
  }

  function BuildTable() {
    // The rows are laid out as grids, so their table roles are said outright.
    const head = document.createElement("tr");
    head.setAttribute("role", "row");
    head.innerHTML = "<th scope=col role=columnheader>Room</th>";
    // Each exit's name stands in its cell too, shown where the exits wrap on a narrow screen.
    const labels = exitNames.map((name) => {
      const label = document.createElement("small");
      label.textContent = name;
      label.setAttribute("aria-hidden", "true");
      return label;
    });
    for (const name of exitNames) {
      const cell = document.createElement("th");
      cell.scope = "col";
      cell.setAttribute("role", "columnheader");
      // A long name may break after its slash, so that five exits fit at 1024 pixels.
      const [first, second] = name.split("/");
      if (second === undefined) {
        cell.append(name);
      } else {
        cell.append(`${first}/`, document.createElement("wbr"), second);
      }
      cell.append(document.createElement("br"));
      cell.append(Object.assign(document.createElement("small"), {textContent: "value-plane"}));
      head.append(cell);
    }
    byId("rooms-head").append(head);

    const rows = document.createDocumentFragment();
    for (let room = 0; room < roomCount; ++room) {
      const row = document.createElement("tr");
      row.id = `room-${room}`;
      row.dataset.room = room;
      row.setAttribute("role", "row");
      const number = document.createElement("th");
      number.scope = "row";
      number.setAttribute("role", "rowheader");
      number.textContent = ShowNumber(room);
      row.append(number);
      inputs.push([]);
      for (let exit = 0; exit < exitNames.length; ++exit) {
        const cell = document.createElement("td");
        cell.setAttribute("role", "gridcell");
        cell.append(labels[exit].cloneNode(true));
        const pair = [];
        for (const plane of [0, 1]) {
          const input = document.createElement("input");
          input.className = plane ? "exit plane" : "exit";
          input.inputMode = "numeric";
          input.autocomplete = "off";
          input.tabIndex = -1;
          input.setAttribute("aria-label", FieldName(room, exit, plane));
          input.dataset.room = room;
          input.dataset.exit = exit;
          input.dataset.plane = plane;
          pair.push(input);
          cell.append(input);
          if (!plane) cell.append("-");
        }
        inputs[room].push(pair);
        row.append(cell);
      }
      rows.append(row);
    }
    byId("rooms").append(rows);
    SetCurrentField(inputs[0][0][0]);
  }

  // The grid is one Tab stop: the field that had the focus last (roving tabindex).
  function SetCurrentField(input) {
    if (currentField === input) return;
    if (currentField) currentField.tabIndex = -1;
    currentField = input;
    input.tabIndex = 0;
  }

  function MarkValid(input) {
    invalid.delete(input);
    input.removeAttribute("aria-invalid");
    input.setCustomValidity("");
  }

  // Shows the exits as the core holds them, each marked against the ROM's own. A field set from
  // the core (`fromCore`: another ROM, a loaded text, undo, restore) drops its own invalid text.
  function ShowRoom(room, fromCore = false, typing = null) {
    let changed = false;
    for (let exit = 0; exit < exitNames.length; ++exit) {
      for (const plane of [0, 1]) {
        const input = inputs[room][exit][plane];
        if (fromCore && invalid.has(input)) MarkValid(input);
        const edited = _TamzilExit(room, exit, plane, 0);
        const own = _TamzilExit(room, exit, plane, 1);
        const shown = plane ? String(edited) : ShowNumber(edited);
        // The field being typed in keeps its text as typed until the edit is committed.
        if (!invalid.has(input) && input !== typing && input.value !== shown) input.value = shown;
        const differs = edited !== own;
        // Only what changes is touched, so that opening a ROM restyles no more than it must.
        if (input.classList.contains("edited") !== differs) input.classList.toggle("edited", differs);
        const title = differs ? `edited; the ROM has ${plane ? own : ShowNumber(own)}` : "";
        if (input.title !== title) input.title = title;
        changed = changed || differs;
      }
    }
    const row = inputs[room][0][0].closest("tr");
    if (row.classList.contains("changed") !== changed) row.classList.toggle("changed", changed);
  }

  function ShowAllRooms() {
    for (let room = 0; room < roomCount; ++room) ShowRoom(room, true);
    ShowMessage("");
  }

  // The downloads, undo and redo, the revert buttons, the count and list of edited rooms.
  function UpdateControls() {
    const ready = romName !== "" && invalid.size === 0;
    byId("download-text").disabled = !ready;
    byId("download-rom").disabled = !ready;
    byId("download-patch").disabled = !ready;
    byId("undo").disabled = !romName || historyAt === 0;
    byId("redo").disabled = !romName || historyAt >= history.length - 1;
    const edited = EditedRooms();
    const revertRoom = byId("revert-room");
    revertRoom.textContent = `Revert room ${ShowNumber(selectedRoom)}`;
    revertRoom.disabled = !romName || !edited.includes(selectedRoom);
    byId("revert-all").disabled = edited.length === 0;
    byId("edited-count").textContent = edited.length ? `${RoomsWord(edited.length)} edited` : "No room edited";
    byId("edited-list").replaceChildren(...edited.map((room) => {
      const link = RoomLink(document.createElement("a"), room);
      link.textContent = `Room ${ShowNumber(room)}`;
      const item = document.createElement("li");
      item.append(link);
      return item;
    }));
    byId("no-edits").hidden = !(document.body.classList.contains("only-changed") && edited.length === 0);
    // A button that the change disabled (the last Undo, a revert) hands the focus on to one of its
    // neighbours that can still act, so that the keyboard does not fall to the page.
    const focused = document.activeElement;
    if (focused && focused.disabled && focused.closest(".edits") && !byId("choice").open) {
      const next = [...document.querySelectorAll(".edits button")].find((button) => !button.disabled);
      (next || currentField).focus({preventScroll: true});
    }
  }

  // Records the exits as they are now as one step of Undo, unless nothing changed.
  function RecordStep() {
    const text = CoreText();
    if (text === history[historyAt]) return;
    history = history.slice(0, historyAt + 1);
    history.push(text);
    if (history.length > kMostUndoSteps) history.shift();
    historyAt = history.length - 1;
  }

  // After any change of the exits that the core made: the fields, the store, the controls. A
  // focused field set so has nothing of its own typed that the browser could undo.
  function ShowCoreChange() {
    ShowAllRooms();
    if (focusedText !== null) focusedText = document.activeElement.value;
    SaveEdits();
    DrawPicture();
    UpdateControls();
  }

  function StepTo(at) {
    if (!romName || at < 0 || at >= history.length || at === historyAt) return;
    historyAt = at;
    LoadCoreText(history[at]);
    ShowCoreChange();
  }

  function OnFieldInput(event) {
    const input = event.target;
    const room = Number(input.dataset.room);
    const exit = Number(input.dataset.exit);
    const plane = Number(input.dataset.plane);
    const ok = SetCoreField(room, exit, plane, input.value);
    if (ok) {
      MarkValid(input);
    } else {
      const problem = `Room ${ShowNumber(room)}: ${CoreMessage()}`;
      // The core goes back to the field's committed value, so that a prefix of the invalid text
      // ("30" of "300") is never saved, drawn or counted as an edit.
      if (focusedText !== null) {
        SetCoreField(room, exit, plane, focusedText);
      }
      invalid.set(input, problem);
      input.setAttribute("aria-invalid", "true");
      input.setCustomValidity(problem);
    }
    ShowRoom(room, false, input);
    // The message names the first problem that is left, so the user sees what still blocks.
    ShowMessage(invalid.size ? [...invalid.values()][0] : "");
    SaveEdits();
    UpdateControls();
    if (room === selectedRoom) DrawPicture();
  }

  // Marks the page as reading `file`, the file of `number`: the table takes no edit that the file
  // would replace, and a read that takes longer than a glance is said. (Nothing of the table
  // changes at once, which would cost a redraw of every field on every open.)
  function SetReading(file, number) {
    readingNumber = number;
    byId("text-file").disabled = true;  // a text chosen now would go to the ROM being replaced
    setTimeout(() => {
      if (readingNumber !== number) return;
      ShowStatus(`Reading ${file.name}\u2026`);
      byId("rooms-fields").setAttribute("aria-busy", "true");
    }, kReadingShownAfter);
  }

  // Ends the read of the file of `number`, unless a later file is being read meanwhile.
  function EndReading(number) {
    if (readingNumber !== number) return;
    readingNumber = 0;
    byId("text-file").disabled = !romName;
    byId("rooms-fields").removeAttribute("aria-busy");
    byId("rooms-fields").disabled = !romName;
    ShowStatus(romStatus || "Open a ROM, or drop it on the page.");
  }

  // Reads what the page needs of `file` to judge it as a ROM: a small file whole, at the cost of
  // one read, and of a larger one only the leading bytes that the table check needs, so that a
  // wrong file of any size is refused at once.
  async function ReadForCheck(file) {
    const size = file.size <= kReadWholeBelow ? file.size : _TamzilLeadingBytes();
    return new Uint8Array(await file.slice(0, size).arrayBuffer());
  }

  // "" when `bytes`, the start of `file` or all of it, make a ROM that the page can open, else the
  // core's message.
  function RomRefusal(file, bytes) {
    const leading = bytes.subarray(0, _TamzilLeadingBytes());
    return WithHeapCopy(leading, (pointer, size) => _TamzilCheckRom(pointer, size, file.size)) ? ""
                                                                                             : CoreMessage();
  }

  // Opens `file` as the ROM, asking first if that discards edits. Returns true when it opened,
  // false when it was refused or kept out, and null when a later file took its place.
  async function OpenRom(file, number = ++fileNumber) {
    const started = performance.now();
    const checked = await ReadForCheck(file);
    const refusal = RomRefusal(file, checked);
    if (number !== fileNumber) return null;
    if (refusal) {
      Refuse(file, refusal);
      return false;
    }
    if (!(await MayDiscardEdits(`Opening ${file.name}`))) return false;
    if (number !== fileNumber) return null;
    SetReading(file, number);
    let bytes;
    try {
      bytes = checked.length === file.size ? checked : new Uint8Array(await file.arrayBuffer());
      if (number !== fileNumber) return null;
      // The core keeps a copy of its own beside the one it is given.
      const opened = CanAllocate(2 * bytes.length) ? WithHeapCopy(bytes, _TamzilOpenRom) : null;
      if (opened === null) {
        Refuse(file, "There is not enough memory for it in this browser: rebuild it with the command-line tool, Tamzil");
        return false;
      }
      if (!opened) {
        Refuse(file, CoreMessage());
        return false;
      }
      romName = file.name;
      romHash = "";
      keptText = CoreText();
      history = [keptText];
      historyAt = 0;
      ShowAllRooms();
      const rebuilt = _TamzilRomRebuilt() === 1;
      romStatus = `${file.name}: ${rebuilt ? "rebuilt" : "original"} ROM, ${roomCount} rooms.`;
      ShowIdentity(file.name, bytes.length, rebuilt);
      storageRefused = false;
      document.body.classList.remove("no-rom");
      byId("text-file").disabled = false;
      SelectRoom(selectedRoom, false);
      UpdateControls();
      // What the benchmark reads: from the chosen file to the table filled, and to the next frame
      // drawn with it.
      window.tamzilOpenMilliseconds = performance.now() - started;
      requestAnimationFrame(() => setTimeout(() => {
        window.tamzilShownMilliseconds = performance.now() - started;
      }));
    } finally {
      EndReading(number);
    }
    // The checksums, and the digest that keys the saved edits, which hold the page for a few
    // milliseconds, are taken once the table is shown.
    await new Promise((resolve) => requestAnimationFrame(() => setTimeout(resolve)));
    if (number !== fileNumber) return true;
    byId("rom-crc32").textContent = (_TamzilRomCrc32() >>> 0).toString(16).toUpperCase().padStart(8, "0");
    const [hash, sha1] = await Promise.all([Digest("SHA-256", bytes).catch(() => ""),
                                            Digest("SHA-1", bytes).catch(() => "")]);
    if (number !== fileNumber) return true;
    byId("rom-sha1").textContent = sha1 || "not available in this browser";
    if (!hash) StorageFailed({name: "no Web Crypto"});
    romHash = hash;
    await OfferStoredEdits();
    SaveEdits();  // any edit made while the digest was taken
    return true;
  }

  // Names the ROM just opened as ROM tools do, each figure a text of its own to select and copy.
  // The checksums follow once the table is shown.
  function ShowIdentity(name, size, rebuilt) {
    const copierHeader = _TamzilRomStart();
    const title = UTF8ToString(_TamzilRomTitle());
    byId("rom-name").textContent = name;
    byId("rom-size").textContent = `${size} bytes (${(size / 1048576).toFixed(2)} MiB)`;
    byId("rom-crc32").textContent = "\u2026";
    byId("rom-sha1").textContent = "\u2026";
    byId("rom-title").textContent = title;
    byId("rom-title").parentElement.hidden = title === "";
    byId("rom-kind").textContent =
        (rebuilt ? "rebuilt ROM: its exits are edited in its header block" : "original ROM") +
        (copierHeader ? `, copier header (${copierHeader} bytes)` : "");
    byId("rom-identity").hidden = false;
  }

  // Offers the edits that the browser kept for this ROM, from an earlier visit.
  async function OfferStoredEdits() {
    const stored = romHash ? StoredEdits(romHash) : null;
    if (!stored) return;
    const when = stored.savedAt ? new Date(stored.savedAt).toLocaleString() : "an unknown time";
    const answer = await AskChoice({
      title: "Restore your edits?",
      text: `This browser kept edits of ${RoomsWord(stored.rooms)} of ${romName}, saved ${when}.`,
      buttons: [{label: "Start from the ROM", value: "rom", secondary: true},
                {label: "Restore edits", value: "restore", focus: true}],
      closable: false,
    });
    if (answer === "rom") {
      ForgetEdits(romHash);
      return;
    }
    // The kept text is read as strictly as any file: a damaged one changes nothing.
    if (!LoadCoreText(String(stored.text))) {
      ShowMessage(`The saved edits were not restored:\n${CoreMessage()}`);
      return;
    }
    if (typeof stored.kept === "string") keptText = stored.kept;
    RecordStep();
    ShowCoreChange();
  }

  // Reads `file` as RoomHeaders.txt piece by piece, so that a huge one is refused at its first
  // bad line, and takes its exits, asking first if that discards edits.
  async function LoadText(file, number = ++fileNumber) {
    _TamzilTextBegin();
    for (let at = 0; at < file.size; at += kTextPiece) {
      const piece = new Uint8Array(await file.slice(at, at + kTextPiece).arrayBuffer());
      if (number !== fileNumber) return false;
      if (!WithHeapCopy(piece, (pointer, size) => _TamzilTextPiece(pointer, size))) break;
    }
    if (!_TamzilTextEnd()) {
      Refuse(file, CoreMessage());
      return false;
    }
    if (!(await MayDiscardEdits(`Loading ${file.name}`)) || number !== fileNumber) return false;
    _TamzilApplyText();
    keptText = CoreText();  // the file holds these exits
    RecordStep();
    ShowCoreChange();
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
      const refusal = RomRefusal(file, await ReadForCheck(file));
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
      if (!romName || !romOpened) {
        refusals.push(`${text.name} was not opened:\n` +
                      (romName ? "The ROM dropped with it was not opened" : "Open a ROM before its RoomHeaders.txt"));
        continue;
      }
      await LoadText(text, number);
    }
    if (refusals.length) ShowMessage(refusals.join("\n"));
  }

  function Download(name, bytes, type) {
    const url = URL.createObjectURL(new Blob([bytes], {type}));
    const link = document.createElement("a");
    link.href = url;
    link.download = name;
    document.body.append(link);
    link.click();
    link.remove();
    setTimeout(() => URL.revokeObjectURL(url), 60000);
  }

  // Downloads what `build` makes of the edited exits, the new ROM or its patch, named by
  // `nameOf` from the ROM's name. Either holds the edits.
  function DownloadBuilt(build, nameOf) {
    if (!CanAllocate(2 * _TamzilNewRomSize())) {
      ShowMessage("There is not enough memory in this browser to build the new ROM: rebuild it with the command-line tool, Tamzil");
      return;
    }
    const text = CoreText();
    if (!build()) {
      ShowMessage(CoreMessage());
      return;
    }
    keptText = text;
    const name = UTF8ToString(WithHeapString(romName, (pointer) => nameOf(pointer)));
    Download(name, BuiltBytes(), "application/octet-stream");
    SaveEdits();  // after the bytes are taken, since it builds the text in their place
  }

  function SvgElement(name, attributes, text) {
    const element = document.createElementNS(kSvg, name);
    for (const [key, value] of Object.entries(attributes)) element.setAttribute(key, value);
    if (text !== undefined) element.textContent = text;
    return element;
  }

  // A link that selects `room`; with `name`, named for where it leads and by which exit.
  function RoomLink(element, room, name) {
    element.setAttribute("href", `#room-${room}`);
    if (name !== undefined) element.setAttribute("aria-label", name);
    element.addEventListener("click", (event) => {
      event.preventDefault();
      SelectRoom(room, true);
    });
    return element;
  }

  // A room in the picture: a link named `name` that selects it, or plain text for a value that
  // is no room, or where no ROM is open.
  function RoomNode(svg, x, y, room, label, name) {
    const box = SvgElement("rect", {x: x - 46, y: y - 12, width: 92, height: 24, rx: 5,
                                    class: room < 0 || !romName ? "no-room" : "room"});
    const text = SvgElement("text", {x, y: y + 4, "text-anchor": "middle", "font-size": 12}, label);
    if (room < 0 || !romName) {
      svg.append(box, text);
      return;
    }
    const link = RoomLink(SvgElement("a", {}), room, name);
    link.append(box, text);
    svg.append(link);
  }

  function IsInvalid(room, exit) {
    return invalid.has(inputs[room][exit][0]) || invalid.has(inputs[room][exit][1]);
  }

  // The selected room in the middle, the rooms that its exits lead to on the right, the rooms
  // whose exits lead to it on the left, every exit labelled with its name, value and plane.
  function DrawPicture() {
    const room = selectedRoom;
    const incoming = [];
    if (romName) {
      for (let from = 0; from < roomCount; ++from) {
        if (from === room) continue;
        for (let exit = 0; exit < exitNames.length; ++exit) {
          if (IsInvalid(from, exit)) continue;
          if (_TamzilExitDestination(from, _TamzilExit(from, exit, 0, 0)) === room) {
            incoming.push({from, exit});
          }
        }
      }
    }
    const IncomingName = ({from, exit}) => `Room ${ShowNumber(from)} leads here by ${exitNames[exit]}`;
    const shown = incoming.slice(0, kMostIncoming);
    const more = incoming.length - shown.length;
    const kRow = 46;
    const kTop = 48;
    const rows = Math.max(exitNames.length, shown.length);
    const height = kTop + rows * kRow;
    const middle = kTop - 12 + (exitNames.length - 1) * kRow / 2;
    const title = `Where the exits of room ${ShowNumber(room)} lead`;
    // A picture with links in it is a group of them; only one without is an image.
    const svg = SvgElement("svg", {viewBox: `0 0 440 ${height}`, width: "100%",
                                   role: romName ? "group" : "img", "aria-label": title});
    const Caption = (x, text) => svg.append(SvgElement("text", {x, y: 14, "text-anchor": "middle",
                                                                "font-size": 11}, text));
    Caption(60, "rooms leading here");
    Caption(360, "its exits lead to");
    // The rooms leading here come first, so that the links read in the picture's order.
    shown.forEach((lead, index) => {
      const y = kTop + index * kRow;
      svg.append(SvgElement("line", {x1: 106, y1: y, x2: 164, y2: middle, class: "line"}));
      svg.append(SvgElement("text", {x: 60, y: y - 16, "text-anchor": "middle", "font-size": 10},
                            exitNames[lead.exit]));
      RoomNode(svg, 60, y, lead.from, `Room ${ShowNumber(lead.from)}`, IncomingName(lead));
    });
    exitNames.forEach((name, exit) => {
      const y = kTop + exit * kRow;
      svg.append(SvgElement("line", {x1: 256, y1: middle, x2: 314, y2: y, class: "line"}));
      // A field whose text is no number leads nowhere yet, and with no ROM open there are no
      // exits: neither shows a number that could pass for the exit's.
      const blank = IsInvalid(room, exit) ? {label: `${name} invalid`, node: "invalid value", mark: "invalid"}
                  : romName ? null : {label: name, node: "no ROM open", mark: ""};
      if (blank) {
        svg.append(SvgElement("text", {x: 360, y: y - 16, "text-anchor": "middle", "font-size": 10,
                                       class: blank.mark}, blank.label));
        RoomNode(svg, 360, y, -1, blank.node);
        return;
      }
      const value = _TamzilExit(room, exit, 0, 0);
      const plane = _TamzilExit(room, exit, 1, 0);
      const destination = _TamzilExitDestination(room, value);
      svg.append(SvgElement("text", {x: 360, y: y - 16, "text-anchor": "middle", "font-size": 10},
                            `${name} ${ShowNumber(value)}-${plane}`));
      RoomNode(svg, 360, y, destination,
               destination < 0 ? "no room" : `Room ${ShowNumber(destination)}`,
               `${name} of room ${ShowNumber(room)} leads to room ${ShowNumber(Math.max(destination, 0))}`);
    });
    if (romName && incoming.length === 0) {
      svg.append(SvgElement("text", {x: 60, y: kTop + 4, "text-anchor": "middle", "font-size": 11},
                            "none"));
    }
    svg.append(SvgElement("rect", {x: 164, y: middle - 18, width: 92, height: 36, rx: 6, class: "centre"}));
    svg.append(SvgElement("text", {x: 210, y: middle + 5, "text-anchor": "middle", "font-size": 14,
                                   class: "centre-text"}, `Room ${ShowNumber(room)}`));
    const parts = [svg];
    // The rooms beyond those drawn are one control away, as a list of the same links.
    if (more > 0) {
      const all = document.createElement("details");
      const summary = document.createElement("summary");
      summary.textContent = `and ${more} more ${more === 1 ? "room" : "rooms"} leading here`;
      const list = document.createElement("ul");
      for (const lead of incoming.slice(kMostIncoming)) {
        const item = document.createElement("li");
        const link = RoomLink(document.createElement("a"), lead.from);
        link.textContent = IncomingName(lead);
        item.append(link);
        list.append(item);
      }
      all.append(summary, list);
      parts.push(all);
    }
    byId("picture").replaceChildren(...parts);
  }

  // Selects `room`; with `focus`, as a link does, it scrolls there and puts the focus on its first
  // field, showing every room first when the filter hides this one.
  function SelectRoom(room, focus) {
    byId(`room-${selectedRoom}`).classList.remove("selected");
    selectedRoom = room;
    const row = byId(`room-${room}`);
    row.classList.add("selected");
    if (focus && document.body.classList.contains("only-changed") && !row.classList.contains("changed")) {
      byId("only-changed").checked = false;
      SetFilter(false);
      ShowStatus(`Showing every room: room ${ShowNumber(room)} has no edits.`);
    }
    UpdateControls();
    if (focus) {
      row.scrollIntoView({block: "center"});
      inputs[room][0][0].focus({preventScroll: true});
    }
    DrawPicture();
  }

  function SetFilter(on) {
    document.body.classList.toggle("only-changed", on);
    UpdateControls();
  }

  // Shows room numbers and exit values in the base chosen, and remembers the choice.
  function SetHexadecimal(on) {
    hexadecimal = on;
    try {
      localStorage.setItem(kHexadecimalKey, on ? "1" : "0");
    } catch {
      // The choice then lasts as long as the page.
    }
    for (let room = 0; room < roomCount; ++room) {
      byId(`room-${room}`).firstChild.textContent = ShowNumber(room);
      if (romName) ShowRoom(room);
    }
    DrawPicture();
    UpdateControls();
  }

  function RowShown(room) {
    const row = byId(`room-${room}`);
    return !document.body.classList.contains("only-changed") || row.classList.contains("changed") ||
           row.classList.contains("focused");
  }

  // The shown room `steps` rows from `room` (negative: up), stopping at the first or last.
  function RoomAfter(room, steps) {
    const step = Math.sign(steps);
    let found = room;
    for (let next = room + step, left = Math.abs(steps); left > 0 && next >= 0 && next < roomCount; next += step) {
      if (!RowShown(next)) continue;
      found = next;
      --left;
    }
    return found;
  }

  function FocusField(room, index) {
    if (room < 0 || room >= roomCount) return;  // no room is shown
    const input = inputs[room][Math.floor(index / 2)][index % 2];
    input.focus({preventScroll: true});
    input.scrollIntoView({block: "nearest"});
    // Where the table scrolls in its own box, the field must also clear the sticky header, which
    // scrolling "nearest" does not know of.
    const table = byId("rooms-fields");
    const head = byId("rooms-head").getBoundingClientRect();
    if (table.scrollHeight <= table.clientHeight || head.height === 0) return;
    const field = input.getBoundingClientRect();
    const bottom = table.getBoundingClientRect().bottom - kFieldMargin;
    if (field.top < head.bottom + kFieldMargin) {
      table.scrollTop -= head.bottom + kFieldMargin - field.top;
    } else if (field.bottom > bottom) {
      table.scrollTop += field.bottom - bottom;
    }
  }

  // The grid's keys: arrows, Home and End, PageUp and PageDown, Ctrl+Home and Ctrl+End move the
  // focus; Enter takes the field and moves down; Escape puts back its text from before the edit.
  function OnGridKey(event) {
    const input = event.target;
    if (!input.classList.contains("exit")) return;
    const room = Number(input.dataset.room);
    const index = 2 * Number(input.dataset.exit) + Number(input.dataset.plane);
    const atStart = input.selectionStart === 0;
    const atEnd = input.selectionEnd === input.value.length;
    // A screen of rows: of the table's own box where it scrolls, of the window where the page does.
    const screen = Math.min(byId("rooms-fields").clientHeight, window.innerHeight);
    const pageRows = Math.max(1, Math.floor(screen / input.closest("tr").offsetHeight) - 2);
    let to = null;
    switch (event.key) {
      case "ArrowLeft": if (atStart && index > 0) to = [room, index - 1]; else if (atStart) to = [room, index]; break;
      case "ArrowRight": if (atEnd && index < kFieldsInRow - 1) to = [room, index + 1]; else if (atEnd) to = [room, index]; break;
      case "ArrowUp": to = [RoomAfter(room, -1), index]; break;
      case "ArrowDown": to = [RoomAfter(room, 1), index]; break;
      case "PageUp": to = [RoomAfter(room, -pageRows), index]; break;
      case "PageDown": to = [RoomAfter(room, pageRows), index]; break;
      case "Home": to = event.ctrlKey ? [RoomAfter(-1, 1), index] : [room, 0]; break;
      case "End": to = event.ctrlKey ? [RoomAfter(roomCount, -1), index] : [room, kFieldsInRow - 1]; break;
      case "Enter": focusedText = input.value; to = [RoomAfter(room, 1), index]; break;
      case "Escape":
        if (focusedText !== null && input.value !== focusedText) {
          input.value = focusedText;
          input.dispatchEvent(new Event("input", {bubbles: true}));
        }
        input.select();
        event.preventDefault();
        return;
      default: return;
    }
    event.preventDefault();
    FocusField(...to);
  }

  // "Go to room": a decimal number, or a hexadecimal one with 0x, selects that room and puts the
  // focus on its first field; anything else is said in the field's own message.
  function GoToRoom() {
    const field = byId("go-to-room");
    const text = field.value.trim();
    const room = /^0x[0-9a-f]+$/i.test(text) ? parseInt(text, 16) : /^[0-9]+$/.test(text) ? Number(text) : NaN;
    let problem = "";
    if (Number.isNaN(room)) {
      problem = "Type a room number, such as 261 or 0x105";
    } else if (room >= roomCount) {
      problem = `There is no room ${text}: the rooms are ${ShowNumber(0)} to ${ShowNumber(roomCount - 1)}`;
    }
    byId("go-to-message").textContent = problem;
    field.setCustomValidity(problem);
    if (problem) {
      field.setAttribute("aria-invalid", "true");
      return;
    }
    field.removeAttribute("aria-invalid");
    SelectRoom(room, true);
  }

  function Start() {
    roomCount = _TamzilRoomCount();
    for (let exit = 0; exit < _TamzilExitCount(); ++exit) exitNames.push(UTF8ToString(_TamzilExitName(exit)));
    try {
      hexadecimal = localStorage.getItem(kHexadecimalKey) === "1";
    } catch {
      hexadecimal = false;
    }
    byId("hexadecimal").checked = hexadecimal;
    BuildTable();
    SelectRoom(0, false);
    UpdateControls();

    const rooms = byId("rooms");
    rooms.addEventListener("input", OnFieldInput);
    // While a file is read, whatever it would replace takes no edit.
    rooms.addEventListener("beforeinput", (event) => {
      if (readingNumber) event.preventDefault();
    });
    rooms.addEventListener("change", (event) => {
      const room = Number(event.target.dataset.room);
      if (!Number.isNaN(room)) ShowRoom(room);  // the text as typed becomes the number as shown
      RecordStep();
      UpdateControls();
    });
    rooms.addEventListener("focusin", (event) => {
      const row = event.target.closest("tr");
      if (row) row.classList.add("focused");
      focusedText = event.target.tagName === "INPUT" ? event.target.value : null;
      if (event.target.classList.contains("exit")) {
        SetCurrentField(event.target);
        event.target.select();
      }
      const room = Number(event.target.dataset.room);
      if (!Number.isNaN(room) && room !== selectedRoom) SelectRoom(room, false);
    });
    rooms.addEventListener("focusout", (event) => {
      const row = event.target.closest("tr");
      if (row && !row.contains(event.relatedTarget)) row.classList.remove("focused");
      focusedText = null;
    });
    rooms.addEventListener("keydown", OnGridKey);
    rooms.addEventListener("click", (event) => {
      const row = event.target.closest("tr");
      if (event.target.tagName === "TH" && row) SelectRoom(Number(row.dataset.room), false);
    });
    // A chooser that did not open its file names no file, so that it never names one other
    // than the ROM that is open.
    byId("rom-file").addEventListener("change", async (event) => {
      const chooser = event.target;
      if (chooser.files.length && (await OpenRom(chooser.files[0])) === false) chooser.value = "";
    });
    byId("text-file").addEventListener("change", (event) => {
      if (event.target.files.length) LoadText(event.target.files[0]);
      event.target.value = "";
    });
    byId("download-text").addEventListener("click", () => {
      keptText = CoreText();
      Download("RoomHeaders.txt", BuiltBytes(), "text/plain");
      SaveEdits();  // after the bytes are taken, since it builds the text anew
    });
    byId("download-rom").addEventListener("click", () => DownloadBuilt(_TamzilBuildRom, _TamzilNewRomName));
    byId("download-patch").addEventListener("click", () => DownloadBuilt(_TamzilBuildPatch, _TamzilPatchName));
    // A figure that gets the focus is selected whole, so that the keyboard copies it as a click
    // does.
    byId("rom-identity").addEventListener("focusin", (event) => {
      const range = document.createRange();
      range.selectNodeContents(event.target);
      window.getSelection().removeAllRanges();
      window.getSelection().addRange(range);
    });
    byId("only-changed").addEventListener("change", (event) => SetFilter(event.target.checked));
    byId("hexadecimal").addEventListener("change", (event) => SetHexadecimal(event.target.checked));
    byId("go-to-room").addEventListener("keydown", (event) => {
      if (event.key === "Enter") GoToRoom();
    });
    byId("undo").addEventListener("click", () => StepTo(historyAt - 1));
    byId("redo").addEventListener("click", () => StepTo(historyAt + 1));
    byId("revert-room").addEventListener("click", () => {
      _TamzilRevertRoom(selectedRoom);
      RecordStep();
      ShowCoreChange();
    });
    byId("revert-all").addEventListener("click", async () => {
      if (!(await MayDiscardEdits("Reverting all rooms"))) return;
      for (let room = 0; room < roomCount; ++room) _TamzilRevertRoom(room);
      RecordStep();
      ShowCoreChange();
    });
    // Ctrl+Z and Ctrl+Shift+Z or Ctrl+Y step through the page's edits, except in a field whose
    // own typing the browser can still undo.
    document.addEventListener("keydown", (event) => {
      if (!(event.ctrlKey || event.metaKey) || event.altKey || byId("choice").open) return;
      const key = event.key.toLowerCase();
      if (key !== "z" && key !== "y") return;
      const field = event.target;
      if (field.tagName === "INPUT" && field.type !== "file" && field.type !== "checkbox" &&
          (!field.classList.contains("exit") || field.value !== focusedText)) {
        return;
      }
      event.preventDefault();
      StepTo(key === "y" || event.shiftKey ? historyAt + 1 : historyAt - 1);
    });
    window.addEventListener("beforeunload", (event) => {
      if (UnkeptEdits() === 0) return;
      event.preventDefault();
      event.returnValue = "";
    });
    // Files dropped anywhere on the page are opened.
    document.addEventListener("dragover", (event) => {
      event.preventDefault();
      document.body.classList.add("drop");
    });
    document.addEventListener("dragleave", () => document.body.classList.remove("drop"));
    document.addEventListener("drop", (event) => {
      event.preventDefault();
      document.body.classList.remove("drop");
      if (event.dataTransfer.files.length && !byId("choice").open) {
        OpenDropped([...event.dataTransfer.files]);
      }
    });
    document.body.dataset.ready = "true";
  }

  if (runtimeInitialized) {
    Start();
  } else {
    Module.onRuntimeInitialized = Start;
  }
})();
