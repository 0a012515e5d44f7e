// Browser tests of what the page says of the opened file and of what it gives to share: the BPS
// patch, read back by this file's own applier, and a rebuilt ROM opened again, compared byte for
// byte with what the command line writes.
import {test} from "node:test";
import assert from "node:assert/strict";
import crypto from "node:crypto";
import fs from "node:fs";
import path from "node:path";
import zlib from "node:zlib";
import {
  Alert, Button, CommandLineRebuildOf, DownloadOf, ExportedText, Field, OpenRom, ReplaceRoomLine, RomChooser,
  Sample, Status, TableAsText, UsePage, page,
} from "./helpers.mjs";

UsePage();

// Applies a BPS patch as the format describes it: "BPS1", the sizes and the metadata as
// variable-length numbers, the actions, then the CRC-32 of the source, the target and the patch.
// Throws on anything malformed and on any CRC that does not match.
function ApplyBps(source, patch) {
  const end = patch.length - 12;
  if (end < 4 || patch.subarray(0, 4).toString("latin1") !== "BPS1") throw new Error("not a BPS patch");
  let at = 4;
  const number = () => {
    let value = 0;
    let shift = 1;
    for (;;) {
      if (at >= end) throw new Error("a number runs past the actions");
      const byte = patch[at++];
      value += (byte & 0x7f) * shift;
      if (byte & 0x80) return value;
      shift *= 128;
      value += shift;
    }
  };
  const signed = () => {
    const value = number();
    return (value % 2 ? -1 : 1) * Math.floor(value / 2);
  };
  const sourceSize = number();
  const targetSize = number();
  const metadataSize = number();  // read first: `at += number()` would add to the old `at`
  at += metadataSize;
  if (sourceSize !== source.length) throw new Error("the patch is for a source of another size");
  const target = Buffer.alloc(targetSize);
  let out = 0;
  let sourceAt = 0;
  let targetAt = 0;
  while (at < end) {
    const action = number();
    const length = Math.floor(action / 4) + 1;
    if (out + length > targetSize) throw new Error("an action writes past the target");
    const kind = action % 4;
    if (kind === 1) {
      if (at + length > end) throw new Error("a TargetRead runs past the actions");
      patch.copy(target, out, at, at + length);
      at += length;
      out += length;
      continue;
    }
    if (kind === 2) sourceAt += signed();
    if (kind === 3) targetAt += signed();
    for (let k = 0; k < length; ++k, ++out) {
      if (kind === 0) {
        if (out >= source.length) throw new Error("a SourceRead past the source");
        target[out] = source[out];
      } else if (kind === 2) {
        if (sourceAt < 0 || sourceAt >= source.length) throw new Error("a SourceCopy out of the source");
        target[out] = source[sourceAt++];
      } else {
        if (targetAt < 0 || targetAt >= out) throw new Error("a TargetCopy of what is not written yet");
        target[out] = target[targetAt++];
      }
    }
  }
  if (out !== targetSize) throw new Error("the actions do not fill the target");
  if (patch.readUInt32LE(end) !== zlib.crc32(source)) throw new Error("the source's CRC-32 differs");
  if (patch.readUInt32LE(end + 4) !== zlib.crc32(target)) throw new Error("the target's CRC-32 differs");
  if (patch.readUInt32LE(end + 8) !== zlib.crc32(patch.subarray(0, end + 8))) {
    throw new Error("the patch's CRC-32 differs");
  }
  return target;
}

// The new ROM that the command line rebuilds from the ROM file `name` of the scratch directory
// and `text` as its RoomHeaders.txt.
function CommandLineNewRom(name, text) {
  const run = CommandLineRebuildOf(name, text);
  assert.equal(run.status, 0);
  assert.ok(fs.readFileSync(path.join(run.directory, name)).equals(fs.readFileSync(Sample(name))),
            "the source was changed");
  return fs.readFileSync(path.join(run.directory, `_${name}`));
}

// Writes `bytes` as the file `name` of the scratch directory, and gives its path.
function WriteSample(name, bytes) {
  fs.writeFileSync(Sample(name), bytes);
  return Sample(name);
}

// The text with the table's lines of `rooms` in place of its own.
async function WithTableLines(text, rooms) {
  const lines = (await TableAsText()).split("\n");
  for (const room of rooms) text = ReplaceRoomLine(text, room, lines[room]);
  return text;
}

