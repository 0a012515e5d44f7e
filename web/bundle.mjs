// Makes Tamzil.html: bundles the page's modules (web/page/main.js and what it imports, the core's
// module among them) with esbuild into one script, checks that no module imports itself through
// others, and inlines the script into web/page.html, so that the page is one file that opens
// from disk and fetches nothing.
//   node web/bundle.mjs CORE_MODULE PAGE_HTML OUTPUT
import fs from "node:fs";
import path from "node:path";
import {fileURLToPath} from "node:url";
import * as esbuild from "esbuild";

const [coreModule, pageHtml, output] = process.argv.slice(2);
const here = path.dirname(fileURLToPath(import.meta.url));

// The core's module is a build product: "tamzil-core" names it wherever it is built.
const kCoreName = "tamzil-core";
const coreResolver = {
  name: kCoreName,
  setup(build) {
    build.onResolve({filter: /^tamzil-core$/}, () => ({path: path.resolve(coreModule)}));
  },
};

const built = await esbuild.build({
  entryPoints: [path.join(here, "page/main.js")],
  bundle: true,
  format: "iife",
  target: "es2020",
  platform: "browser",
  write: false,
  metafile: true,
  legalComments: "none",
  logLevel: "warning",
  // The core's module asks for its own address, which only a module script has; with the
  // WebAssembly inside it, it needs none.
  define: {"import.meta.url": "undefined"},
  plugins: [coreResolver],
});

// A cycle in the import graph, as the list of modules around it, or null.
function FindCycle(inputs) {
  const state = new Map();  // module -> "open" while on the path, "done" once all seen
  const trail = [];
  function Visit(name) {
    if (state.get(name) === "done") return null;
    if (state.get(name) === "open") return [...trail.slice(trail.indexOf(name)), name];
    state.set(name, "open");
    trail.push(name);
    for (const {path: imported} of inputs[name]?.imports ?? []) {
      const cycle = Visit(imported);
      if (cycle) return cycle;
    }
    trail.pop();
    state.set(name, "done");
    return null;
  }
  for (const name of Object.keys(inputs)) {
    const cycle = Visit(name);
    if (cycle) return cycle;
  }
  return null;
}

const cycle = FindCycle(built.metafile.inputs);
if (cycle) {
  console.error(`bundle.mjs: the page's modules import each other in a circle: ${cycle.join(" -> ")}`);
  process.exit(1);
}

const script = built.outputFiles[0].text;
// Inside an inline script, "</script" would end it early.
if (/<\/script/i.test(script)) {
  console.error("bundle.mjs: the bundled script holds </script, which would end the inline script");
  process.exit(1);
}
const html = fs.readFileSync(pageHtml, "utf8");
const kSlot = "<!-- the page's script -->";
if (!html.includes(kSlot)) {
  console.error(`bundle.mjs: ${pageHtml} has no ${kSlot}`);
  process.exit(1);
}
fs.writeFileSync(`${output}.tmp`, html.replace(kSlot, () => `<script>\n${script}</script>`));
fs.renameSync(`${output}.tmp`, output);
// The import graph, for anyone who wants to look at it (esbuild's analyzer reads it too).
fs.writeFileSync(path.join(path.dirname(output), "page-metafile.json"), JSON.stringify(built.metafile, null, 1));
