// The table of exits: a grid of text cells, a value and a plane for each exit of each room, drawn
// from the state, and one editor (an input) placed in the cell being edited. The grid's keyboard:
// one Tab stop, arrows, Home and End, pages; a key that types or a tap opens the editor to replace
// the text, and Enter, F2 or a double click to edit it in place (where Left, Right, Home and End
// move the caret); Enter, Tab, an arrow key or leaving the cell commits it, Escape puts its text
// back, and Ctrl+Z and Ctrl+Y undo and redo its own typing. Shift with a move or a click selects a
// block, a click on a room's number its row. What the user does is handed back through `actions`;
// the table changes no state itself, and the field that the editor is open in is the state's
// (state.editor).
// Draw(state) changes only the rows whose exits, texts or problems differ from what it drew last;
// the editor's text is the state's text of its field.
//
// Cells are text, not inputs: each is a text box (role textbox) in a grid cell of its own, which a
// selected block marks aria-selected, in the accessibility tree by its name with its number, its
// text, as its value, while the browser lays out, paints and layers one input, where 3,200 inputs
// would each bring their own scroll and clip to every frame. Ctrl+C and Ctrl+V on a cell copy the
// selection and paste into it, through `actions`.
import {ColumnOfField, FieldIndex, FieldPlace, RoomOfField} from "../geometry.js";
import {FieldText, MayEdit, RoomShown, SelectedBlock, ShownProblems, TabStopRoom} from "../state.js";
import {FieldName, ShowNumber} from "../words.js";
import {byId} from "./dom.js";

const kFieldMargin = 6;
const kFirstRows = 40;          // rows built at once: more than a screen holds
const kBlockRows = 16;          // rows painted together
const kChunkRows = 80;          // rows built or filled at a time after that
const kChunkMilliseconds = 4;   // the idle time left below which a chunk waits for the next
const kChunkWait = 50;          // the longest a chunk waits for the page to be idle, in ms

