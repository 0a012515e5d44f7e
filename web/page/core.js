// The core: the only module that touches the WebAssembly module (web/tamzil_web.cpp), its heap
// and its exports. Every call gives its own result; none depends on another having been made,
// but for the calls about the open ROM, which need OpenRom to have accepted one.
import CreateTamzilCore from "tamzil-core";
import {HalfWidth} from "./typed.js";

// What a call gives when the module's memory has no room for its arguments or its result.
export const kNoMemory = "There is not enough memory for it in this browser: rebuild it with the command-line tool, Tamzil";

export async function LoadCore() {
  const wasm = await CreateTamzilCore();
  const heap = () => wasm.HEAPU8;

  // Copies `bytes` into the heap for the call `use(pointer, length)`, and gives what it returns;
  // null, with no call, when the heap has no room for them.
  function WithBytes(bytes, use) {
    const pointer = wasm._malloc(Math.max(bytes.length, 1));
    if (!pointer) return null;
    try {
      heap().set(bytes, pointer);
      return use(pointer, bytes.length);
    } finally {
      wasm._free(pointer);
    }
  }

  function WithString(text, use) {
    const size = wasm.lengthBytesUTF8(text) + 1;
    const pointer = wasm._malloc(size);
    if (!pointer) return null;
    try {
      wasm.stringToUTF8(text, pointer, size);
      return use(pointer);
    } finally {
      wasm._free(pointer);
    }
  }

  // Takes the result of a call of the C interface (a CallResult, web/tamzil_web.cpp): {ok, bytes}
  // with the bytes copied out, or for a refusal {ok: false, message}; a result that could not be
  // made is a refusal for want of memory.
  function Take(result) {
    if (!result) return {ok: false, message: kNoMemory};
    try {
      const view = new DataView(heap().buffer, result, 12);
      const ok = view.getUint32(0, true) === 1;
      const data = view.getUint32(8, true);
      const bytes = heap().slice(data, data + view.getUint32(4, true));
      return ok ? {ok, bytes} : {ok, message: new TextDecoder().decode(bytes)};
    } finally {
      wasm._TamzilFreeResult(result);
    }
  }

  function TakeText(block) {
    const result = Take(block);
    return result.ok ? {ok: true, text: new TextDecoder().decode(result.bytes)} : result;
  }

  // Whether the module's memory can give `size` bytes more, asked before a call that needs them,
  // since the core cannot say it ran out inside a call.
  function CanAllocate(size) {
    const pointer = wasm._malloc(Math.max(size, 1));
    if (!pointer) return false;
    wasm._free(pointer);
    return true;
  }

  const roomCount = wasm._TamzilRoomCount();
  const exitNames = [];
  for (let exit = 0; exit < wasm._TamzilExitCount(); ++exit) {
    exitNames.push(wasm.UTF8ToString(wasm._TamzilExitName(exit)));
  }
  const exitBytes = roomCount * exitNames.length * 2;

  // The edited exits as the core takes them, for `use(pointer)`; a refusal without memory.
  const WithExits = (exits, use) => WithBytes(exits, (pointer) => use(pointer)) ?? {ok: false, message: kNoMemory};

  return {
    roomCount,
    exitNames,
    noMemory: kNoMemory,
    leadingBytes: wasm._TamzilLeadingBytes(),
    largestValue: wasm._TamzilLargestExitValue(),
    largestPlane: wasm._TamzilLargestExitPlane(),

    // "" when the page can hold a file of `fileSize` bytes; otherwise why not.
    TooLarge(fileSize) {
      const result = Take(wasm._TamzilTooLarge(fileSize));
      return result.ok ? "" : result.message;
    },

    // "" when `bytes`, the start of a file of `fileSize` bytes or all of it, make a ROM that the
    // page can open; otherwise why not.
    CheckRom(bytes, fileSize) {
      const leading = bytes.subarray(0, wasm._TamzilLeadingBytes());
      const result = WithBytes(leading, (pointer, size) => Take(wasm._TamzilCheckRom(pointer, size, fileSize)));
      return result === null ? kNoMemory : result.ok ? "" : result.message;
    },

    // Opens the whole file `bytes` as the ROM: {ok, exits, rebuilt, copierHeader, title}, or
    // {ok: false, message} with the ROM open before still open.
    OpenRom(bytes) {
      // The core keeps a copy of its own beside the one it is given.
      if (!CanAllocate(2 * bytes.length)) return {ok: false, message: kNoMemory};
      const result = WithBytes(bytes, (pointer, size) => Take(wasm._TamzilOpenRom(pointer, size)));
      if (result === null) return {ok: false, message: kNoMemory};
      if (!result.ok) return result;
      const opened = result.bytes;
      const figures = new DataView(opened.buffer, exitBytes, 5);
      return {
        ok: true,
        exits: opened.slice(0, exitBytes),
        rebuilt: figures.getUint8(0) === 1,
        copierHeader: figures.getUint32(1, true),
        title: new TextDecoder("latin1").decode(opened.subarray(exitBytes + 5)),
      };
    },

    RomCrc32() {
      return wasm._TamzilRomCrc32() >>> 0;
    },

    // Reads the text of one field as typed (full-width digits are digits), a value in hexadecimal
    // with `hexadecimal`: {ok, number} or {ok: false, message}.
    ReadField(exit, plane, text, hexadecimal) {
      const result = WithString(HalfWidth(text), (pointer) => Take(wasm._TamzilReadExitField(exit, plane, pointer, hexadecimal ? 1 : 0)));
      if (result === null) return {ok: false, message: kNoMemory};
      return result.ok ? {ok: true, number: result.bytes[0]} : result;
    },

    // Reads `line`, one line of RoomHeaders.txt without its LF, on its own: {ok, data: false} for
    // a blank or comment line, {ok, data: true, room, exits} for a data line of any room, exits
    // being [value, plane] pairs, or {ok: false, message}. With `hexadecimal`, a number written
    // with "0x" is read as such.
    ReadRoomLine(line, hexadecimal) {
      const bytes = new TextEncoder().encode(line);
      const result = WithBytes(bytes, (pointer, size) => Take(wasm._TamzilReadRoomLine(pointer, size, hexadecimal ? 1 : 0)));
      if (result === null) return {ok: false, message: kNoMemory};
      if (!result.ok) return result;
      const read = result.bytes;
      if (read[0] === 0) return {ok: true, data: false};
      const exits = [];
      for (let exit = 0; exit < exitNames.length; ++exit) exits.push([read[3 + 2 * exit], read[4 + 2 * exit]]);
      return {ok: true, data: true, room: read[1] | (read[2] << 8), exits};
    },

    // The room that an exit of `value` in `room` leads to, or -1 when that is no room.
    Destination(room, value) {
      return wasm._TamzilExitDestination(room, value);
    },

    // A reader of one RoomHeaders.txt, the file `name` (RoomHeaders.txt where ""), fed piece by
    // piece: Feed(bytes) while it gives true, then Finish(), which gives {ok, exits} or {ok: false,
    // message}, the file's name, the reader's line and why.
    TextReader(name = "") {
      let reader = wasm._TamzilTextReader();
      return {
        Feed(bytes) {
          if (!reader) return false;
          return WithBytes(bytes, (pointer, size) => wasm._TamzilTextPiece(reader, pointer, size)) === 1;
        },
        Finish() {
          if (!reader) return {ok: false, message: kNoMemory};
          const finished = reader;
          reader = 0;
          const result = WithString(name, (pointer) => Take(wasm._TamzilTextFinish(finished, pointer))) ??
                         Take(wasm._TamzilTextFinish(finished, 0));
          return result.ok ? {ok: true, exits: result.bytes} : result;
        },
      };
    },

    // Reads the whole RoomHeaders.txt `text` as strictly as a file: {ok, exits} or the refusal.
    ReadText(text) {
      const reader = this.TextReader();
      reader.Feed(new TextEncoder().encode(text));
      return reader.Finish();
    },

    // RoomHeaders.txt of the open ROM with `exits`: {ok, text} or the refusal.
    FormatText(exits) {
      return WithExits(exits, (pointer) => TakeText(wasm._TamzilFormatText(pointer)));
    },

    // The new ROM, or with `patch` its BPS patch, of the open ROM with `exits`: {ok, bytes} or
    // the refusal.
    BuildRom(exits, patch) {
      if (!CanAllocate(2 * wasm._TamzilNewRomSize())) {
        return {ok: false, message: "There is not enough memory in this browser to build the new ROM: rebuild it with the command-line tool, Tamzil"};
      }
      return WithExits(exits, (pointer) => Take(wasm._TamzilBuildRom(pointer, patch ? 1 : 0)));
    },

    // The BPS patch of the open ROM with `exits` from `source`: the bytes of another ROM, to the
    // new ROM; or, null, from the ROM behind the file's copier header to that ROM's own rebuild.
    // {ok, bytes} or the refusal.
    BuildPatchFrom(exits, source) {
      const sourceSize = source ? source.length : 0;
      if (!CanAllocate(2 * wasm._TamzilNewRomSize() + sourceSize)) {
        return {ok: false, message: "There is not enough memory in this browser to build the patch"};
      }
      return WithExits(exits, (pointer) => {
        if (!source) return Take(wasm._TamzilBuildPatchFrom(pointer, 0, 0));
        return WithBytes(source, (from, size) => Take(wasm._TamzilBuildPatchFrom(pointer, from, size))) ??
               {ok: false, message: kNoMemory};
      });
    },

    // The CRC-32 of the ROM behind the open file's copier header.
    HeaderlessCrc32() {
      return wasm._TamzilHeaderlessCrc32() >>> 0;
    },

    // The CRC-32 of `bytes`, or null without the memory to take it.
    Crc32(bytes) {
      return WithBytes(bytes, (pointer, size) => wasm._TamzilCrc32(pointer, size) >>> 0);
    },

    // The name of the new ROM, or with `patch` of its patch, for the ROM file `name`.
    NewFileName(name, patch) {
      const result = WithString(name, (pointer) => TakeText(wasm._TamzilNewFileName(pointer, patch ? 1 : 0)));
      return result?.ok ? result.text : "";
    },
  };
}
