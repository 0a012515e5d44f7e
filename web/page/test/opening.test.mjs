// Tests of opening files in Node, without a browser, over a core that counts its readers: every
// reader of a RoomHeaders.txt that the page makes is finished, also when a later file wins.
//   node --test web/page/test/
import {test} from "node:test";
import assert from "node:assert/strict";
import {CreateOpening} from "../opening.js";
import {CreateState, MessageText, Update} from "../state.js";
import {Geometry} from "./opened.mjs";

// A core whose text readers are counted as made and finished; each refuses its text.
function CountingCore() {
  const readers = {made: 0, finished: 0};
  const core = {
    noMemory: "no memory",
    TextReader(name) {
      ++readers.made;
      return {
        Feed: () => true,
        Finish() {
          ++readers.finished;
          return {ok: false, message: `${name}:1: refused`};
        },
      };
    },
  };
  return {core, readers};
}

test("a RoomHeaders.txt read while a later file is chosen finishes its reader all the same", async () => {
  const {core, readers} = CountingCore();
  const state = CreateState(Geometry());
  const opening = CreateOpening({core, state, dispatch: (message) => Update(state, message), run: () => true,
                                 savedEdits: null});
  // A text of two pieces: the second file is chosen while the first is still read.
  const big = new File([new Uint8Array((1 << 20) + 1)], "first.txt");
  const first = opening.LoadText(big);
  const second = opening.LoadText(new File(["0:1-1"], "second.txt"));
  assert.deepEqual(await Promise.all([first, second]), [false, false]);
  assert.deepEqual(readers, {made: 2, finished: 2});
  assert.equal(MessageText(state), "second.txt was not opened:\nsecond.txt:1: refused", "the later file's word, naming it");
});
