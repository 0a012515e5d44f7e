// The files in and out: what the page reads of a chosen or dropped file, and the downloads.
const kTextPiece = 1 << 20;
const kReadWholeBelow = 16 << 20;

// What the page needs of `file` to judge it as a ROM: a small file whole, at the cost of one
// read, and of a larger one only the `leadingBytes` that the table check needs, so that a wrong
// file of any size is refused at once.
export async function ReadForCheck(file, leadingBytes) {
  const size = file.size <= kReadWholeBelow ? file.size : leadingBytes;
  return new Uint8Array(await file.slice(0, size).arrayBuffer());
}

// The whole of `file`, reusing `checked` when it is all of it already.
export async function ReadWhole(file, checked) {
  return checked.length === file.size ? checked : new Uint8Array(await file.arrayBuffer());
}

// The pieces of `file` in order, so that a reader can stop at the first bad line of a huge one.
export async function* ReadPieces(file) {
  for (let at = 0; at < file.size; at += kTextPiece) {
    yield new Uint8Array(await file.slice(at, at + kTextPiece).arrayBuffer());
  }
}

// The name under which a browser saves the download `name`: browsers put "_" in place of the
// characters that some file systems refuse, and of control characters.
export function SavedName(name) {
  return name.replace(/[<>:"/\\|?*\u0000-\u001f\u007f]/g, "_");
}

// Hands `bytes` to the browser as the download `name`; gives the name that the browser saves it
// under, which is the one to say.
export function Download(name, bytes, type) {
  const saved = SavedName(name);
  const url = URL.createObjectURL(new Blob([bytes], {type}));
  const link = document.createElement("a");
  link.href = url;
  link.download = saved;
  document.body.append(link);
  link.click();
  link.remove();
  setTimeout(() => URL.revokeObjectURL(url), 60000);
  return saved;
}

// The digest of `bytes` by Web Crypto's `algorithm`, in lowercase hexadecimal.
export async function Digest(algorithm, bytes) {
  const digest = await crypto.subtle.digest(algorithm, bytes);
  return [...new Uint8Array(digest)].map((byte) => byte.toString(16).padStart(2, "0")).join("");
}

// Calls `onRom(file)` for a ROM chosen, `onText(file)` for a RoomHeaders.txt chosen and
// `onDrop(files)` for files dropped anywhere on the page (unless `mayDrop()` says no).
export function ListenForFiles({onRom, onText, onDrop, mayDrop}) {
  // A chooser that did not open its file names no file, so that it never names one other than
  // the ROM that is open.
  document.getElementById("rom-file").addEventListener("change", async (event) => {
    const chooser = event.target;
    if (chooser.files.length && (await onRom(chooser.files[0])) === false) chooser.value = "";
  });
  document.getElementById("text-file").addEventListener("change", (event) => {
    if (event.target.files.length) onText(event.target.files[0]);
    event.target.value = "";
  });
  document.addEventListener("dragover", (event) => {
    event.preventDefault();
    document.body.classList.add("drop");
  });
  document.addEventListener("dragleave", () => document.body.classList.remove("drop"));
  document.addEventListener("drop", (event) => {
    event.preventDefault();
    document.body.classList.remove("drop");
    if (event.dataTransfer.files.length && mayDrop()) onDrop([...event.dataTransfer.files]);
  });
}
