// Runs the Tamzil page: files in and out, the table of exits and the picture of where they lead.
// Every decision about bytes and text is the core's (web/tamzil_web.cpp); this only shows it.
// Compiled in as the module's post-js, so the module's heap and functions are in scope here.
(() => {
  "use strict";

  const byId = (id) => document.getElementById(id);
  const kSvg = "http://www.w3.org/2000/svg";
  const kMostIncoming = 12;

  let roomCount = 0;
  let exitNames = [];
  let romName = "";
  let selectedRoom = 0;
  // inputs[room][exit][plane ? 1 : 0], and the fields whose text is not a number in range.
  const inputs = [];
  const invalid = new Map();

  // Copies `bytes` into the module's heap for the call `use(pointer, length)`.
  function WithHeapCopy(bytes, use) {
    const pointer = _malloc(Math.max(bytes.length, 1));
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
    for (const name of exitNames) {
      const cell = document.createElement("th");
      cell.scope = "col";
      cell.setAttribute("role", "columnheader");
      cell.append(name, document.createElement("br"));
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
      number.textContent = room;
      row.append(number);
      inputs.push([]);
      for (let exit = 0; exit < exitNames.length; ++exit) {
        const cell = document.createElement("td");
        cell.setAttribute("role", "cell");
        const pair = [];
        for (const plane of [0, 1]) {
          const input = document.createElement("input");
          input.className = plane ? "exit plane" : "exit";
          input.inputMode = "numeric";
          input.autocomplete = "off";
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
  }

  // Shows the exits as the core holds them, each marked against the ROM's own.
  function ShowRoom(room) {
    let changed = false;
    for (let exit = 0; exit < exitNames.length; ++exit) {
      for (const plane of [0, 1]) {
        const input = inputs[room][exit][plane];
        const edited = _TamzilExit(room, exit, plane, 0);
        const own = _TamzilExit(room, exit, plane, 1);
        if (!invalid.has(input) && input.value !== String(edited)) input.value = edited;
        const differs = edited !== own;
        // Only what changes is touched, so that opening a ROM restyles no more than it must.
        if (input.classList.contains("edited") !== differs) input.classList.toggle("edited", differs);
        const title = differs ? `The ROM has ${own}` : "";
        if (input.title !== title) input.title = title;
        changed = changed || differs;
      }
    }
    const row = inputs[room][0][0].closest("tr");
    if (row.classList.contains("changed") !== changed) row.classList.toggle("changed", changed);
  }

  function ShowAllRooms() {
    for (let room = 0; room < roomCount; ++room) ShowRoom(room);
  }

  function UpdateDownloads() {
    const ready = romName !== "" && invalid.size === 0;
    byId("download-text").disabled = !ready;
    byId("download-rom").disabled = !ready;
  }

  function ClearInvalid() {
    for (const input of invalid.keys()) input.removeAttribute("aria-invalid");
    invalid.clear();
  }

  function OnFieldInput(event) {
    const input = event.target;
    const room = Number(input.dataset.room);
    const exit = Number(input.dataset.exit);
    const plane = Number(input.dataset.plane);
    const ok = WithHeapString(input.value, (text) => _TamzilSetExitField(room, exit, plane, text));
    if (ok) {
      invalid.delete(input);
      input.removeAttribute("aria-invalid");
      input.setCustomValidity("");
    } else {
      const problem = `Room ${room}: ${UTF8ToString(_TamzilMessage())}`;
      invalid.set(input, problem);
      input.setAttribute("aria-invalid", "true");
      input.setCustomValidity(problem);
    }
    ShowRoom(room);
    // The message names the first problem that is left, so the user sees what still blocks.
    ShowMessage(invalid.size ? [...invalid.values()][0] : "");
    UpdateDownloads();
    if (room === selectedRoom) DrawPicture();
  }

  async function OpenRom(file) {
    const started = performance.now();
    const bytes = new Uint8Array(await file.arrayBuffer());
    const opened = WithHeapCopy(bytes, (pointer, size) => _TamzilOpenRom(pointer, size));
    ClearInvalid();
    if (!opened) {
      romName = "";
      ShowMessage(UTF8ToString(_TamzilMessage()));
      byId("status").textContent = `${file.name} was not opened.`;
      document.body.classList.add("no-rom");
    } else {
      romName = file.name;
      ShowMessage("");
      ShowAllRooms();
      byId("status").textContent = `${file.name}: ${bytes.length} bytes, ${roomCount} rooms.`;
      document.body.classList.remove("no-rom");
      SelectRoom(selectedRoom, false);
    }
    byId("rooms-fields").disabled = !opened;
    byId("text-file").disabled = !opened;
    UpdateDownloads();
    // What the benchmark reads: from the chosen file to the table filled, and to the next frame
    // drawn with it.
    window.tamzilOpenMilliseconds = performance.now() - started;
    requestAnimationFrame(() => setTimeout(() => {
      window.tamzilShownMilliseconds = performance.now() - started;
    }));
  }

  async function LoadText(file) {
    const bytes = new Uint8Array(await file.arrayBuffer());
    if (WithHeapCopy(bytes, (pointer, size) => _TamzilLoadText(pointer, size))) {
      ClearInvalid();
      ShowMessage("");
      ShowAllRooms();
      DrawPicture();
      UpdateDownloads();
    } else {
      ShowMessage(UTF8ToString(_TamzilMessage()));
    }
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

  function SvgElement(name, attributes, text) {
    const element = document.createElementNS(kSvg, name);
    for (const [key, value] of Object.entries(attributes)) element.setAttribute(key, value);
    if (text !== undefined) element.textContent = text;
    return element;
  }

  // A room in the picture: a link that selects it, or plain text for a value that is no room.
  function RoomNode(svg, x, y, room, label) {
    svg.append(SvgElement("rect", {x: x - 46, y: y - 12, width: 92, height: 24, rx: 5,
                                   fill: room < 0 ? "#f2f2f2" : "#eef3fc", stroke: "#9aa3b2"}));
    const text = SvgElement("text", {x, y: y + 4, "text-anchor": "middle", "font-size": 12}, label);
    if (room < 0) {
      svg.append(text);
      return;
    }
    const link = SvgElement("a", {href: `#room-${room}`, "aria-label": `Room ${room}`});
    link.addEventListener("click", (event) => {
      event.preventDefault();
      SelectRoom(room, true);
    });
    link.append(text);
    svg.append(link);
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
          if (_TamzilExitDestination(from, _TamzilExit(from, exit, 0, 0)) === room) {
            incoming.push({from, exit});
          }
        }
      }
    }
    const shown = incoming.slice(0, kMostIncoming);
    const more = incoming.length - shown.length;
    const kRow = 46;
    const kTop = 48;
    const rows = Math.max(exitNames.length, shown.length + (more > 0 ? 1 : 0));
    const height = kTop + rows * kRow;
    const middle = kTop - 12 + (exitNames.length - 1) * kRow / 2;
    const svg = SvgElement("svg", {viewBox: `0 0 420 ${height}`, width: "100%", role: "img",
                                   "aria-label": `Where the exits of room ${room} lead`});
    const Caption = (x, text) => svg.append(SvgElement("text", {x, y: 14, "text-anchor": "middle",
                                                                "font-size": 11, fill: "#4a5364"}, text));
    Caption(60, "rooms leading here");
    Caption(360, "its exits lead to");
    exitNames.forEach((name, exit) => {
      const y = kTop + exit * kRow;
      const value = romName ? _TamzilExit(room, exit, 0, 0) : 0;
      const plane = romName ? _TamzilExit(room, exit, 1, 0) : 0;
      const destination = _TamzilExitDestination(room, value);
      svg.append(SvgElement("line", {x1: 256, y1: middle, x2: 314, y2: y, stroke: "#6b7588"}));
      svg.append(SvgElement("text", {x: 360, y: y - 16, "text-anchor": "middle", "font-size": 10},
                            `${name} ${value}-${plane}`));
      RoomNode(svg, 360, y, destination, destination < 0 ? `no room (${value})` : `Room ${destination}`);
    });
    shown.forEach(({from, exit}, index) => {
      const y = kTop + index * kRow;
      svg.append(SvgElement("line", {x1: 106, y1: y, x2: 164, y2: middle, stroke: "#6b7588"}));
      svg.append(SvgElement("text", {x: 60, y: y - 16, "text-anchor": "middle", "font-size": 10},
                            exitNames[exit]));
      RoomNode(svg, 60, y, from, `Room ${from}`);
    });
    if (more > 0) {
      svg.append(SvgElement("text", {x: 60, y: kTop + shown.length * kRow, "text-anchor": "middle",
                                     "font-size": 11}, `and ${more} more`));
    }
    if (romName && incoming.length === 0) {
      svg.append(SvgElement("text", {x: 60, y: kTop + 4, "text-anchor": "middle", "font-size": 11,
                                     fill: "#4a5364"}, "none"));
    }
    svg.append(SvgElement("rect", {x: 164, y: middle - 18, width: 92, height: 36, rx: 6, fill: "#2457a6"}));
    svg.append(SvgElement("text", {x: 210, y: middle + 5, "text-anchor": "middle", "font-size": 14,
                                   fill: "#fff", "font-weight": 600}, `Room ${room}`));
    byId("picture").replaceChildren(svg);
  }

  function SelectRoom(room, focus) {
    byId(`room-${selectedRoom}`).classList.remove("selected");
    selectedRoom = room;
    const row = byId(`room-${room}`);
    row.classList.add("selected");
    if (focus) {
      row.scrollIntoView({block: "center"});
      inputs[room][0][0].focus({preventScroll: true});
    }
    DrawPicture();
  }

  function Start() {
    roomCount = _TamzilRoomCount();
    for (let exit = 0; exit < _TamzilExitCount(); ++exit) exitNames.push(UTF8ToString(_TamzilExitName(exit)));
    BuildTable();
    SelectRoom(0, false);

    const rooms = byId("rooms");
    rooms.addEventListener("input", OnFieldInput);
    rooms.addEventListener("focusin", (event) => {
      const room = Number(event.target.dataset.room);
      if (!Number.isNaN(room) && room !== selectedRoom) SelectRoom(room, false);
    });
    rooms.addEventListener("click", (event) => {
      const row = event.target.closest("tr");
      if (event.target.tagName === "TH" && row) SelectRoom(Number(row.dataset.room), false);
    });
    byId("rom-file").addEventListener("change", (event) => {
      if (event.target.files.length) OpenRom(event.target.files[0]);
    });
    byId("text-file").addEventListener("change", (event) => {
      if (event.target.files.length) LoadText(event.target.files[0]);
      event.target.value = "";
    });
    byId("download-text").addEventListener("click", () => {
      _TamzilBuildText();
      Download("RoomHeaders.txt", BuiltBytes(), "text/plain");
    });
    byId("download-rom").addEventListener("click", () => {
      if (_TamzilBuildRom()) Download(`_${romName}`, BuiltBytes(), "application/octet-stream");
    });
    byId("only-changed").addEventListener("change", (event) => {
      document.body.classList.toggle("only-changed", event.target.checked);
    });
    // A ROM dropped anywhere on the page is opened.
    document.addEventListener("dragover", (event) => {
      event.preventDefault();
      document.body.classList.add("drop");
    });
    document.addEventListener("dragleave", () => document.body.classList.remove("drop"));
    document.addEventListener("drop", (event) => {
      event.preventDefault();
      document.body.classList.remove("drop");
      if (event.dataTransfer.files.length) OpenRom(event.dataTransfer.files[0]);
    });
    document.body.dataset.ready = "true";
  }

  if (runtimeInitialized) {
    Start();
  } else {
    Module.onRuntimeInitialized = Start;
  }
})();
