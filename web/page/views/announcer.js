// The page's one polite live region: a short sentence of what each action did, for a screen
// reader to say, and the count of edited rooms once it settles, not on every key.
import {byId, FieldName, RoomsWord, ShowNumber} from "./dom.js";

const kCountSettles = 1200;  // ms without a change before a new count of edited rooms is said

export function CreateAnnouncer(exitNames) {
  const region = byId("announcement");
  let countTimer = 0;
  let countSaid = "";

  // A sentence said twice in a row is said again: the region's text must change for that.
  function Say(text) {
    region.textContent = region.textContent === text ? `${text}\u00a0` : text;
  }

  const CountText = (rooms) => rooms === 0 ? "No room edited." : `${RoomsWord(rooms)} edited.`;

  // The count as the page opened it: said only once it changes.
  function SetCount(rooms) {
    clearTimeout(countTimer);
    countTimer = 0;
    countSaid = CountText(rooms);
  }

  function SayCountLater(rooms) {
    clearTimeout(countTimer);
    countTimer = setTimeout(() => {
      countTimer = 0;
      const text = CountText(rooms);
      if (text === countSaid) return;
      countSaid = text;
      Say(text);
    }, kCountSettles);
  }

  const Value = (state, plane, number) => (plane ? String(number) : ShowNumber(state, number));

  // Undo (`by` -1) or Redo (1) of `changes`, the step's {place, before, after}.
  function SayStep(state, by, changes) {
    const verb = by < 0 ? "Undid" : "Redid";
    if (changes.length === 1) {
      const [{place, before, after}] = changes;
      const [from, to] = by < 0 ? [after, before] : [before, after];
      Say(`${verb} ${FieldName(state, place, exitNames).replace(/^R/, "r")}: ${Value(state, place.plane, from)} to ${Value(state, place.plane, to)}.`);
      return;
    }
    const rooms = [...new Set(changes.map(({place}) => place.room))];
    const named = rooms.slice(0, 5).map((room) => ShowNumber(state, room)).join(", ");
    const more = rooms.length > 5 ? ` and ${rooms.length - 5} more` : "";
    Say(`${verb} ${changes.length} changes in ${rooms.length === 1 ? "room" : "rooms"} ${named}${more}.`);
  }

  // A paste of `changes`, each {place, number}.
  function SayPasted(state, changes) {
    if (changes.length === 1) {
      const [{place, number}] = changes;
      Say(`Pasted ${Value(state, place.plane, number)} into ${FieldName(state, place, exitNames).replace(/^R/, "r")}.`);
      return;
    }
    Say(`Pasted ${changes.length} numbers.`);
  }

  return {Say, SetCount, SayCountLater, SayStep, SayPasted};
}
