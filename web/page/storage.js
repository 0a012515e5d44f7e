// The browser's storage: the one set of edits of each ROM that all its tabs share, kept under the
// SHA-256 of its file in IndexedDB, one record for each field (see shared.js), with the text that
// each tab typed and has not committed; and the base of the numbers. A write is one readwrite
// transaction of durability "strict", which completes only once its data is on the disk, so that
// a browser killed a moment after an edit keeps it (Chromium writes localStorage to the disk up
// to a minute later). A committed change is written at once; typed text is gathered and written
// once the page is idle, or at once when the page is hidden or left, so that a key press costs no
// write. Tabs with the same ROM open hold a Web Lock each, which the browser releases when the tab
// goes, crashed or not, and tell each other on a BroadcastChannel what they wrote.
import {FieldsOfRooms} from "./shared.js";

const kLegacyPrefix = "tamzil-edits-";  // where pages before this one saved whole texts
const kHexadecimalKey = "tamzil-hexadecimal";
const kDatabase = "tamzil";
const kVersion = 2;
const kFields = "fields";  // records by [hash, field]
const kTyping = "typing";  // each tab's typed text, by [hash, tab]
const kRooms = "rooms";    // what the page kept before: records by [hash, tab, room], moved once
const kIdleWait = 500;  // the longest that gathered typing waits for the page to be idle, in ms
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

// Makes the stores of this version; from the version before, moves its records of rooms into
// records of fields, in the same transaction, and drops them.
function Upgrade(open, oldVersion) {
  const db = open.result;
  db.createObjectStore(kFields);
  db.createObjectStore(kTyping);
  if (oldVersion < 1 || !db.objectStoreNames.contains(kRooms)) return;
  const request = open.transaction.objectStore(kRooms).getAll();
  request.onsuccess = () => {
    const fields = open.transaction.objectStore(kFields);
    for (const record of FieldsOfRooms(request.result)) {
      if (typeof record.hash === "string") fields.put(record, [record.hash, record.field]);
    }
    db.deleteObjectStore(kRooms);
  };
}