async function Identity() {
  await page.waitForFunction(() => !document.getElementById("rom-sha1").textContent.includes("\u2026"));
  return page.evaluate(() => Object.fromEntries(
    [...document.querySelectorAll("#rom-identity dd")]
      .filter((dd) => !dd.parentElement.hidden)
      .map((dd) => [dd.previousElementSibling.textContent, dd.textContent])));
}

test("the patch turns the file as opened into exactly the new ROM, and is named like it", async () => {
  for (const name of ["sample.sfc", "copier.smc"]) {
    await OpenRom(Sample(name));
    await Field(5, "Hole/Warp", false).fill("200");
    await Field(261, "Staircase4/Door2", true).fill("3");
    const newRom = await DownloadOf("Download new ROM");
    const patch = await DownloadOf("Download patch (BPS)");
    assert.equal(patch.name, `_${path.parse(name).name}.bps`);
    assert.ok(ApplyBps(fs.readFileSync(Sample(name)), patch.bytes).equals(newRom.bytes), name);
    assert.ok(patch.bytes.length < 16 * 1024, `${name}: a patch of ${patch.bytes.length} bytes`);
    // The applier is strict: a patch cut short or changed in one bit is refused.
    assert.throws(() => ApplyBps(fs.readFileSync(Sample(name)), patch.bytes.subarray(0, -1)));
    const altered = Buffer.from(patch.bytes);
    altered[altered.length >> 1] ^= 1;
    assert.throws(() => ApplyBps(fs.readFileSync(Sample(name)), altered), /CRC-32/);
  }
});

test("the status names the opened file by its size, checksums, copier header, title and kind", async () => {
  const plain = Buffer.from(fs.readFileSync(Sample("sample.sfc")));
  plain.write("THE CAVERNS OF MOREL ", 0x7fc0, "latin1");
  const copier = Buffer.concat([Buffer.alloc(512, 0), plain]);
  const cases = [
    {name: "titled.sfc", bytes: plain, kind: "original ROM"},
    {name: "titled.smc", bytes: copier, kind: "original ROM, copier header (512 bytes)"},
  ];
  for (const {name, bytes, kind} of cases) {
    await OpenRom(WriteSample(name, bytes));
    assert.match(await Status().textContent(), new RegExp(`^${name}: original ROM, 320 rooms\\.`));
    assert.deepEqual(await Identity(), {
      "File": name,
      "Size": `${bytes.length} bytes (${(bytes.length / 1048576).toFixed(2)} MiB)`,
      "CRC-32": zlib.crc32(bytes).toString(16).toUpperCase().padStart(8, "0"),
      "SHA-1": crypto.createHash("sha1").update(bytes).digest("hex"),
      "Internal title": "THE CAVERNS OF MOREL",
      "Kind": kind,
    }, name);
  }
  // A title that is not ASCII is not shown.
  const unreadable = Buffer.from(plain);
  unreadable[0x7fc5] = 0xb6;
  await OpenRom(WriteSample("unreadable.sfc", unreadable));
  assert.equal((await Identity())["Internal title"], undefined);

  // A click, or the focus that Tab gives, takes a whole figure, to copy it.
  const Selected = () => page.evaluate(() => String(window.getSelection()));
  for (const id of ["rom-sha1", "rom-kind", "rom-size"]) {
    const figure = page.locator(`#${id}`);
    await figure.click();
    assert.equal(await Selected(), await figure.textContent(), `${id} clicked`);
  }
  await page.locator("#rom-name").focus();
  await page.keyboard.press("Tab");
  await page.keyboard.press("Tab");
  assert.equal(await Selected(), await page.locator("#rom-crc32").textContent());
});

