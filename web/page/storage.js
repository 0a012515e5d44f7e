// The browser's storage: the saved edits of each ROM, kept under the SHA-256 of its file, and
// the base of the numbers. Edits are saved gathered: a change asks for a save, which is made
// once the page is idle, or at once when the page is hidden or left, so that a key press costs
// no write and no edit is lost.
const kStoragePrefix = "tamzil-edits-";
const kHexadecimalKey = "tamzil-hexadecimal";
const kIdleWait = 500;  // the longest a save waits for the page to be idle, in ms

// `onRefused(name)` hears once that the storage refused a save, with the error's name.
export function CreateStorage(onRefused) {
  let refused = false;
  // The save asked for: [hash, record()], record giving what to store or null to remove it.
  let pending = null;
  let idle = 0;

  function Refused(error) {
    if (refused) return;
    refused = true;
    onRefused(error.name);
  }

  function Flush() {
    if (idle) (window.cancelIdleCallback ?? clearTimeout)(idle);
    idle = 0;
    if (!pending) return;
    const [hash, record] = pending;
    pending = null;
    try {
      const key = kStoragePrefix + hash;
      const item = record();
      if (item === null) localStorage.removeItem(key);
      else localStorage.setItem(key, JSON.stringify(item));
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
  document.addEventListener("visibilitychange", () => {
    if (document.visibilityState === "hidden") Flush();
  });

  return {
    Save,
    Flush,
    // A new ROM's storage may refuse again, and say so.
    Reset() {
      refused = false;
    },
    // The edits saved for `hash`: {text, kept, rooms, savedAt}, or null.
    Load(hash) {
      try {
        const stored = localStorage.getItem(kStoragePrefix + hash);
        if (stored === null) return null;
        try {
          return JSON.parse(stored);
        } catch {
          return {text: stored, rooms: 0, savedAt: ""};  // damaged: the reader will say how
        }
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
