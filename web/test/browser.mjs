// Starts headless Chromium for the page's tests and its benchmark: the browser on PATH (or in
// CHROMIUM), since users' browsers live elsewhere than Debian's, with the background traffic that
// a closed network refuses turned off.
import fs from "node:fs";
import path from "node:path";
import {chromium} from "playwright-core";

export function FindChromium() {
  if (process.env.CHROMIUM) return process.env.CHROMIUM;
  for (const directory of (process.env.PATH ?? "").split(path.delimiter)) {
    for (const name of ["chromium", "chromium-browser", "google-chrome"]) {
      const candidate = path.join(directory, name);
      if (fs.existsSync(candidate)) return candidate;
    }
  }
  throw new Error("no chromium on PATH; set CHROMIUM");
}

export const kChromiumArgs = ["--disable-gpu", "--disable-quic", "--no-first-run", "--disable-background-networking",
                              "--disable-component-update", "--disable-sync"];

// Has `browser` grant the pages of `context` lasting storage (as a browser does a page that it
// keeps the storage of), through `page`, one of them: the page then counts on its saved edits.
export async function GrantLastingStorage(browser, context, page) {
  const {targetInfo} = await (await context.newCDPSession(page)).send("Target.getTargetInfo");
  await (await browser.newBrowserCDPSession()).send("Browser.grantPermissions",
                                                    {permissions: ["durableStorage"], browserContextId: targetInfo.browserContextId});
}

export function LaunchChromium() {
  return chromium.launch({executablePath: FindChromium(), args: kChromiumArgs});
}