test("a rebuilt ROM opens again with the exits of its header block, and builds as the command line does",
     async () => {
  const exported = ExportedText(Sample("sample.sfc"));
  const text = ReplaceRoomLine(ReplaceRoomLine(exported, 3, "3:1-2,3-0,5-1,7-3,9-0"), 319, "319:0-0,0-0,0-0,0-0,0-3");
  const rebuilt = CommandLineNewRom("sample.sfc", text);
  await OpenRom(WriteSample("_sample.sfc", rebuilt));
  assert.match(await Status().textContent(), /^_sample\.sfc: rebuilt ROM, 320 rooms\./);
  assert.match((await Identity())["Kind"], /^rebuilt ROM/);
  assert.equal(await Alert().textContent(), "");

  assert.equal((await DownloadOf("Download RoomHeaders.txt")).bytes.toString("latin1"), text);
  const unedited = await DownloadOf("Download new ROM");
  assert.equal(unedited.name, "__sample.sfc");
  assert.ok(unedited.bytes.equals(rebuilt), "an unedited rebuilt ROM is not given back as it was");

  await Field(3, "Hole/Warp", false).fill("99");
  await Field(200, "Staircase1", true).fill("3");
  await Field(319, "Staircase4/Door2", false).fill("17");
  const edited = await WithTableLines(text, [3, 200, 319]);
  const expected = CommandLineNewRom("sample.sfc", edited);
  assert.equal((await DownloadOf("Download RoomHeaders.txt")).bytes.toString("latin1"), edited);
  assert.ok((await DownloadOf("Download new ROM")).bytes.equals(expected),
            "the rebuilt ROM edited again differs from the command line's rebuild of the original");
  const patch = await DownloadOf("Download patch (BPS)");
  assert.equal(patch.name, "__sample.bps");
  assert.ok(ApplyBps(rebuilt, patch.bytes).equals(expected));
});

test("a rebuilt ROM behind a copier header, or too large to read at once, opens again", async () => {
  const text = ExportedText(Sample("copier.smc"));
  const rebuilt = CommandLineNewRom("copier.smc", text);
  await OpenRom(WriteSample("_copier.smc", rebuilt));
  assert.equal((await Identity())["Kind"], "rebuilt ROM: its exits are edited in its header block, copier header (512 bytes)");
  assert.ok((await DownloadOf("Download new ROM")).bytes.equals(rebuilt));

  // A file over 16 MiB is judged on its leading bytes before it is read.
  const large = Buffer.concat([CommandLineNewRom("sample.sfc", ExportedText(Sample("sample.sfc"))),
                               Buffer.alloc(15 << 20, 0xff)]);
  await OpenRom(WriteSample("large.sfc", large));
  assert.match(await Status().textContent(), /^large\.sfc: rebuilt ROM/);
  assert.ok((await DownloadOf("Download new ROM")).bytes.equals(large));
});

test("a file that is only nearly a rebuilt ROM is refused with the wrong-ROM lines", async () => {
  const rebuilt = CommandLineNewRom("sample.sfc", ExportedText(Sample("sample.sfc")));
  const noBankByte = Buffer.from(rebuilt);
  noBankByte[0xb5e7] = 0x3e;
  const cases = [
    {name: "nobank.sfc", bytes: noBankByte},
    {name: "short.sfc", bytes: rebuilt.subarray(0, 0x1f8000 + 320 * 14 - 1)},
  ];
  await OpenRom(Sample("sample.sfc"));
  const before = await TableAsText();
  for (const {name, bytes} of cases) {
    await RomChooser().setInputFiles(WriteSample(name, bytes));
    await Alert().filter({hasText: name}).waitFor();
    assert.equal(await Alert().textContent(),
                 `${name} was not opened:\nThis seems to be the wrong ROM, can not proceed\n` +
                 "File pointer: 161026 RoomHeaderPointers[0]: 32768");
    assert.equal(await TableAsText(), before, name);
  }
  assert.ok(await Button("Download patch (BPS)").isEnabled());
});

