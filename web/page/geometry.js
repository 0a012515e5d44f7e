// The geometry of the exits' fields, the one place that knows it: how many rooms and exits there
// are and their names, the fields of a room's row, a field's index and its place, and the ranges
// of rooms, values and planes, all taken from the core once. Imports nothing, so that every module
// of the page (the state, the table, the map, the saved edits, the storage) may use it.
//
// The exits are held as one array of value and plane for each exit, room by room: field
// (room * exitCount + exit) * 2 + plane.

// The geometry of `roomCount` rooms, each with the exits `exitNames`, whose values run from 0 to
// `largestValue` and planes from 0 to `largestPlane`.
export function CreateGeometry({roomCount, exitNames, largestValue, largestPlane}) {
  const exitCount = exitNames.length;
  return Object.freeze({roomCount, exitCount, exitNames: Object.freeze([...exitNames]), largestValue, largestPlane,
                        fieldsInRow: exitCount * 2, fieldCount: roomCount * exitCount * 2});
}

export function FieldIndex(geometry, room, exit, plane) {
  return (room * geometry.exitCount + exit) * 2 + (plane ? 1 : 0);
}

// The place of `field`: {field, room, exit, plane}.
export function FieldPlace(geometry, field) {
  const pair = field >> 1;
  return {field, room: Math.floor(pair / geometry.exitCount), exit: pair % geometry.exitCount, plane: field & 1};
}

export function RoomOfField(geometry, field) {
  return Math.floor(field / geometry.fieldsInRow);
}

// The column of `field` in its room's row, 0 to fieldsInRow - 1.
export function ColumnOfField(geometry, field) {
  return field % geometry.fieldsInRow;
}

// The fields of `room`: [first, end).
export function RoomRange(geometry, room) {
  return [room * geometry.fieldsInRow, (room + 1) * geometry.fieldsInRow];
}

// The fields of `room`, in order.
export function RoomFields(geometry, room) {
  const [first] = RoomRange(geometry, room);
  return Array.from({length: geometry.fieldsInRow}, (_, at) => first + at);
}

// Whether `room` is the same in the exits `one` and `other`.
export function SameRoom(geometry, room, one, other) {
  const [first, end] = RoomRange(geometry, room);
  for (let field = first; field < end; ++field) if (one[field] !== other[field]) return false;
  return true;
}

// The largest number that the field at `at` of a room's row holds: a value's or a plane's.
export function LargestInColumn(geometry, at) {
  return at % 2 ? geometry.largestPlane : geometry.largestValue;
}