// The storage of this tab. What it hears is told to the listeners given to Listen(on), once the
// page's loop is made: problem(name) once that the storage refused a write, with the error's
// name, and problem("") once a write works again; shared(open) whether another tab has the ROM
// being watched (see Watch) open; taken(records) the records of fields that another tab of it
// wrote; handed(change) that what a save's take() gave is being written, and failed(change) that
// it was not; lasting(kept) whether the browser promised to keep its storage beyond this window
// (false where it may drop it, as a private window does). What it hears before then waits for
// them.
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
  // The write asked for: [hash, take, failed]: take() gives {fields, texts, drop} or null (see
  // Save), and failed(change) hears that what it gave was not written.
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
    const open = indexedDB.open(kDatabase, kVersion);
    open.onupgradeneeded = (event) => Upgrade(open, event.oldVersion);
    open.onsuccess = () => {
      // A later page that needs another version of the stores gets them once this one lets go.
      open.result.onversionchange = () => open.result.close();
      resolve(open.result);
    };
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

  // Runs `work(fields, typing, Guarded)` over the two stores in one transaction; resolves once it
  // is on the disk. With `keepOpen`, the work asks more in the handlers of its requests, each to
  // be wrapped in `Guarded`, so that what it throws (a full storage refusing a put) aborts the
  // transaction and is what the write fails with.
  async function Write(work, keepOpen = false) {
    const db = await database;
    const transaction = db.transaction([kFields, kTyping], "readwrite", {durability: "strict"});
    const finished = Finished(transaction);
    let failure = null;
    const Guarded = (step) => (...args) => {
      try {
        step(...args);
      } catch (error) {
        failure ??= error;
        try {
          transaction.abort();
        } catch {
          // Aborted already.
        }
      }
    };
    Guarded(work)(transaction.objectStore(kFields), transaction.objectStore(kTyping), Guarded);
    // Nothing more is asked of a transaction whose work put everything at once: it commits now
    // rather than once the page's task is done.
    if (!failure && !keepOpen) transaction.commit?.();
    try {
      await finished;
    } catch (error) {
      throw failure ?? error;
    }
  }

  async function GetAll(store, hash) {
    const db = await database;
    return Done(db.transaction(store, "readonly").objectStore(store).getAll(HashRange(hash)));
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

  // Writes what is asked for at once; resolves once it is written (or refused), and the other
  // tabs hear of the records written. Each record is put as it is, without reading the one
  // before, so that a write started as the page goes needs no more of the page (the handler of a
  // read would never run): a tab that hears of a record older than the write it knows of the
  // field writes that one again (see TakeShared in state.js).
  function Flush() {
    if (idle) (window.cancelIdleCallback ?? clearTimeout)(idle);
    idle = 0;
    if (!pending) return Promise.resolve();
    const [hash, take, failed] = pending;
    pending = null;
    const change = take();
    if (!change) return Promise.resolve();
    Tell("handed", change);
    const written = change.fields.map((write) => ({...write, hash}));
    const done = Write((fields, typing) => {
      for (const record of written) fields.put(record, [hash, record.field]);
      if (change.texts?.length) typing.put({hash, tab, texts: change.texts, at: Date.now()}, [hash, tab]);
      else if (change.texts) typing.delete([hash, tab]);
      for (const other of change.drop ?? []) typing.delete([hash, other]);
    });
    return done.then(() => {
      Worked();
      if (written.length) channel?.postMessage({hash, tab, kind: "fields", records: written});
    }, (error) => {
      failed(change);
      Tell("failed", change);
      Refused(error);
    });
  }

  // Asks to write what `take()` gives for `hash` once the page is idle; a later ask replaces it.
  // take() gives {fields, texts, drop}: the records of this tab's writes of fields (see
  // PendingWrites in state.js), its typed texts ([[field, text]], or null when they did not change)
  // and the tabs whose typing this tab took, whose records go; or null. `failed(change)` hears
  // that what take() gave was not written.
  function Save(hash, take, failed) {
    AskLasting();
    if (pending && pending[0] !== hash) Flush();
    pending = [hash, take, failed];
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
    if (data.kind === "fields" && Array.isArray(data.records)) Tell("taken", data.records);
  });

  return {
    tab,
    // Tells `given` {problem, shared, taken, handed, failed, lasting} of what the storage hears.
    Listen(given) {
      listeners = given;
      for (const [what, args] of heard.splice(0)) listeners[what](...args);
    },
    Save,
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
    // What the set holds of `hash`: {records, typings, openTabs, legacy}: the records of its
    // fields, the typing of the tabs that are not open on it, and the tabs that are. Edits that an
    // earlier page saved in localStorage come as `legacy`, {text, kept, savedAt}, once.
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
        const [records, typings, openTabs] = await Promise.all([GetAll(kFields, hash), GetAll(kTyping, hash), OpenTabs(hash)]);
        const gone = typings.filter((typing) => typing?.tab === tab || !openTabs.has(typing?.tab));
        return {records, typings: gone, openTabs, legacy};
      } catch (error) {
        Refused(error);
        return {records: [], typings: [], openTabs: new Set([tab]), legacy};
      }
    },
    // Writes `records`, those of edits that an earlier page saved in localStorage, and removes
    // them from there once they are on the disk.
    async MoveLegacy(hash, records) {
      try {
        await Write((fields) => {
          for (const record of records) fields.put({...record, hash}, [hash, record.field]);
        });
        localStorage.removeItem(kLegacyPrefix + hash);
      } catch (error) {
        Refused(error);
      }
    },
    // Removes the edits of `hash` written up to `until` (ms since the epoch), what was offered and
    // not taken, with the typing of tabs that are no longer open on it.
    async Discard(hash, until) {
      try {
        const openTabs = await OpenTabs(hash);
        await Write((fields, typing, Guarded) => {
          fields.openCursor(HashRange(hash)).onsuccess = Guarded(({target: {result: cursor}}) => {
            if (!cursor) return;
            if (!(cursor.value?.at > until)) cursor.delete();
            cursor.continue();
          });
          typing.openCursor(HashRange(hash)).onsuccess = Guarded(({target: {result: cursor}}) => {
            if (!cursor) return;
            if (cursor.value?.tab === tab || !openTabs.has(cursor.value?.tab)) cursor.delete();
            cursor.continue();
          });
        }, true);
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
