// The table of exits: a row of ten fields for each room, drawn from the state, and the grid's
// keyboard (one Tab stop, arrows, pages, Enter and Escape). What the user types is handed back
// through `actions`; the table changes no state itself.
import {FieldIndex} from "../state.js";
import {byId, ShowNumber} from "./dom.js";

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
  let currentField = null;
  // The text of the focused field when it took the focus: while it differs, the field's own
  // undo is the browser's.
  let focusedText = null;

  function FieldName(room, exit, plane) {
    return `Room ${room} ${exitNames[exit]} ${plane ? "plane" : "value"}`;
  }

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
                               `tabindex=-1 data-room=${room} aria-label="${FieldName(room, exit, plane)}">`;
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
    SetCurrentField(inputs[0]);
    Schedule();
  }

  const PlaceOf = (input) => {
    const field = input.fieldIndex;
    const pair = field >> 1;
    return {field, room: Math.floor(pair / exitNames.length), exit: pair % exitNames.length, plane: field & 1};
  };

  // The grid is one Tab stop: the field that had the focus last (roving tabindex).
  function SetCurrentField(input) {
    if (currentField === input) return;
    if (currentField) currentField.tabIndex = -1;
    currentField = input;
    input.tabIndex = document.body.classList.contains("no-rom") ? -1 : 0;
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

  // Shows the exits of `room` as the state holds them, each marked against the ROM's own. The
  // field being typed in (`typing`) keeps its text as typed; so does one whose text is invalid.
  function ShowRoom(state, room, typing = null) {
    if (room >= built) return;  // drawn when it is built
    const {exits, romExits, invalid} = state;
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
      const shown = plane ? String(edited) : ShowNumber(state, edited);
      if (!problem && input !== typing && input.value !== shown) input.value = shown;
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

  // Shows `rooms` (every room when null) as the state holds them. With `firstScreen`, every room
  // is shown but only those on the screen at once, the others in chunks when the page is idle
  // (see WhenFilled). After a change that the page made (`fromCore`: a ROM, a loaded file, undo,
  // a revert, restored edits), the focused field has nothing of its own typed that the browser
  // could undo.
  function ShowRooms(state, rooms = null, {typing = null, fromCore = false, firstScreen = false} = {}) {
    shownState = state;
    if (rooms === null && firstScreen) {
      const now = RoomsInView();
      for (let room = 0; room < built; ++room) stale.add(room);
      for (const room of now) {
        stale.delete(room);
        ShowRoom(state, room, typing);
      }
      Schedule();
    } else if (rooms === null) {
      stale.clear();
      for (let room = 0; room < built; ++room) ShowRoom(state, room, typing);
    } else {
      for (const room of rooms) {
        stale.delete(room);
        ShowRoom(state, room, typing);
      }
    }
    if (fromCore && focusedText !== null) focusedText = document.activeElement.value;
  }

  function ShowNumbers(state) {
    shownState = state;
    rows.forEach((row, room) => { row.firstChild.textContent = ShowNumber(state, room); });
    const mode = ValueMode();
    for (let field = 0; field < inputs.length; field += 2) inputs[field].inputMode = mode;
  }

  function ShowSelected(previous, room) {
    rows[previous]?.classList.remove("selected");
    RowOf(room).classList.add("selected");
  }

  // The row of `room`, built now if it is not yet.
  function RowOf(room) {
    if (room >= built) BuildRows(room + 1 - built);
    return rows[room];
  }

  function ShowFilter(state) {
    document.body.classList.toggle("only-changed", state.view.onlyChanged);
  }

  function RowShown(room) {
    const row = RowOf(room);
    return !document.body.classList.contains("only-changed") || row.classList.contains("changed") ||
           row.classList.contains("focused");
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
      if (!RowShown(next)) continue;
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
      const {room, exit, plane, field} = PlaceOf(input);
      actions.onFieldInput({room, exit, plane, field, text: input.value, input});
    });
    // While a file is read, whatever it would replace takes no edit.
    body.addEventListener("beforeinput", (event) => {
      if (!actions.mayEdit()) event.preventDefault();
    });
    body.addEventListener("change", (event) => {
      if (event.target.fieldIndex === undefined) return;
      actions.onFieldCommit(PlaceOf(event.target).room);
    });
    body.addEventListener("focusin", (event) => {
      const input = event.target;
      const row = input.closest("tr");
      if (row) row.classList.add("focused");
      focusedText = input.tagName === "INPUT" ? input.value : null;
      if (input.fieldIndex === undefined) return;
      SetCurrentField(input);
      input.select();
      actions.onSelectRoom(PlaceOf(input).room, false);
    });
    body.addEventListener("focusout", (event) => {
      const row = event.target.closest("tr");
      if (row && !row.contains(event.relatedTarget)) row.classList.remove("focused");
      focusedText = null;
    });
    body.addEventListener("keydown", OnGridKey);
    body.addEventListener("click", (event) => {
      const row = event.target.closest("tr");
      if (event.target.tagName === "TH" && row) actions.onSelectRoom(rows.indexOf(row), false);
    });
  }

  return {
    Build() {
      Build();
      Listen();
    },
    ShowRooms,
    ShowNumbers,
    ShowSelected,
    ShowFilter,
    FocusRoom,
    ScrollToRoom,
    RowShown,
    // Whether `target` is a field of the table whose own typing the browser can still undo.
    HasOwnTyping(target) {
      return target.fieldIndex !== undefined && target.value !== focusedText;
    },
    FocusCurrent() {
      currentField.focus({preventScroll: true});
    },
    // With no ROM open the table is neither seen nor reached, and takes no edit (see
    // actions.mayEdit); this changes no more than the table's own element, so that the first
    // open restyles no field.
    ShowOpen(open) {
      document.body.classList.toggle("no-rom", !open);
      if (open) byId("rooms-table").removeAttribute("aria-hidden");
      else byId("rooms-table").setAttribute("aria-hidden", "true");
      currentField.tabIndex = open ? 0 : -1;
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
