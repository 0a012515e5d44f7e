// The browser's storage: the saved edits of each ROM, kept under the SHA-256 of its file in
// IndexedDB, one record for each room of each tab (see ownership.js), and the base of the
// numbers. A save is written in a readwrite transaction of durability "strict", which completes
// only once its data is on the disk, so that a browser killed a moment after an edit keeps it
// (Chromium writes localStorage to the disk up to a minute later). Edits are saved gathered: a
// change asks for a save, which is made once the page is idle, or at once when the page is
// hidden or left, so that a key press costs no write. Tabs with the same ROM open hold a Web
// Lock each, which the browser releases when the tab goes, crashed or not, and tell each other
// of their saves on a BroadcastChannel.
import {Unowned} from "./ownership.js";

const kLegacyPrefix = "tamzil-edits-";  // where pages before this one saved whole texts
const kHexadecimalKey = "tamzil-hexadecimal";
const kDatabase = "tamzil";
const kRooms = "rooms";  // records by [hash, tab, room]
const kIdleWait = 500;  // the longest a save waits for the page to be idle, in ms
const kChannel = "tamzil-roms";
const kLockPrefix = "tamzil-open ";

function NewTabId() {
  return globalThis.crypto?.randomUUID?.() ?? `${Date.now().toString(36)}-${Math.random().toString(36).slice(2)}`;
}

function Done(request) {
  return new Promise((resolve, reject) => {
    request.onsuccess = () => resolve(request.result);
    request.onerror = () => reject(request.error);
  });
}

function Finished(transaction) {
  return new Promise((resolve, reject) => {
    transaction.oncomplete = () => resolve();
    transaction.onerror = () => reject(transaction.error);
    transaction.onabort = () => reject(transaction.error ?? new DOMException("The save was aborted.", "AbortError"));
  });
}

const HashRange = (hash) => IDBKeyRange.bound([hash], [hash, []]);

