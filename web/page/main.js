// Runs the Tamzil page: loads the core, makes the state, the views, the effects and the modules
// that decide, each given what it uses, and wires them in one loop (web/page/README.md tells it):
// every change of the state is a message to Update (web/page/state.js), after which Render has
// each view draw what differs, and the effects that Update gave are run. No view calls another,
// none holds a fact of its own, and the sources of events (the views, the files, the storage)
// are wired last, to the modules that decide.
import {LoadCore} from "./core.js";
import {CreateGeometry} from "./geometry.js";
import {CreateState, Update} from "./state.js";
import {ListenForFiles} from "./files.js";
import {CreateStorage} from "./storage.js";
import {CreateSavedEdits, CreateSaver} from "./saved.js";
import {CreateOpening} from "./opening.js";
import {CreateActions} from "./actions.js";
import {CreateEffects} from "./effects.js";
import {ListenForShortcuts} from "./shortcuts.js";
import {CreateModels} from "./map.js";
import {CreateTable} from "./views/table.js";
import {CreatePicture} from "./views/picture.js";
import {CreateMap} from "./views/map.js";
import {CreateControls} from "./views/controls.js";
import {CreateFigures} from "./views/figures.js";
import {CreateStatus} from "./views/status.js";
import {DialogOpen} from "./views/dialogs.js";
import {CreateAnnouncer} from "./views/announcer.js";

const kRestWait = 100;  // the longest that what typing changes beyond the table waits, in ms

// What typing in the table changes: a field opened, its text (typed, or the editor's own undo),
// its commit, the focus moved to another cell, the selection extended or dropped by a key. Its
// frame holds only the table and the lines; the rest is drawn once idle.
const kTyping = new Set(["edit", "edit-in-text", "input", "editor-step", "commit", "extend", "unselect"]);
const Typing = (message) => kTyping.has(message.type) || (message.type === "select" && message.column !== undefined);

async function Start() {
  const core = await LoadCore();
  const geometry = CreateGeometry(core);
  const storage = CreateStorage();
  const state = CreateState(geometry, storage.tab);

  // ---- The views, which only draw ----
  const status = CreateStatus();
  const figures = CreateFigures();
  const announcer = CreateAnnouncer();
  const table = CreateTable(geometry);
  const picture = CreatePicture(geometry.exitNames, core.Destination);
  const map = CreateMap(geometry.roomCount, geometry.exitNames, core.Destination);
  const controls = CreateControls(geometry.roomCount);

  // ---- The loop ----
  const Model = CreateModels(core.Destination);
  // The map, whose every cell changes with a ROM opened, is put off until the frame after the
  // one that shows the table, and until the page is ready for a file.
  let mapPutOff = true;
  let restLater = 0;
  function DrawRest() {
    cancelIdleCallback(restLater);
    restLater = 0;
    const model = Model(state);
    const started = performance.now();
    if (!mapPutOff && map.Draw(state, model)) performance.measure("tamzil-map-drawn", {start: started});
    controls.Draw(state);
    figures.Draw(state);
    picture.Draw(state, model);
  }
  function Render(message) {
    table.Draw(state);
    status.Draw(state);
    if (message.type === "open") {
      // User Timing marks of an open, which bench/web_bench.mjs reads: the table's first screen
      // drawn, the frame after it, and every row filled.
      performance.mark("tamzil-rom-opened");
      mapPutOff = true;
      requestAnimationFrame(() => setTimeout(() => {
        performance.mark("tamzil-rom-shown");
        mapPutOff = false;
        DrawRest();
      }));
    }
    if (Typing(message)) {
      restLater ||= requestIdleCallback(DrawRest, {timeout: kRestWait});
      return;
    }
    DrawRest();
  }
  const saver = CreateSaver(state, storage);
  const run = CreateEffects({announcer, table, controls, saver, storage});
  function dispatch(message) {
    const filled = state.filled;
    const effects = Update(state, message);
    // What the storage was handed changes nothing that is drawn.
    if (message.type !== "written" && message.type !== "write-failed") Render(message);
    if (state.filled && !filled && state.rom) performance.mark("tamzil-rows-filled");
    for (const effect of effects) run(effect);
  }

  // ---- The modules that decide ----
  const savedEdits = CreateSavedEdits({core, state, backend: storage, saver, dispatch, run});
  const opening = CreateOpening({core, state, dispatch, run, savedEdits});
  const actions = CreateActions({core, state, dispatch, run, opening});

  // ---- The events, wired last ----
  const Select = (room, how) => actions.SelectRoom(room, how);
  table.Listen({
    onFieldEdit: actions.OnFieldEdit,
    onFieldInput: actions.OnFieldInput,
    onFieldCommit: actions.OnFieldCommit,
    onEditInText: actions.OnEditInText,
    onEditorStep: actions.OnEditorStep,
    onLeaveTable: actions.OnLeaveTable,
    onCopy: actions.OnCopy,
    onPaste: actions.OnPaste,
    onExtend: actions.OnExtend,
    onSelectRows: actions.OnSelectRows,
    onUnselect: actions.OnUnselect,
    onSelectRoom: (room, column) => Select(room, {column}),
    onFilled: actions.OnFilled,
  });
  picture.Listen({onSelectRoom: (room) => Select(room, {focus: true}),
                  onBackToRow: () => table.FocusRoom(state.view.selectedRoom)});
  map.Listen({onSelectRoom: (room) => Select(room, {scroll: true}), onChoice: actions.SetChoice,
              onDownloadMap: () => actions.OnDownloadMap(map.MapFile(state))});
  controls.Listen(state, {
    onSelectRoom: (room) => Select(room, {focus: true}),
    onChoice: actions.SetChoice,
    onStep: actions.StepHistory,
    onPatchFrom: actions.OnPatchFrom,
    onPatchSource: opening.TakePatchSource,
    onGoTo: actions.OnGoTo,
    onRevertRoom: actions.OnRevertRoom,
    onRevertAll: actions.OnRevertAll,
    onDownloadText: actions.OnDownloadText,
    onDownloadRom: actions.OnDownloadRom,
  });
  storage.Listen({
    problem: (problem) => dispatch({type: "storage", problem}),
    lasting: (kept) => dispatch({type: "lasting", kept}),
    shared: (open) => dispatch({type: "shared", open}),
    taken: savedEdits.Taken,
    handed: (writes) => dispatch({type: "written", writes}),
    failed: (writes) => dispatch({type: "write-failed", writes}),
  });
  ListenForFiles({onRom: opening.OpenRom, onText: opening.LoadText, onDrop: opening.OpenDropped,
                  mayDrop: () => !DialogOpen()});
  ListenForShortcuts({state, onStep: actions.StepHistory, dialogOpen: DialogOpen});
  // Tab from the table goes on to the picture: what a key just before it left to draw when idle
  // (the picture of the room it moved to) is drawn first, so that Tab lands in the picture shown.
  document.addEventListener("keydown", (event) => {
    if (event.key === "Tab" && restLater) DrawRest();
  }, {capture: true});

  Update(state, {type: "hexadecimal", value: storage.Hexadecimal(), readField: core.ReadField});
  table.Build();
  Render({type: "start"});
  document.body.dataset.ready = "true";
  setTimeout(() => {
    mapPutOff = false;
    DrawRest();
  });
}

Start();
