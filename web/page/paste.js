// The table's text in and out, as users pass exits around: a pasted text read into the fields it
// sets, or refused with what is wrong where; and the text that a copy of cells or rows gives.
// Plain data in and out, no DOM: the readers of lines and fields are the core's, handed in.
//
// A pasted text is either lines of RoomHeaders.txt, which set every exit of the rooms that they
// name, or a block of cells (tabs, or else commas, between cells; lines between rows), which fills
// the fields from a cell on. It is lines when any line is a comment or holds a colon: no number of
// a cell does.

// The lines of `text`, each without its LF; a text that ends with a line end has no line after it.
function Lines(text) {
  const lines = text.split("\n");
  if (lines.length > 1 && lines.at(-1) === "") lines.pop();
  return lines;
}

const IsComment = (line) => /^[ \t\r]*\//.test(line);

export function IsRoomLines(text) {
  return Lines(text).some((line) => IsComment(line) || line.includes(":"));
}

// Reads `text` as lines of RoomHeaders.txt: `readLine(line)` is the core's reader of one line,
// `show(room)` a room's number as the view shows it. Gives {ok, rooms: [{room, exits}]} in the
// order of the lines, or {ok: false, problem}, the line and what is wrong there.
function ReadRoomLines(text, readLine, show) {
  const rooms = [];
  const lineOfRoom = new Map();
  const lines = Lines(text);
  for (let at = 0; at < lines.length; ++at) {
    const read = readLine(lines[at]);
    const line = at + 1;
    if (!read.ok) return {ok: false, problem: `line ${line}: ${read.message}`};
    if (!read.data) continue;
    if (lineOfRoom.has(read.room)) {
      return {ok: false, problem: `line ${line}: RoomNr ${show(read.room)} is on line ${lineOfRoom.get(read.room)} ` +
                                  "too (each room may come once)"};
    }
    lineOfRoom.set(read.room, line);
    rooms.push({room: read.room, exits: read.exits});
  }
  if (rooms.length === 0) return {ok: false, problem: "the lines hold no room's exits"};
  return {ok: true, rooms};
}

// The cells of a block: its rows, each the texts of its cells. A CR that ends a row is its line
// end's, and a block of one line holds no line end.
function BlockCells(text) {
  const separator = text.includes("\t") ? "\t" : ",";
  return Lines(text).map((line) => line.replace(/\r$/, "").split(separator));
}

// Reads `text`, pasted with the field `at` ({room, column}) selected, into the fields it sets:
//   rooms             the rooms in the order that the table shows them, which a block fills one
//                     after another (the rooms shown, where a filter hides some)
//   columns           the fields of a room (2 * exits)
//   readLine(line)    the core's reader of one line of RoomHeaders.txt, in the view's base
//   readField(exit, plane, text)  the core's reader of a field's text, in the view's base
//   show(room)        a room's number as the view shows it
//   fieldName(place)  a field's name, as the page's sentences give it ("Room 5 Door value")
// Gives {ok, kind: "lines", rooms, values} (the rooms named, in the order of the lines) or
// {ok, kind: "block", at, rows, columns, values} (where it went, its size); `values` maps each field set to
// its number. A refusal, {ok: false, problem}, changes nothing.
export function ReadPastedText(text, at, {rooms, columns, readLine, readField, show, fieldName}) {
  if (text.trim() === "") return {ok: false, problem: "the text is empty"};
  const values = new Map();
  const Field = (room, column) => room * columns + column;
  if (IsRoomLines(text)) {
    const read = ReadRoomLines(text, readLine, show);
    if (!read.ok) return read;
    for (const {room, exits} of read.rooms) {
      exits.forEach(([value, plane], exit) => {
        values.set(Field(room, 2 * exit), value);
        values.set(Field(room, 2 * exit + 1), plane);
      });
    }
    return {ok: true, kind: "lines", rooms: read.rooms.map(({room}) => room), values};
  }
  const cells = BlockCells(text);
  const width = Math.max(...cells.map((row) => row.length));
  const size = `a block of ${cells.length} ${cells.length === 1 ? "row" : "rows"} by ${width} ` +
               `${width === 1 ? "column" : "columns"} from ${fieldName({room: at.room, exit: at.column >> 1, plane: at.column & 1})}`;
  const first = rooms.indexOf(at.room);
  if (first < 0) return {ok: false, problem: `the selected room ${show(at.room)} is not shown`};
  if (first + cells.length > rooms.length) {
    return {ok: false, problem: `${size} runs past the table's last row, room ${show(rooms.at(-1))}`};
  }
  if (at.column + width > columns) return {ok: false, problem: `${size} runs past the table's last column`};
  for (let row = 0; row < cells.length; ++row) {
    const room = rooms[first + row];
    for (let cell = 0; cell < cells[row].length; ++cell) {
      const column = at.column + cell;
      const place = {room, exit: column >> 1, plane: column & 1};
      const read = readField(place.exit, place.plane, cells[row][cell]);
      if (!read.ok) {
        const where = cells.length === 1 && width === 1 ? `Room ${show(room)}` : `line ${row + 1}, cell ${cell + 1} (room ${show(room)})`;
        return {ok: false, problem: `${where}: ${read.message}`};
      }
      values.set(Field(room, column), read.number);
    }
  }
  return {ok: true, kind: "block", at, rows: cells.length, columns: width, values};
}

// The text of a block of cells, as spreadsheets copy one: `rows` of `texts(room)`, each a list
// of the texts of the cells copied, the cells separated by tabs and the rows by line ends, so
// that one cell gives its text alone.
export function BlockText(rows, texts) {
  return rows.map((room) => texts(room).join("\t")).join("\n");
}

// The lines of `rooms` of `exported`, a whole RoomHeaders.txt as the export writes it (its
// heading, then one line for each room in order), each with its line end.
export function RoomLinesText(exported, rooms) {
  const lines = exported.split("\n");
  return rooms.map((room) => `${lines[room + 1]}\n`).join("");
}
