// A reporter for `node --test`: a line "FILE: NAME" for each test that failed, FILE from the top
// of the clone (a file that failed outside any test, as when it cannot be loaded, by its name
// alone), so that tools/test.sh can name them in its summary. The suites around them are left out.
import path from "node:path";
import {fileURLToPath} from "node:url";

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), "..");

export default async function* FailedTests(source) {
  for await (const event of source) {
    if (event.type !== "test:fail" || event.data.details?.type === "suite") continue;
    const {file, name} = event.data;
    let where = file ? path.relative(root, path.resolve(file)) : "";
    if (where.startsWith("..")) where = file;
    if (!where || path.resolve(name) === path.resolve(file)) {
      yield `${where || name}: failed outside its tests\n`;
    } else {
      yield `${where}: ${name.replace(/\s+/g, " ")}\n`;
    }
  }
}
