// The browser's storage: the saved edits of each ROM, kept under the SHA-256 of its file, and
// the base of the numbers. Edits are saved gathered: a change asks for a save, which is made
// once the page is idle, or at once when the page is hidden or left, so that a key press costs
// no write and no edit is lost. Two tabs may edit the same ROM: each save is merged with what
// the storage holds then (see the state's MergeEdits), and a tab hears of the other's saves.
const kStoragePrefix = "tamzil-edits-";
const kHexadecimalKey = "tamzil-hexadecimal";
const kIdleWait = 500;  // the longest a save waits for the page to be idle, in ms
const kChannel = "tamzil-roms";

// `onProblem(name)` hears once that the storage refused a save, with the error's name, and
// onProblem("") once a save works again; `onOtherTab()` hears that another tab of this browser
// has the ROM being watched (see Watch) open, or saved edits of it.
export function CreateStorage(onProblem, onOtherTab) {
  let refused = false;
  let problem = false;
  // The save asked for: [hash, record(stored)], record giving what to store, null to remove it
  // or undefined to leave it; stored() gives what the storage holds now.
  let pending = null;
  let idle = 0;
  let watched = "";
  let channel = null;
  try {
    channel = new BroadcastChannel(kChannel);
  } catch {
    // Without one, the other tab is heard of by its saves alone.
  }

  function Refused(error) {
    problem = true;
    if (refused) return;
    refused = true;
    onProblem(error.name);
  }

  function Read(key) {
    const stored = localStorage.getItem(key);
    if (stored === null) return null;
    try {
      return JSON.parse(stored);
    } catch {
      return {text: stored, rooms: 0, savedAt: ""};  // damaged: the reader will say how
    }
  }

  function Flush() {
    if (idle) (window.cancelIdleCallback ?? clearTimeout)(idle);
    idle = 0;
    if (!pending) return;
    const [hash, record] = pending;
    pending = null;
    try {
      const key = kStoragePrefix + hash;
      const item = record(() => Read(key));
      if (item === undefined) return;
      if (item === null) localStorage.removeItem(key);
      else localStorage.setItem(key, JSON.stringify(item));
      if (problem) {
        problem = false;
        refused = false;
        onProblem("");
      }
    } catch (error) {
      Refused(error);
    }
  }

  // Saves what `record()` gives under `hash` once the page is idle; a later ask replaces it.
  function Save(hash, record) {
    if (pending && pending[0] !== hash) Flush();
    pending = [hash, record];
    if (idle) return;
    idle = window.requestIdleCallback ? requestIdleCallback(Flush, {timeout: kIdleWait}) : setTimeout(Flush, 0);
  }

  addEventListener("pagehide", Flush);
  addEventListener("storage", (event) => {
    if (watched && event.key === kStoragePrefix + watched) onOtherTab();
  });
  channel?.addEventListener("message", ({data}) => {
    if (!watched || data?.hash !== watched) return;
    if (data.kind === "open") channel.postMessage({hash: watched, kind: "here"});
    onOtherTab();
  });
  document.addEventListener("visibilitychange", () => {
    if (document.visibilityState === "hidden") Flush();
  });

  return {
    Save,
    // A new ROM's storage may refuse again, and say so.
    Reset() {
      refused = false;
    },
    // Listens for other tabs with the ROM of `hash` open, and tells them of this one.
    Watch(hash) {
      watched = hash;
      if (hash) channel?.postMessage({hash, kind: "open"});
    },
    // The edits saved for `hash`: {text, kept, rooms, savedAt}, or null.
    Load(hash) {
      try {
        return Read(kStoragePrefix + hash);
      } catch (error) {
        Refused(error);
        return null;
      }
    },
    Forget(hash) {
      if (pending && pending[0] === hash) pending = null;
      try {
        localStorage.removeItem(kStoragePrefix + hash);
      } catch (error) {
        Refused(error);
      }
    },
    Hexadecimal() {
      try {
        return localStorage.getItem(kHexadecimalKey) === "1";
      } catch {
        return false;
      }
    },
    SetHexadecimal(on) {
      try {
        localStorage.setItem(kHexadecimalKey, on ? "1" : "0");
      } catch {
        // The choice then lasts as long as the page.
      }
    },
  };
}
