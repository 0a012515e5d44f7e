// Runs the Tamzil page: loads the core, makes the state, the views and the modules of what the
// page does, and wires them in one loop. Every change of the state is a message to Update
// (web/page/state.js), after which Render has each view draw what differs; no view calls another
// and none holds a fact of its own.
import {LoadCore} from "./core.js";
import {CreateState, Update} from "./state.js";
import {ListenForFiles} from "./files.js";
import {CreateStorage} from "./storage.js";
import {CreateSavedEdits} from "./saved.js";
import {CreateOpening} from "./opening.js";
import {CreateActions} from "./actions.js";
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

async function Start() {
  const core = await LoadCore();
  const state = CreateState(core.roomCount, core.exitNames.length);
  const app = {core, state};
  const Do = (name) => (...args) => app.actions[name](...args);

  // The map is put off while a ROM opens, until the table is shown, and until the page is ready
  // for a file; the benchmark reads how long its last draw took.
  let mapPutOff = true;
  const Model = CreateModels(core.Destination);
  // What typing in the table changes beyond its rows and the message (a field's text, its
  // commit, the focus moved to another cell) is drawn once the page is idle: the map, the
  // picture, the controls and the figures. A key's own frame holds only what the key changed.
  let restLater = 0;
  function Render(message = null) {
    table.Draw(state);
    status.Draw(state);
    const typing = message !== null && (message.type === "input" || message.type === "commit" ||
                                        (message.type === "select" && message.column !== undefined));
    if (typing) {
      restLater ||= requestIdleCallback(DrawRest, {timeout: kRestWait});
      return;
    }
    DrawRest();
  }
  function DrawRest() {
    cancelIdleCallback(restLater);
    restLater = 0;
    const started = performance.now();
    const model = Model(state);
    if (!mapPutOff && map.Draw(state, model)) window.tamzilMapMilliseconds = performance.now() - started;
    controls.Draw(state);
    figures.Draw(state);
    picture.Draw(state, model);
  }
  app.Dispatch = (message, render = true) => {
    const result = Update(state, message);
    if (render) Render(message);
    return result;
  };
  app.PutOffMap = () => { mapPutOff = true; };
  app.DrawMapNow = () => {
    mapPutOff = false;
    Render();
  };

  // What the storage says comes as messages; the status says it once every row shows the ROM.
  const Told = (message) => {
    if (app.Dispatch(message, false)) app.opening?.ShowRomStatus();
  };
  const storage = CreateStorage({
    problem: (problem) => Told({type: "storage", problem}),
    lasting: (kept) => Told({type: "lasting", kept}),
    shared: (open) => Told({type: "shared", open}),
    saved: (rooms) => app.saved.CheckOtherTabs(rooms),
    written: () => app.saved.Written(),
  });
  app.hexadecimalStore = (on) => storage.SetHexadecimal(on);
  app.announcer = CreateAnnouncer(core.exitNames);
  const status = CreateStatus(core.exitNames);
  const figures = CreateFigures();
  const table = CreateTable(core.roomCount, core.exitNames, {
    onFieldInput: Do("OnFieldInput"),
    onFieldCommit: Do("OnFieldCommit"),
    onLeaveTable: Do("OnLeaveTable"),
    onPaste: Do("OnPaste"),
    onSelectRoom: (room, column) => app.actions.SelectRoom(room, false, column),
    mayEdit: () => state.rom !== null && state.reading === 0,
  });
  const picture = CreatePicture(core.exitNames, core.Destination, Do("SelectRoom"),
                                () => table.FocusRoom(state.view.selectedRoom));
  const map = CreateMap(core.roomCount, core.exitNames, core.Destination, {
    onSelectRoom(room) {
      app.actions.SelectRoom(room);
      table.ScrollToRoom(room);
    },
    onChoice: Do("SetChoice"),
    onDownloadMap: () => app.actions.OnDownloadMap(map.MapFile(state)),
  });
  const controls = CreateControls(core.roomCount, {
    onSelectRoom: Do("SelectRoom"),
    onChoice: Do("SetChoice"),
    onStep: Do("StepHistory"),
    onPatchFrom: Do("OnPatchFrom"),
    onPatchSource: (file) => app.opening.TakePatchSource(file),
    onGoTo: Do("OnGoTo"),
    onRevertRoom: Do("OnRevertRoom"),
    onRevertAll: Do("OnRevertAll"),
    onDownloadText: Do("OnDownloadText"),
    onDownloadRom: Do("OnDownloadRom"),
  });
  Object.assign(app, {table, controls});
  app.saved = CreateSavedEdits(app, storage);
  app.actions = CreateActions(app);
  app.AfterExitsChange = app.actions.AfterExitsChange;
  app.SetPatchFrom = app.actions.SetPatchFrom;
  app.opening = CreateOpening(app);

  Update(state, {type: "hexadecimal", value: storage.Hexadecimal(), readField: core.ReadField});
  table.Build();
  Render();
  controls.Listen(() => state);
  ListenForFiles({onRom: (file) => app.opening.OpenRom(file), onText: (file) => app.opening.LoadText(file),
                  onDrop: (files) => app.opening.OpenDropped(files), mayDrop: () => !DialogOpen()});
  ListenForShortcuts(state, {onStep: Do("StepHistory")});
  // Tab from the table goes on to the picture: what a key just before it left to draw when idle
  // (the picture of the room it moved to) is drawn first, so that Tab lands in the picture shown.
  document.addEventListener("keydown", (event) => {
    if (event.key === "Tab" && restLater) DrawRest();
  }, {capture: true});
  document.body.dataset.ready = "true";
  setTimeout(app.DrawMapNow);
}

Start();
