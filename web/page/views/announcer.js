// The page's one polite live region: a short sentence of what each action did, for a screen
// reader to say, and the count of edited rooms once it settles, not on every key.
import {RoomsWord} from "../words.js";
import {byId} from "./dom.js";

const kCountSettles = 1200;  // ms without a change before a new count of edited rooms is said

export function CreateAnnouncer() {
  const region = byId("announcement");
  let countTimer = 0;
  let countSaid = "";

  // A sentence said twice in a row is said again: the region's text must change for that.
  function Say(text) {
    region.textContent = region.textContent === text ? `${text}\u00a0` : text;
  }

  const CountText = (rooms) => rooms === 0 ? "No room edited." : `${RoomsWord(rooms)} edited.`;

  // The count as an action's own sentence said it: said again only once it changes.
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

  return {Say, SetCount, SayCountLater};
}