// The storage of this tab. What it hears is told to the listeners given to Listen(on), once the
// page's loop is made: problem(name) once that the storage refused a save, with the error's name,
// and problem("") once a save works again; shared(open) whether another tab has the ROM being
// watched (see Watch) open; saved(rooms) that another tab saved those rooms of it; written() that
// a save of this tab is on the disk; lasting(kept) whether the browser keeps its storage beyond
// this window (false where it may drop it, as a private window does). What it hears before then
// waits for them.
export function CreateStorage() {
  const tab = NewTabId();
  const heard = [];
  let listeners = null;
  // Tells the listeners of `what` (one of the above) with `args`.
  const Tell = (what, ...args) => {
    if (listeners) listeners[what](...args);
    else heard.push([what, args]);
  };
  let refused = false;
  let problem = false;
  // The save asked for: [hash, changes()], changes() giving {put, remove} or null, and
  // failed() to call when it was not written.
  let pending = null;
  let idle = 0;
  let watched = "";
  let releaseLock = null;
  const waiting = new Set();  // the locks of other tabs that this one waits for
  let channel = null;
  try {
    channel = new BroadcastChannel(kChannel);
  } catch {
    // Without one, the other tab is heard of by its lock alone.
  }
  const database = new Promise((resolve, reject) => {
    if (!globalThis.indexedDB) throw new DOMException("This browser has no IndexedDB.", "NotSupportedError");
    const open = indexedDB.open(kDatabase, 1);
    open.onupgradeneeded = () => open.result.createObjectStore(kRooms);
    open.onsuccess = () => resolve(open.result);
    open.onerror = () => reject(open.error);
    open.onblocked = () => reject(new DOMException("Another tab holds an older store open.", "VersionError"));
  });
  database.catch(Refused);
  // Whether the storage lasts: where the browser has not said that it keeps it, it is asked once
  // the first edit is saved (a browser may ask its user).
  let lastingAsked = false;
  // (Heard once the page's start is done, whatever the browser has.)
  Promise.resolve(navigator.storage?.persisted?.() ?? false).then((kept) => {
    lastingAsked ||= kept;
    Tell("lasting", kept);
  }, () => Tell("lasting", false));

  function AskLasting() {
    if (lastingAsked) return;
    lastingAsked = true;
    navigator.storage?.persist?.().then((kept) => Tell("lasting", kept), () => {});
  }

  function Refused(error) {
    problem = true;
    if (refused) return;
    refused = true;
    Tell("problem", error?.name ?? "Error");
  }

  function Worked() {
    if (!problem) return;
    problem = false;
    refused = false;
    Tell("problem", "");
  }

  // Runs `work(store)` in a transaction; resolves once it is on the disk.
  async function Write(work) {
    const db = await database;
    const transaction = db.transaction(kRooms, "readwrite", {durability: "strict"});
    const finished = Finished(transaction);
    try {
      work(transaction.objectStore(kRooms));
    } catch (error) {
      finished.catch(() => {});
      transaction.abort();
      throw error;
    }
    transaction.commit?.();
    await finished;
  }

  async function Records(hash) {
    const db = await database;
    const store = db.transaction(kRooms, "readonly").objectStore(kRooms);
    return Done(store.getAll(HashRange(hash)));
  }

  // The tabs that have `hash` open, this one among them when it has.
  async function OpenTabs(hash) {
    const open = new Set([tab]);
    if (!navigator.locks) return open;
    const {held} = await navigator.locks.query();
    for (const {name} of held) {
      if (name.startsWith(`${kLockPrefix}${hash} `)) open.add(name.slice(kLockPrefix.length + hash.length + 1));
    }
    return open;
  }

  // Hears when the other tabs of the watched ROM go, and whether any is left.
  async function ListenForOthers() {
    const hash = watched;
    const open = await OpenTabs(hash).catch(() => new Set([tab]));
    if (hash !== watched) return;
    Tell("shared", open.size > 1);
    for (const other of open) {
      const name = `${kLockPrefix}${hash} ${other}`;
      if (other === tab || waiting.has(name)) continue;
      waiting.add(name);
      navigator.locks.request(name, () => {}).then(() => {
        waiting.delete(name);
        if (hash === watched) ListenForOthers();
      });
    }
  }

  function Flush() {
    if (idle) (window.cancelIdleCallback ?? clearTimeout)(idle);
    idle = 0;
    if (!pending) return Promise.resolve();
    const [hash, changes, failed] = pending;
    pending = null;
    const change = changes();
    if (!change) return Promise.resolve();
    const written = Write((store) => {
      for (const record of change.put) store.put({...record, hash}, [hash, tab, record.room]);
      for (const room of change.remove) store.delete([hash, tab, room]);
      for (const [owner, room] of change.drop ?? []) store.delete([hash, owner, room]);
    });
    return written.then(() => {
      Worked();
      Tell("written");
      channel?.postMessage({hash, tab, kind: "saved", rooms: [...change.put.map((record) => record.room), ...change.remove]});
    }, (error) => {
      failed();
      Refused(error);
    });
  }

  // Saves what `changes()` gives for `hash` once the page is idle; a later ask replaces it.
  // changes() gives {put, remove, drop}: this tab's records to write and the rooms of its own to
  // remove (see OwnChanges), and the keys [tab, room] of other tabs' records to remove with them
  // in the same transaction; or null. `failed()` hears that it was not written.
  function Save(hash, changes, failed) {
    AskLasting();
    if (pending && pending[0] !== hash) Flush();
    pending = [hash, changes, failed];
    if (idle) return;
    idle = window.requestIdleCallback ? requestIdleCallback(Flush, {timeout: kIdleWait}) : setTimeout(Flush, 0);
  }

  addEventListener("pagehide", () => {
    Flush();
    if (watched) channel?.postMessage({hash: watched, tab, kind: "closed"});
  });
  document.addEventListener("visibilitychange", () => {
    if (document.visibilityState === "hidden") Flush();
  });
  channel?.addEventListener("message", ({data}) => {
    if (!watched || data?.hash !== watched || data.tab === tab) return;
    if (data.kind === "open" || data.kind === "closed") ListenForOthers();
    if (data.kind === "open" && !navigator.locks) Tell("shared", true);
    if (data.kind === "saved") Tell("saved", data.rooms);
  });

  return {
    tab,
    // Tells `listeners` {problem, shared, saved, written, lasting} of what the storage hears.
    Listen(given) {
      listeners = given;
      for (const [what, args] of heard.splice(0)) listeners[what](...args);
    },
    Save,
    // Writes what is asked at once; resolves once it is written (or refused).
    Flush,
    // A new ROM's storage may refuse again, and say so.
    Reset() {
      refused = false;
    },
    // Holds `hash` open for this tab (none when ""), tells the other tabs, and listens for them.
    async Watch(hash) {
      if (watched) channel?.postMessage({hash: watched, tab, kind: "closed"});
      releaseLock?.();
      releaseLock = null;
      watched = hash;
      if (!hash) return;
      if (navigator.locks) {
        await new Promise((held) => {
          navigator.locks.request(`${kLockPrefix}${hash} ${tab}`, () => {
            held();
            return new Promise((release) => { releaseLock = release; });
          }).catch(held);
        });
      }
      if (hash !== watched) return;
      channel?.postMessage({hash, tab, kind: "open"});
      ListenForOthers();
    },
    // The records saved for `hash`, and the tabs that have it open: {records, openTabs}. Edits
    // that an earlier page saved in localStorage come as `legacy`, {text, kept, savedAt}, once.
    async Load(hash) {
      let legacy = null;
      try {
        const stored = localStorage.getItem(kLegacyPrefix + hash);
        if (stored !== null) {
          try {
            legacy = JSON.parse(stored);
          } catch {
            legacy = {text: stored, rooms: 0, savedAt: ""};  // damaged: the reader will say how
          }
        }
      } catch {
        legacy = null;  // no localStorage, so nothing of it to move
      }
      try {
        const [records, openTabs] = await Promise.all([Records(hash), OpenTabs(hash)]);
        return {records, openTabs, legacy};
      } catch (error) {
        Refused(error);
        return {records: [], openTabs: new Set([tab]), legacy};
      }
    },
    // Every record of `hash`, for comparing with another tab's saves.
    Records(hash) {
      return Records(hash).catch(() => []);
    },
    // Writes `records`, those of edits that an earlier page saved in localStorage, and removes
    // them from there once they are on the disk.
    async MoveLegacy(hash, records) {
      try {
        await Write((store) => {
          for (const record of records) store.put({...record, hash}, [hash, record.tab, record.room]);
        });
        localStorage.removeItem(kLegacyPrefix + hash);
      } catch (error) {
        Refused(error);
      }
    },
    // Removes the saved edits of `hash` that no other open tab holds: this tab's and those of
    // tabs that are no longer open on it (see Unowned).
    async Discard(hash) {
      try {
        const [records, openTabs] = await Promise.all([Records(hash), OpenTabs(hash)]);
        const keys = Unowned(records, tab, openTabs);
        if (keys.length === 0) return;
        await Write((store) => {
          for (const [owner, room] of keys) store.delete([hash, owner, room]);
        });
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