test("the patch is made from the ROM behind the copier header, or from another ROM, as hacks are shared",
     async () => {
  const source = page.getByLabel("Patch from", {exact: true});
  const PatchFrom = () => page.evaluate(() => {
    const figure = document.getElementById("patch-from");
    return figure.parentElement.hidden ? null : figure.textContent;
  });
  const Crc = (bytes) => zlib.crc32(bytes).toString(16).toUpperCase().padStart(8, "0");
  const ChooseOther = async (file) => {
    const [chooser] = await Promise.all([page.waitForEvent("filechooser"), source.selectOption("other")]);
    assert.ok(await page.getByLabel("Original ROM for the patch").isVisible());
    await chooser.setFiles(file);
  };
  const exported = ExportedText(Sample("sample.sfc"));
  const sample = fs.readFileSync(Sample("sample.sfc"));

  // Behind a copier header: the patch turns the ROM behind it into the command line's rebuild of
  // that ROM alone, with the same edits.
  await OpenRom(Sample("copier.smc"));
  await Field(5, "Hole/Warp", false).fill("200");
  await Field(261, "Staircase4/Door2", true).fill("3");
  assert.equal(await source.inputValue(), "opened");
  assert.equal(await PatchFrom(), null);
  await source.selectOption("headerless");
  assert.equal(await PatchFrom(), `copier.smc without its copier header, CRC-32 ${Crc(sample)}`);
  const headerless = await DownloadOf("Download patch (BPS)");
  assert.equal(headerless.name, "_copier.bps");
  const expected = CommandLineNewRom("sample.sfc", await WithTableLines(exported, [5, 261]));
  assert.ok(ApplyBps(sample, headerless.bytes).equals(expected), "the headerless patch differs");
  // The new ROM itself stays the file as opened, rebuilt.
  assert.ok((await DownloadOf("Download new ROM")).bytes.equals(
    CommandLineNewRom("copier.smc", await WithTableLines(ExportedText(Sample("copier.smc")), [5, 261]))));

  // A ROM without a copier header offers no ROM behind one.
  await OpenRom(Sample("other.sfc"));
  assert.equal(await source.inputValue(), "opened");
  assert.equal(await page.locator("#patch-source option[value=headerless]").evaluate((option) => option.hidden), true);

  // A hack opened again is patched against the original game ROM chosen beside it.
  const hack = CommandLineNewRom("sample.sfc", ReplaceRoomLine(exported, 3, "3:1-2,3-0,5-1,7-3,9-0"));
  await OpenRom(WriteSample("_sample.sfc", hack));
  await Field(200, "Staircase1", false).fill("77");
  await ChooseOther(Sample("sample.sfc"));
  await page.waitForFunction(() => !document.getElementById("patch-from").parentElement.hidden);
  assert.equal(await PatchFrom(), `sample.sfc, CRC-32 ${Crc(sample)}`);
  assert.equal(await source.inputValue(), "other");
  const newRom = await DownloadOf("Download new ROM");
  const patch = await DownloadOf("Download patch (BPS)");
  assert.ok(ApplyBps(sample, patch.bytes).equals(newRom.bytes), "the patch from the original differs");

  // A source too large to hold is refused, and the choice goes back to the file as opened.
  const large = Sample("huge.sfc");
  fs.closeSync(fs.openSync(large, "w"));
  fs.truncateSync(large, 300 << 20);
  await ChooseOther(large);
  await Alert().filter({hasText: "huge.sfc was not taken as the patch's source"}).waitFor();
  assert.match(await Alert().textContent(), /more than the page can hold/);
  assert.equal(await source.inputValue(), "opened");
  assert.equal(await PatchFrom(), null);
  assert.ok(ApplyBps(hack, (await DownloadOf("Download patch (BPS)")).bytes).equals(newRom.bytes));
  fs.rmSync(large);
});

test("the patch's source: another ROM's chooser opens on Enter, Space or a click, never as the arrow keys move", async () => {
  await OpenRom(Sample("sample.sfc"));
  const source = page.getByLabel("Patch from", {exact: true});
  let chooserOpened = 0;
  page.on("filechooser", () => { ++chooserOpened; });
  await source.focus();
  await page.keyboard.press("ArrowDown");
  await page.keyboard.press("ArrowUp");
  await page.keyboard.press("ArrowDown");
  await page.waitForTimeout(300);
  assert.equal(await source.inputValue(), "other");
  assert.equal(chooserOpened, 0, "the chooser opened as the arrow keys moved");
  const [chooser] = await Promise.all([page.waitForEvent("filechooser"), page.keyboard.press("Enter")]);
  await chooser.setFiles(Sample("other.sfc"));
  await page.locator("#patch-from").filter({hasText: "other.sfc"}).waitFor();
  // Moved away by the arrows and back, the choice is the file as opened until chosen again.
  await source.focus();
  await page.keyboard.press("ArrowUp");
  assert.equal(await source.inputValue(), "opened");
  await page.keyboard.press("ArrowDown");
  await page.keyboard.press("Tab");
  assert.equal(await source.inputValue(), "opened");
});

test("the open ROM's figures, each a Tab stop, are named by their labels in the accessibility tree", async () => {
  await OpenRom(Sample("sample.sfc"));
  const session = await page.context().newCDPSession(page);
  const {nodes} = await session.send("Accessibility.getFullAXTree");
  await session.detach();
  const names = nodes.filter((node) => !node.ignored && node.role?.value === "definition" &&
                                       node.properties?.some((property) => property.name === "focusable"))
                     .map((node) => node.name?.value ?? "");
  for (const label of ["File", "Size", "CRC-32", "SHA-1", "Kind"]) {
    assert.equal(names.filter((name) => new RegExp(`^${label}:? \\S`).test(name)).length, 1, `${label}: ${names.join(" | ")}`);
  }
});
