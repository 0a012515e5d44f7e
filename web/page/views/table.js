// The table of exits: a row of ten fields for each room, drawn from the state, and the grid's
// keyboard (one Tab stop, arrows, pages, Enter and Escape). What the user types is handed back
// through `actions`; the table changes no state itself. Draw(state) changes only the rows whose
// exits, texts or problems differ from what it drew last.
import {FieldIndex, FieldPlace, RoomShown, TabStopRoom} from "../state.js";
import {byId, FieldName, ShowNumber} from "./dom.js";

const kFieldsInRow = 10;
const kFieldMargin = 6;
const kFirstRows = 40;          // rows built at once: more than a screen holds
const kChunkRows = 40;          // rows built or filled at a time after that
const kChunkMilliseconds = 4;   // the idle time left below which a chunk waits for the next
const kChunkWait = 50;          // the longest a chunk waits for the page to be idle, in ms

export function CreateTable(roomCount, exitNames, actions) {
  const body = byId("rooms");
  const box = byId("rooms-fields");
  // inputs[field], in the state's order of fields.
  const inputs = [];
  const rows = [];
  // The field that holds the grid's one Tab stop (roving tabindex), which follows the state.
  let currentField = null;
  // The text of the focused field when it took the focus: while it differs, the field's own
  // undo is the browser's.
  let focusedText = null;
  // What the rows were drawn from last: the ROM, its exits, the fields' texts and problems, the
  // selected room, the base, the filter and whether a ROM was open.
  const drawn = {rom: null, exits: null, texts: new Map(), invalid: new Map(), selected: -1, hexadecimal: false,
                 open: false, onlyChanged: false};
  // The fields' labels keep the room's decimal number, as the row's links name them.
  const kLabels = {view: {hexadecimal: false}};

  function BuildHead() {
    // The rows are laid out as grids, so their table roles are said outright.
    const head = document.createElement("tr");
    head.setAttribute("role", "row");
    head.innerHTML = "<th scope=col role=columnheader>Room</th>";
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
  }

  // The keyboard that a value's field asks a phone for: a number pad has no A-F nor x.
  const ValueMode = () => (shownState?.view.hexadecimal ? "text" : "numeric");

  // One room's row: built from markup, which the browser parses faster than it creates elements
  // one call at a time.
  function RowMarkup(room) {
    let cells = `<th scope=row role=rowheader>${room}</th>`;
    exitNames.forEach((name, exit) => {
      const field = (plane) => `<input class="${plane ? "exit plane" : "exit"}" inputmode=${plane ? "numeric" : ValueMode()} autocomplete=off ` +
                               `tabindex=-1 data-room=${room} aria-label="${FieldName(kLabels, {room, exit, plane}, exitNames)}">`;
      cells += `<td role=gridcell><small aria-hidden=true>${name}</small>${field(0)}-${field(1)}</td>`;
    });
    return `<tr id="room-${room}" data-room=${room} role=row>${cells}</tr>`;
  }

  // The rows are built, and after a ROM is opened filled, a first screen at once and the rest in
  // chunks when the page is idle, so that neither the page's start nor an open lays out and
  // draws 3,200 fields before the next frame. Every row stays in the accessibility tree.
  let built = 0;
  let shownState = null;     // the state that the rows are drawn from
  const stale = new Set();   // built rows still to be drawn from it
  let scheduled = 0;
  let whenFilled = [];

  function BuildRows(count) {
    const markup = [];
    for (let room = built; room < built + count; ++room) markup.push(RowMarkup(room));
    body.insertAdjacentHTML("beforeend", markup.join(""));
    for (let index = built; index < built + count; ++index) {
      const row = body.rows[index];
      rows.push(row);
      for (const input of row.getElementsByTagName("input")) {
        input.fieldIndex = inputs.length;
        input.shownProblem = "";
        inputs.push(input);
      }
    }
    const first = built;
    built += count;
    // Drawn once they count as built: ShowRoom draws no row beyond `built`, so that rows built
    // after a ROM was opened show its exits too.
    if (shownState) {
      for (let index = first; index < built; ++index) {
        rows[index].firstChild.textContent = ShowNumber(shownState, index);
        ShowRoom(shownState, index);
      }
    }
  }

  function Pending() {
    return built < roomCount || stale.size > 0;
  }

  function Work(deadline) {
    scheduled = 0;
    do {
      if (built < roomCount) {
        BuildRows(Math.min(kChunkRows, roomCount - built));
      } else {
        let left = kChunkRows;
        for (const room of stale) {
          stale.delete(room);
          ShowRoom(shownState, room);
          if (--left === 0) break;
        }
      }
    } while (Pending() && deadline.timeRemaining() > kChunkMilliseconds);
    if (Pending()) {
      Schedule();
      return;
    }
    const callbacks = whenFilled;
    whenFilled = [];
    for (const callback of callbacks) callback();
  }

  function Schedule() {
    if (!scheduled) scheduled = requestIdleCallback(Work, {timeout: kChunkWait});
  }

  // The built rooms whose rows are on the screen now, from a layout that is still clean.
  function RoomsInView() {
    if (built === 0) return [];
    const frame = box.getBoundingClientRect();
    const top = Math.max(frame.top, 0);
    const bottom = Math.min(frame.bottom, window.innerHeight);
    let low = 0;
    let high = built - 1;
    while (low < high) {
      const middle = (low + high) >> 1;
      if (rows[middle].getBoundingClientRect().bottom <= top) low = middle + 1;
      else high = middle;
    }
    const rooms = [];
    for (let room = low; room < built && rows[room].getBoundingClientRect().top < bottom; ++room) rooms.push(room);
    return rooms;
  }

  function Build() {
    BuildHead();
    BuildRows(Math.min(kFirstRows, roomCount));
    currentField = inputs[0];
    Schedule();
  }

  const PlaceOf = (input) => FieldPlace(shownState, input.fieldIndex);

  // The grid is one Tab stop: a field of the selected room's row, in the column that the focus
  // was in last, or of the nearest row shown where the filter hides that one; none with no ROM
  // open or no row shown.
  function DrawTabStop(state) {
    const room = TabStopRoom(state);
    const input = room < 0 ? null : (RowOf(room), inputs[room * kFieldsInRow + state.view.column]);
    const reached = state.rom !== null && input !== null;
    // A tabindex written, even unchanged, restyles the field: only a change is written.
    const SetTabIndex = (field, index) => {
      if (field.tabIndex !== index) field.tabIndex = index;
    };
    if (input !== currentField && currentField) SetTabIndex(currentField, -1);
    if (input) {
      currentField = input;
      SetTabIndex(input, reached ? 0 : -1);
    } else if (currentField) {
      SetTabIndex(currentField, -1);
    }
  }

  // Marks `input`, the field `field`, invalid with `problem`, which describes it in the words of
  // the page's message, or no longer invalid ("").
  function ShowProblem(input, field, problem) {
    const id = `problem-${field}`;
    let text = document.getElementById(id);
    if (problem) {
      if (!text) {
        text = Object.assign(document.createElement("span"), {id});
        byId("field-problems").append(text);
      }
      text.textContent = problem;
      input.setAttribute("aria-invalid", "true");
      input.setAttribute("aria-describedby", id);
    } else {
      text?.remove();
      input.removeAttribute("aria-invalid");
      input.removeAttribute("aria-describedby");
    }
    input.shownProblem = problem;
  }

  // Shows the exits of `room` as the state holds them, each marked against the ROM's own; a field
  // with a text of its own (typed, or invalid) shows that text.
  function ShowRoom(state, room) {
    if (room >= built) return;  // drawn when it is built
    const {exits, romExits, invalid, texts} = state;
    let changed = false;
    const first = FieldIndex(state, room, 0, 0);
    for (let field = first; field < first + kFieldsInRow; ++field) {
      const input = inputs[field];
      const plane = field & 1;
      const problem = invalid.get(field);
      if ((problem ?? "") !== input.shownProblem) ShowProblem(input, field, problem ?? "");
      if (problem || input.validationMessage) input.setCustomValidity(problem ?? "");
      if (!exits) continue;
      const edited = exits[field];
      const own = romExits[field];
      const shown = texts.get(field) ?? (plane ? String(edited) : ShowNumber(state, edited));
      if (input.value !== shown) {
        input.value = shown;
        // A text that the page put there is none that the browser could undo.
        if (input === document.activeElement && focusedText !== null) focusedText = shown;
      }
      const differs = edited !== own;
      // Only what changes is touched, so that opening a ROM restyles no more than it must.
      if (input.classList.contains("edited") !== differs) input.classList.toggle("edited", differs);
      const title = differs ? `edited; the ROM has ${plane ? own : ShowNumber(state, own)}` : "";
      if (input.title !== title) input.title = title;
      changed = changed || differs;
    }
    const row = rows[room];
    if (row.classList.contains("changed") !== changed) row.classList.toggle("changed", changed);
  }

  // The rooms whose fields differ between what was drawn and the state: their exits, texts or
  // problems.
  function RoomsChanged(state) {
    const rooms = new Set();
    const width = kFieldsInRow;
    for (let room = 0; room < roomCount; ++room) {
      const first = room * width;
      for (let field = first; field < first + width; ++field) {
        if (state.exits[field] !== drawn.exits[field]) {
          rooms.add(room);
          break;
        }
      }
    }
    for (const [now, before] of [[state.texts, drawn.texts], [state.invalid, drawn.invalid]]) {
      for (const [field, value] of now) if (before.get(field) !== value) rooms.add(Math.floor(field / width));
      for (const field of before.keys()) if (!now.has(field)) rooms.add(Math.floor(field / width));
    }
    return rooms;
  }

  function Draw(state) {
    shownState = state;
    if (drawn.hexadecimal !== state.view.hexadecimal || built === 0) ShowNumbers(state);
    if (drawn.open !== (state.rom !== null)) ShowOpen(state.rom !== null);
    if (state.rom && drawn.rom !== state.rom) {
      // A ROM opened: every room is shown, but only those on the screen at once, the others in
      // chunks when the page is idle (see WhenFilled).
      const now = RoomsInView();
      for (let room = 0; room < built; ++room) stale.add(room);
      for (const room of now) {
        stale.delete(room);
        ShowRoom(state, room);
      }
      Schedule();
    } else if (state.rom && drawn.hexadecimal !== state.view.hexadecimal) {
      stale.clear();
      for (let room = 0; room < built; ++room) ShowRoom(state, room);
    } else if (state.rom) {
      for (const room of RoomsChanged(state)) {
        stale.delete(room);
        ShowRoom(state, room);
      }
    }
    drawn.rom = state.rom;
    if (state.rom) drawn.exits = state.exits.slice();
    drawn.texts = new Map(state.texts);
    drawn.invalid = new Map(state.invalid);
    drawn.hexadecimal = state.view.hexadecimal;
    if (drawn.selected !== state.view.selectedRoom) {
      rows[drawn.selected]?.classList.remove("selected");
      drawn.selected = state.view.selectedRoom;
      RowOf(drawn.selected).classList.add("selected");
    }
    if (drawn.onlyChanged !== state.view.onlyChanged) {
      drawn.onlyChanged = state.view.onlyChanged;
      document.body.classList.toggle("only-changed", state.view.onlyChanged);
    }
    DrawTabStop(state);
  }

  function ShowNumbers(state) {
    rows.forEach((row, room) => { row.firstChild.textContent = ShowNumber(state, room); });
    const mode = ValueMode();
    for (let field = 0; field < inputs.length; field += 2) inputs[field].inputMode = mode;
  }

  // The row of `room`, built now if it is not yet.
  function RowOf(room) {
    if (room >= built) BuildRows(room + 1 - built);
    return rows[room];
  }

  // With no ROM open the table is neither seen nor reached, and takes no edit (see
  // actions.mayEdit); this changes no more than the table's own element, so that the first
  // open restyles no field.
  function ShowOpen(open) {
    drawn.open = open;
    document.body.classList.toggle("no-rom", !open);
    if (open) byId("rooms-table").removeAttribute("aria-hidden");
    else byId("rooms-table").setAttribute("aria-hidden", "true");
  }

  // Scrolls to `room` and puts the focus on its first field.
  function FocusRoom(room) {
    RowOf(room).scrollIntoView({block: "center"});
    inputs[room * kFieldsInRow].focus({preventScroll: true});
  }

  // Brings the row of `room` into the table's own box where it scrolls on its own, without the
  // focus; where the page scrolls as a whole (a narrow screen) it leaves the page where it is.
  function ScrollToRoom(room) {
    const row = RowOf(room);
    if (getComputedStyle(box).overflowY === "visible") return;
    const rowBox = row.getBoundingClientRect();
    const boxBox = box.getBoundingClientRect();
    if (rowBox.top >= boxBox.top + rowBox.height && rowBox.bottom <= boxBox.bottom) return;
    box.scrollTop += rowBox.top - boxBox.top - (boxBox.height - rowBox.height) / 2;
  }

  // The shown room `steps` rows from `room` (negative: up), stopping at the first or last.
  function RoomAfter(room, steps) {
    const step = Math.sign(steps);
    let found = room;
    for (let next = room + step, left = Math.abs(steps); left > 0 && next >= 0 && next < roomCount; next += step) {
      if (!RoomShown(shownState, next)) continue;
      found = next;
      --left;
    }
    return found;
  }

  function FocusField(room, index) {
    if (room < 0 || room >= roomCount) return;  // no room is shown
    RowOf(room);
    const input = inputs[room * kFieldsInRow + index];
    input.focus({preventScroll: true});
    input.scrollIntoView({block: "nearest"});
    // Where the table scrolls in its own box, the field must also clear the sticky header, which
    // scrolling "nearest" does not know of.
    const head = byId("rooms-head").getBoundingClientRect();
    if (box.scrollHeight <= box.clientHeight || head.height === 0) return;
    const field = input.getBoundingClientRect();
    const bottom = box.getBoundingClientRect().bottom - kFieldMargin;
    if (field.top < head.bottom + kFieldMargin) {
      box.scrollTop -= head.bottom + kFieldMargin - field.top;
    } else if (field.bottom > bottom) {
      box.scrollTop += field.bottom - bottom;
    }
  }

  // The grid's keys: arrows, Home and End, PageUp and PageDown, Ctrl+Home and Ctrl+End move the
  // focus; Enter takes the field and moves down; Escape puts back its text from before the edit.
  function OnGridKey(event) {
    const input = event.target;
    if (!input.classList.contains("exit")) return;
    const {room, field} = PlaceOf(input);
    const index = field % kFieldsInRow;
    const atStart = input.selectionStart === 0;
    const atEnd = input.selectionEnd === input.value.length;
    // A screen of rows: of the table's own box where it scrolls, of the window where the page does.
    const screen = Math.min(box.clientHeight, window.innerHeight);
    const pageRows = Math.max(1, Math.floor(screen / rows[room].offsetHeight) - 2);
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

  function Listen() {
    body.addEventListener("input", (event) => {
      const input = event.target;
      if (input.fieldIndex === undefined) return;
      actions.onFieldInput(PlaceOf(input), input.value);
    });
    // While a file is read, whatever it would replace takes no edit.
    body.addEventListener("beforeinput", (event) => {
      if (!actions.mayEdit()) event.preventDefault();
    });
    body.addEventListener("change", (event) => {
      if (event.target.fieldIndex === undefined) return;
      actions.onFieldCommit();
    });
    body.addEventListener("focusin", (event) => {
      const input = event.target;
      const row = input.closest("tr");
      if (row) row.classList.add("focused");
      focusedText = input.tagName === "INPUT" ? input.value : null;
      if (input.fieldIndex === undefined) return;
      input.select();
      actions.onSelectRoom(PlaceOf(input).room, input.fieldIndex % kFieldsInRow);
    });
    body.addEventListener("focusout", (event) => {
      const row = event.target.closest("tr");
      if (row && !row.contains(event.relatedTarget)) row.classList.remove("focused");
      focusedText = null;
    });
    body.addEventListener("keydown", OnGridKey);
    body.addEventListener("click", (event) => {
      const row = event.target.closest("tr");
      if (event.target.tagName === "TH" && row) actions.onSelectRoom(rows.indexOf(row));
    });
  }

  return {
    Build() {
      Build();
      Listen();
    },
    Draw,
    FocusRoom,
    ScrollToRoom,
    // Whether `target` is a field of the table whose own typing the browser can still undo.
    HasOwnTyping(target) {
      return target.fieldIndex !== undefined && target.value !== focusedText;
    },
    // Puts the focus on the grid's Tab stop, where there is one.
    FocusCurrent() {
      if (currentField?.tabIndex === 0) currentField.focus({preventScroll: true});
    },
    // Calls `callback` once every row is built and drawn from the state last shown.
    WhenFilled(callback) {
      if (Pending()) whenFilled.push(callback);
      else callback();
    },
    ShowBusy(busy) {
      if (busy) box.setAttribute("aria-busy", "true");
      else box.removeAttribute("aria-busy");
    },
  };
}