// The table of the rooms and exits of `geometry` (see geometry.js). What the user does goes to the
// `actions` given to Listen: onFieldEdit(field, inText), onEditInText(), onFieldInput(place,
// text), onEditorStep(by), onFieldCommit(), onSelectRoom(room, column), onLeaveTable(),
// onExtend(room, column, fields), onSelectRows(room, extend), onUnselect(), onCopy() (the text to
// copy, or null), onPaste(text), and onFilled(), once every row shows the state last drawn after
// an open.
export function CreateTable(geometry) {
  let actions = null;
  const {roomCount, exitNames, fieldsInRow: kFieldsInRow} = geometry;
  const body = byId("rooms-table");
  const blocks = [];
  const box = byId("rooms-fields");
  // cells[field], in the state's order of fields; the field of each cell; the problem that each
  // field was drawn with.
  const cells = [];
  const fieldOf = new WeakMap();
  const shownProblems = [];
  const rows = [];
  // The cell that holds the grid's one Tab stop (roving tabindex), which follows the state.
  let currentCell = null;
  // What the rows were drawn from last: the ROM, its exits, the fields' texts and problems, the
  // selected room, the base, the filter and whether a ROM was open.
  const drawn = {rom: null, exits: null, texts: new Map(), invalid: new Map(), selected: -1, focused: -1,
                 hexadecimal: false, open: false, onlyChanged: false, busy: false, block: new Set()};
  // The base that the fields' labels give their rooms' numbers in, as the rows show them.
  const labels = {view: {hexadecimal: false}, geometry};

  // The one editor, placed in the cell of the field that the state edits (`editing`, null while
  // it is closed). While the table draws, the editor's blur is the table's own doing.
  const editor = Object.assign(document.createElement("input"), {autocomplete: "off", spellcheck: false,
                                                                 className: "editor"});
  let editing = null;
  let drawing = false;
  let closing = false;
  const LabelOf = (place) => FieldName(labels, place);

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

  // The keyboard that a value's editor asks a phone for: a number pad has no A-F nor x.
  const ValueMode = () => (shownState?.view.hexadecimal ? "text" : "numeric");

  // One room's row: built from markup, which the browser parses faster than it creates elements
  // one call at a time. An exit is a value cell and a plane cell, with the exit's name above them
  // on narrow screens.
  function RowMarkup(room) {
    let cells = `<th scope=row role=rowheader>${room}</th>`;
    exitNames.forEach((name, exit) => {
      const cell = (plane) => `<span role=textbox class="${plane ? "cell plane" : "cell"}" tabindex=-1 ` +
                              `aria-label="${LabelOf({room, exit, plane})}"></span>`;
      cells += `<td role=none><small aria-hidden=true>${name}</small><span role=gridcell>${cell(0)}</span>-` +
               `<span role=gridcell>${cell(1)}</span></td>`;
    });
    return `<tr id="room-${room}" data-room=${room} role=row>${cells}</tr>`;
  }

  // The rows are built, and after a ROM is opened filled, a first screen at once and the rest in
  // chunks when the page is idle, so that neither the page's start nor an open lays out and
  // draws every row before the next frame. Every row stays in the accessibility tree.
  let built = 0;
  let shownState = null;     // the state that the rows are drawn from
  // The blocks of rows still drawn from the ROM open before, unseen until they are drawn from this
  // one, which any cell of theirs that the focus or the editor goes to is at once: no frame shows
  // one ROM's numbers beside another's name, and no key opens one with them.
  const staleBlocks = new Set();
  let scheduled = 0;

  // The rows go in blocks of kBlockRows, each painted on its own: a key repaints its block, and
  // the browser's compositor has a block's clip to work through where it would have a row's.
  function BuildRows(count) {
    for (let room = built; room < built + count;) {
      const block = Math.floor(room / kBlockRows);
      if (!blocks[block]) {
        blocks[block] = document.createElement("tbody");
        body.append(blocks[block]);
      }
      const end = Math.min(built + count, (block + 1) * kBlockRows);
      const markup = [];
      for (; room < end; ++room) markup.push(RowMarkup(room));
      blocks[block].insertAdjacentHTML("beforeend", markup.join(""));
    }
    for (let index = built; index < built + count; ++index) {
      const row = blocks[Math.floor(index / kBlockRows)].rows[index % kBlockRows];
      rows.push(row);
      for (const cell of row.getElementsByClassName("cell")) {
        fieldOf.set(cell, cells.length);
        shownProblems.push("");
        cells.push(cell);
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
    return built < roomCount || staleBlocks.size > 0;
  }

  // Draws the stale block `block` from the state shown, and shows it.
  function FillBlock(block) {
    if (!staleBlocks.delete(block)) return;
    for (let room = block * kBlockRows; room < Math.min(built, (block + 1) * kBlockRows); ++room) {
      ShowRoom(shownState, room);
    }
    blocks[block].classList.remove("stale");
  }

  function Work(deadline) {
    scheduled = 0;
    do {
      if (built < roomCount) {
        BuildRows(Math.min(kChunkRows, roomCount - built));
      } else {
        [...staleBlocks].slice(0, kChunkRows / kBlockRows).forEach(FillBlock);
      }
    } while (Pending() && deadline.timeRemaining() > kChunkMilliseconds);
    if (Pending()) {
      Schedule();
      return;
    }
    if (shownState && !shownState.filled) actions.onFilled();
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
    currentCell = cells[0];
    Schedule();
  }

  const PlaceOf = (cell) => FieldPlace(geometry, fieldOf.get(cell));

  // The grid is one Tab stop: a cell of the selected room's row, in the column that the focus
  // was in last, or of the nearest row shown where the filter hides that one; none with no ROM
  // open or no row shown.
  function DrawTabStop(state) {
    const room = TabStopRoom(state);
    const cell = room < 0 ? null : (RowOf(room), cells[room * kFieldsInRow + state.view.column]);
    const reached = state.rom !== null && cell !== null;
    // A tabindex written, even unchanged, restyles the cell: only a change is written.
    const SetTabIndex = (element, index) => {
      if (element.tabIndex !== index) element.tabIndex = index;
    };
    if (cell !== currentCell && currentCell) SetTabIndex(currentCell, -1);
    if (cell) {
      currentCell = cell;
      SetTabIndex(cell, reached ? 0 : -1);
    } else if (currentCell) {
      SetTabIndex(currentCell, -1);
    }
  }

  // What carries the name, the marks and the description of `cell`'s field: the cell, or the
  // editor while it is open there.
  const Face = (cell) => (cell === editing ? editor : cell);
  const kMoved = ["aria-invalid", "aria-describedby", "title"];

  // Moves the description and the marks of a field from the element `from` to `to`.
  function MoveMarks(from, to) {
    for (const name of kMoved) {
      const value = from.getAttribute(name);
      from.removeAttribute(name);
      if (value === null) to.removeAttribute(name);
      else to.setAttribute(name, value);
    }
  }

  // Marks `cell`, the field `field`, invalid with `problem`, which describes it in the words of
  // the page's message, or no longer invalid ("").
  function ShowProblem(cell, field, problem) {
    const face = Face(cell);
    const id = `problem-${field}`;
    let text = document.getElementById(id);
    if (problem) {
      if (!text) {
        text = Object.assign(document.createElement("span"), {id});
        byId("field-problems").append(text);
      }
      text.textContent = problem;
      face.setAttribute("aria-invalid", "true");
      face.setAttribute("aria-describedby", id);
    } else {
      text?.remove();
      face.removeAttribute("aria-invalid");
      face.removeAttribute("aria-describedby");
    }
    shownProblems[field] = problem;
  }

  // Shows the exits of `room` as the state holds them, each marked against the ROM's own; a field
  // with a text of its own (typed, or invalid) shows that text, in its cell or its editor.
  function ShowRoom(state, room) {
    if (room >= built) return;  // drawn when it is built
    const {exits, romExits} = state;
    let changed = false;
    const first = FieldIndex(geometry, room, 0, 0);
    for (let field = first; field < first + kFieldsInRow; ++field) {
      const cell = cells[field];
      const plane = field & 1;
      // A quiet field (see the state's quiet) is not marked while it is typed.
      const problem = state.quiet.has(field) ? undefined : state.invalid.get(field);
      if ((problem ?? "") !== shownProblems[field]) ShowProblem(cell, field, problem ?? "");
      if (!exits) continue;
      const edited = exits[field];
      const own = romExits[field];
      const shown = FieldText(state, field);
      if (cell !== editing) {
        if (cell.textContent !== shown) cell.textContent = shown;
      } else if (editor.value !== shown) {
        // A text that the page put there is none that the browser could undo.
        editor.value = shown;
      }
      const differs = edited !== own;
      // Only what changes is touched, so that opening a ROM restyles no more than it must.
      const face = Face(cell);
      if (face.classList.contains("edited") !== differs) face.classList.toggle("edited", differs);
      if (cell !== face) cell.classList.toggle("edited", differs);
      const title = differs ? `edited; the ROM has ${plane ? own : ShowNumber(state, own)}` : "";
      if (face.title !== title) face.title = title;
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
    for (const [now, before] of [[state.texts, drawn.texts], [ShownProblems(state), drawn.invalid]]) {
      for (const [field, value] of now) if (before.get(field) !== value) rooms.add(RoomOfField(geometry, field));
      for (const field of before.keys()) if (!now.has(field)) rooms.add(RoomOfField(geometry, field));
    }
    return rooms;
  }

  function Draw(state) {
    drawing = true;
    try {
      DrawAll(state);
    } finally {
      drawing = false;
    }
  }

  function DrawAll(state) {
    shownState = state;
    DrawEditor(state);
    if (drawn.hexadecimal !== state.view.hexadecimal || built === 0) ShowNumbers(state);
    if (drawn.open !== (state.rom !== null)) ShowOpen(state.rom !== null);
    if (state.rom && drawn.rom !== state.rom) {
      // A ROM opened: every room is shown, but only the blocks on the screen and the one with the
      // focus at once, the others in chunks when the page is idle (see onFilled). Those that show
      // the numbers of a ROM before are unseen until then; the first ROM's have none to show.
      const now = RoomsInView();
      const shownBefore = drawn.rom !== null;
      blocks.forEach((block, index) => {
        if (staleBlocks.has(index)) return;
        staleBlocks.add(index);
        if (shownBefore) block.classList.add("stale");
      });
      const focused = document.activeElement?.closest?.("tbody");
      for (const room of now) FillBlock(Math.floor(room / kBlockRows));
      if (focused && body.contains(focused)) FillBlock(blocks.indexOf(focused));
      Schedule();
    } else if (state.rom && drawn.hexadecimal !== state.view.hexadecimal) {
      for (let room = 0; room < built; ++room) ShowRoom(state, room);
      for (const block of [...staleBlocks]) {
        staleBlocks.delete(block);
        blocks[block].classList.remove("stale");
      }
    } else if (state.rom) {
      for (const room of RoomsChanged(state)) ShowRoom(state, room);
    }
    drawn.rom = state.rom;
    if (state.rom) drawn.exits = state.exits.slice();
    drawn.texts = new Map(state.texts);
    drawn.invalid = new Map(ShownProblems(state));
    drawn.hexadecimal = state.view.hexadecimal;
    if (drawn.selected !== state.view.selectedRoom) {
      rows[drawn.selected]?.classList.remove("selected");
      drawn.selected = state.view.selectedRoom;
      RowOf(drawn.selected).classList.add("selected");
    }
    // The filter keeps the row that holds the focus.
    if (drawn.focused !== state.view.focusedRoom) {
      rows[drawn.focused]?.classList.remove("focused");
      drawn.focused = state.view.focusedRoom;
      rows[drawn.focused]?.classList.add("focused");
    }
    if (drawn.onlyChanged !== state.view.onlyChanged) {
      drawn.onlyChanged = state.view.onlyChanged;
      document.body.classList.toggle("only-changed", state.view.onlyChanged);
    }
    DrawTabStop(state);
    DrawBlock(state);
    // A file read for longer than a glance is said; the table is busy until it shows it.
    const busy = state.readingName !== "";
    if (drawn.busy !== busy) {
      drawn.busy = busy;
      if (busy) box.setAttribute("aria-busy", "true");
      else box.removeAttribute("aria-busy");
    }
  }

  // Marks the fields of the selected block, where it is more than the selected field alone: each
  // field's grid cell, which holds the field, is selected.
  function DrawBlock(state) {
    const block = new Set();
    if (state.view.anchor !== null) {
      const {rooms, columns} = SelectedBlock(state);
      for (const room of rooms) for (const column of columns) block.add(FieldIndex(geometry, room, column >> 1, column & 1));
    }
    for (const field of drawn.block) {
      if (block.has(field)) continue;
      cells[field].parentElement.removeAttribute("aria-selected");
      cells[field].classList.remove("in-block");
    }
    for (const field of block) {
      if (drawn.block.has(field)) continue;
      RowOf(RoomOfField(geometry, field));
      cells[field].parentElement.setAttribute("aria-selected", "true");
      cells[field].classList.add("in-block");
    }
    drawn.block = block;
  }

  // The rooms' numbers, and the fields' names with them, in the state's base.
  function ShowNumbers(state) {
    rows.forEach((row, room) => { row.firstChild.textContent = ShowNumber(state, room); });
    if (labels.view.hexadecimal !== state.view.hexadecimal) {
      labels.view.hexadecimal = state.view.hexadecimal;
      for (const cell of cells) (cell === editing ? editor : cell).setAttribute("aria-label", LabelOf(PlaceOf(cell)));
    }
    if (editing && !(fieldOf.get(editing) & 1)) editor.inputMode = ValueMode();
  }

  // With no ROM open the table is neither seen nor reached, and takes no edit (see MayEdit);
  // this changes no more than the table's own element, so that the first
  // open restyles no cell.
  function ShowOpen(open) {
    drawn.open = open;
    document.body.classList.toggle("no-rom", !open);
    if (open) byId("rooms-table").removeAttribute("aria-hidden");
    else byId("rooms-table").setAttribute("aria-hidden", "true");
  }

  // The row of `room`, built and drawn from the state now if it is not yet.
  function RowOf(room) {
    if (room >= built) BuildRows(room + 1 - built);
    FillBlock(Math.floor(room / kBlockRows));
    return rows[room];
  }

  // Scrolls to `room` and puts the focus on its first cell.
  function FocusRoom(room) {
    RowOf(room).scrollIntoView({block: "center"});
    cells[room * kFieldsInRow].focus({preventScroll: true});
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
    const cell = cells[room * kFieldsInRow + index];
    cell.focus({preventScroll: true});
    cell.scrollIntoView({block: "nearest"});
    // Where the table scrolls in its own box, the cell must also clear the sticky header, which
    // scrolling "nearest" does not know of.
    const head = byId("rooms-head").getBoundingClientRect();
    if (box.scrollHeight <= box.clientHeight || head.height === 0) return;
    const field = cell.getBoundingClientRect();
    const bottom = box.getBoundingClientRect().bottom - kFieldMargin;
    if (field.top < head.bottom + kFieldMargin) {
      box.scrollTop -= head.bottom + kFieldMargin - field.top;
    } else if (field.bottom > bottom) {
      box.scrollTop += field.bottom - bottom;
    }
  }

  // ---- The editor ----

  // Opens the editor in the cell of `field`: with the caret at the end of its text where the text
  // is edited in place, otherwise with its text selected, so that a key typed replaces it.
  function OpenEditorIn(state, field) {
    const cell = cells[field];
    const place = FieldPlace(geometry, field);
    editing = cell;
    editor.value = state.editor.opened;
    editor.inputMode = place.plane ? "numeric" : ValueMode();
    // The editor takes the cell's place as the field while it is open (its name, its marks, its
    // description), so that one element is the field at a time.
    editor.setAttribute("aria-label", LabelOf(place));
    cell.removeAttribute("aria-label");
    cell.removeAttribute("role");
    MoveMarks(cell, editor);
    editor.className = cell.className.replace(/\bcell\b/, "editor");
    cell.replaceChildren(editor);
    cell.classList.add("editing");
    editor.focus({preventScroll: true});
    if (state.editor.inText) editor.setSelectionRange(editor.value.length, editor.value.length);
    else editor.select();
  }

  // Closes the editor, its cell showing the field's text again.
  function CloseEditorIn(state) {
    const cell = editing;
    editing = null;
    cell.classList.remove("editing");
    cell.setAttribute("role", "textbox");
    cell.setAttribute("aria-label", LabelOf(PlaceOf(cell)));
    MoveMarks(editor, cell);
    editor.remove();
    cell.textContent = FieldText(state, fieldOf.get(cell));
  }

  // The editor as the state has it: open in the field it edits, or closed.
  function DrawEditor(state) {
    const {field} = state.editor;
    const cell = field >= 0 ? (RowOf(RoomOfField(geometry, field)), cells[field]) : null;
    if (cell === editing) return;
    if (editing) CloseEditorIn(state);
    if (cell) OpenEditorIn(state, field);
  }

  // Asks for the editor in `cell`, to edit its text in place (`inText`) or to replace it (the state
  // takes it while the table takes edits).
  const OpenEditor = (cell, inText) => {
    if (cell !== editing) actions.onFieldEdit(fieldOf.get(cell), inText);
  };

  // Commits the editor's field: the text as typed becomes the number as shown, and with
  // `focusCell` the focus goes back to its cell first.
  function CloseEditor(focusCell) {
    if (!editing || closing) return;
    closing = true;
    if (focusCell) editing.focus({preventScroll: true});
    closing = false;
    actions.onFieldCommit();
  }

  // The editor's keys. Enter commits and moves down; Tab commits and leaves the table as Tab
  // does; the arrows, Home and End (but for Left, Right, Home and End while the text is edited in
  // place) and the pages commit and move; Escape puts back the text from before the edit. Ctrl+Z
  // and Ctrl+Y (or Ctrl+Shift+Z) undo and redo the editor's own typing, and nothing else; F2
  // turns typing that replaced the text into editing it in place.
  function OnEditorKey(event) {
    const command = event.ctrlKey || event.metaKey;
    const key = event.key.toLowerCase();
    if (command && !event.altKey && (key === "z" || key === "y")) {
      event.preventDefault();
      actions.onEditorStep(key === "y" || event.shiftKey ? 1 : -1);
      return true;
    }
    if (event.key === "F2") {
      event.preventDefault();
      actions.onEditInText();
      return true;
    }
    if (event.key === "Escape") {
      event.preventDefault();
      const {field, opened} = shownState.editor;
      if (FieldText(shownState, field) !== opened) actions.onFieldInput(FieldPlace(geometry, field), opened);
      CloseEditor(true);
      return true;
    }
    if (event.key === "Tab") {
      CloseEditor(true);  // the browser's Tab goes on from the cell
      return true;
    }
    return shownState.editor.inText && !command && ["ArrowLeft", "ArrowRight", "Home", "End"].includes(event.key);
  }

  // The grid's keys: arrows, Home and End, PageUp and PageDown, Ctrl+Home and Ctrl+End move the
  // focus; Enter and F2 open the editor (Enter in the editor commits and moves down); a key that
  // types opens the editor with the cell's text selected, and types there.
  function OnGridKey(event) {
    // A key that an input method takes (Enter ends the composition of "１２") is its own.
    if (event.isComposing) return;
    if (event.target === editor && OnEditorKey(event)) return;
    const cell = event.target === editor ? editing : event.target;
    if (!fieldOf.has(cell)) return;
    const inEditor = event.target === editor;
    const {room, field} = PlaceOf(cell);
    const index = ColumnOfField(geometry, field);
    // A screen of rows: of the table's own box where it scrolls, of the window where the page does
    // (measured only for the pages' keys, since it takes a layout).
    const PageRows = () => {
      const screen = Math.min(box.clientHeight, window.innerHeight);
      return Math.max(1, Math.floor(screen / rows[room].offsetHeight) - 2);
    };
    // Shift with a key that moves extends the selection there; the key alone selects the field
    // alone again, and Escape, outside the editor, does too. Shift+Space selects the row.
    if (!inEditor && event.key === "Escape") {
      actions.onUnselect();
      return;
    }
    if (!inEditor && event.key === " " && event.shiftKey) {
      event.preventDefault();
      actions.onSelectRows(room, true);
      return;
    }
    let to = null;
    switch (event.key) {
      case "ArrowLeft": to = [room, Math.max(0, index - 1)]; break;
      case "ArrowRight": to = [room, Math.min(kFieldsInRow - 1, index + 1)]; break;
      case "ArrowUp": to = [RoomAfter(room, -1), index]; break;
      case "ArrowDown": to = [RoomAfter(room, 1), index]; break;
      case "PageUp": to = [RoomAfter(room, -PageRows()), index]; break;
      case "PageDown": to = [RoomAfter(room, PageRows()), index]; break;
      case "Home": to = event.ctrlKey ? [RoomAfter(-1, 1), index] : [room, 0]; break;
      case "End": to = event.ctrlKey ? [RoomAfter(roomCount, -1), index] : [room, kFieldsInRow - 1]; break;
      case "Enter":
        if (!inEditor) {
          event.preventDefault();
          OpenEditor(cell, true);
          return;
        }
        to = [RoomAfter(room, 1), index];
        break;
      case "F2":
        event.preventDefault();
        if (!inEditor) OpenEditor(cell, true);
        return;
      default:
        // A key that types (a digit, a letter, Backspace or Delete) opens the editor, whose
        // selected text it then replaces; the browser gives it to the editor, which has the focus.
        if (!inEditor && !event.ctrlKey && !event.metaKey && !event.altKey &&
            (event.key.length === 1 || event.key === "Backspace" || event.key === "Delete")) {
          OpenEditor(cell, false);
        }
        return;
    }
    event.preventDefault();
    if (inEditor) CloseEditor(true);
    if (to[0] < 0 || to[0] >= roomCount) return;
    if (event.shiftKey && !inEditor) actions.onExtend(to[0], to[1]);
    else actions.onUnselect();
    FocusField(...to);
  }

  function Listen(given) {
    actions = given;
    editor.addEventListener("input", () => {
      if (editing) actions.onFieldInput(PlaceOf(editing), editor.value);
    });
    // While a file is read, whatever it would replace takes no edit. The browser's own undo (its
    // menu's) is the editor's own, as Ctrl+Z is: it never reaches back into another field.
    editor.addEventListener("beforeinput", (event) => {
      if (shownState.reading !== 0) event.preventDefault();
      if (event.inputType === "historyUndo" || event.inputType === "historyRedo") {
        event.preventDefault();
        actions.onEditorStep(event.inputType === "historyUndo" ? -1 : 1);
      }
    });
    // A click in the text places the caret there: the text is then edited in place.
    editor.addEventListener("pointerdown", () => {
      if (!shownState.editor.inText) actions.onEditInText();
    });
    // Leaving the cell commits its editor.
    editor.addEventListener("blur", () => {
      if (!drawing) CloseEditor(false);
    });
    body.addEventListener("focusin", (event) => {
      const target = event.target;
      if (!fieldOf.has(target)) return;
      actions.onSelectRoom(PlaceOf(target).room, ColumnOfField(geometry, fieldOf.get(target)));
    });
    // The focus gone from the table, to a control or to nothing, as a click elsewhere takes it;
    // not while the window itself has lost it, nor while the table draws. The editor, which the
    // blur has taken out of the table by then, hears its own.
    const OnFocusOut = (event) => {
      if (!drawing && document.hasFocus() && !body.contains(event.relatedTarget)) actions.onLeaveTable();
    };
    body.addEventListener("focusout", OnFocusOut);
    editor.addEventListener("focusout", OnFocusOut);
    // The clipboard, on a cell without its editor open (which copies and pastes its own text):
    // Ctrl+C copies the selection (see actions.onCopy), Ctrl+V hands what the clipboard holds on.
    const OnCell = () => fieldOf.has(document.activeElement) && body.contains(document.activeElement);
    document.addEventListener("copy", (event) => {
      if (!OnCell() || !shownState?.rom) return;
      event.preventDefault();
      const text = actions.onCopy();
      if (text !== null) event.clipboardData.setData("text/plain", text);
    });
    document.addEventListener("paste", (event) => {
      if (!OnCell()) return;
      event.preventDefault();
      if (MayEdit(shownState)) actions.onPaste(event.clipboardData.getData("text/plain"));
    });
    body.addEventListener("keydown", OnGridKey);
    body.addEventListener("dblclick", (event) => {
      if (fieldOf.has(event.target)) OpenEditor(event.target, true);
    });
    // A tap opens the editor at once, which brings up the phone's keyboard.
    let touched = false;
    // A click on a field selects it, with Shift the block from the selection to it; a click on a
    // room's number selects its row, with Shift the rows from the selection to it, and puts the
    // focus in the row for the keys that follow (Ctrl+C).
    body.addEventListener("pointerdown", (event) => {
      touched = event.pointerType === "touch";
      const target = event.target;
      if (target.tagName === "TH" && event.shiftKey) event.preventDefault();
      if (!fieldOf.has(target)) return;
      const {room, field} = PlaceOf(target);
      if (event.shiftKey) {
        event.preventDefault();  // no text selected between
        actions.onExtend(room, ColumnOfField(geometry, field), true);
        target.focus({preventScroll: true});
      } else {
        actions.onUnselect();
      }
    });
    body.addEventListener("click", (event) => {
      const target = event.target;
      if (fieldOf.has(target) && touched) OpenEditor(target, false);
      const row = target.closest("tr");
      if (target.tagName !== "TH" || !row) return;
      const room = rows.indexOf(row);
      actions.onSelectRows(room, event.shiftKey);
      if (shownState.rom) cells[FieldIndex(geometry, room, 0, 0) + shownState.view.column].focus({preventScroll: true});
    });
  }

  return {
    Build,
    Listen,
    Draw,
    FocusRoom,
    ScrollToRoom,
    // Puts the focus on the grid's Tab stop, where there is one.
    FocusCurrent() {
      if (currentCell?.tabIndex === 0) currentCell.focus({preventScroll: true});
    },
  };
}
