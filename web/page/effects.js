// The effects of the page's loop, run here and nowhere else: what Update gives for a message (see
// web/page/state.js) and what the modules that decide ask for besides (a dialog, a download), each
// a plain object {type, ...}. Run(effect) gives what the effect gives: a dialog's answer or a
// save's word, as a promise; nothing for the others.
import {Download, SaveThroughPicker} from "./files.js";
import {AskDiscard, AskRestore} from "./views/dialogs.js";

// `announcer`, `table` and `controls` are the views that effects touch; `saver` (web/page/saved.js) writes the edits through
// `storage` (web/page/storage.js).
export function CreateEffects({announcer, table, controls, saver, storage}) {
  return function Run(effect) {
    switch (effect.type) {
      case "save": return saver.Save();
      case "write-all-again": return saver.WriteAllAgain();
      case "flush": return saver.Flush();
      case "say": return announcer.Say(effect.text);
      case "count": return effect.later ? announcer.SayCountLater(effect.rooms) : announcer.SetCount(effect.rooms);
      case "hand-focus":
        if (!controls.HandFocusOn()) table.FocusCurrent();
        return undefined;
      case "focus-room": return table.FocusRoom(effect.room);
      case "scroll-to-room": return table.ScrollToRoom(effect.room);
      case "store-hexadecimal": return storage.SetHexadecimal(effect.on);
      case "ask-discard": return AskDiscard(effect.rooms, effect.action, effect);
      case "ask-restore": return AskRestore(effect.rooms, effect.name, effect.savedAt);
      case "save-through-picker": return SaveThroughPicker(effect.name, effect.bytes, effect.mime);
      case "download": return Download(effect.name, effect.bytes, effect.mime);
      default: throw new Error(`Unknown effect ${effect.type}`);
    }
  };
}
