// Drives the web page in Debian's Chromium, headless, through playwright-core
// (pinned in tests/dosboxx/package-lock.json; it starts the installed browser
// and never downloads one), for tests/web/test_web.py.
//
//   node browser.mjs JOB.json RESULT.json
//
// JOB.json: {chromium, url, scenario, screenshot, fullPage, ...}; the
// scenarios and what each adds to the result are below; screenshot: a PNG of
// the window (fullPage: of the whole page) when the scenario is done.  Every result also holds what the page did:
//   console   [{type, text}] of every console message
//   errors    uncaught exceptions in the page
//   requests  every URL the page asked for
//   refused   requests outside `url`'s folder (aborted)
//   failed    requests answered with a status of 400 or more, or not at all
//             (those the page dropped itself are left out)
// Exit status: 0 done (RESULT.json written); 1 a failure (message on stderr).
import { createRequire } from "node:module";
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import os from "node:os";
import path from "node:path";

const require = createRequire(path.join(path.dirname(new URL(import.meta.url).pathname), "../dosboxx/package.json"));
const { chromium } = require("playwright-core");

const job = JSON.parse(readFileSync(process.argv[2], "utf8"));
const result = { console: [], errors: [], requests: [], refused: [], failed: [] };
const base = new URL(".", job.url).href;

// The network here is closed: these switches keep Chromium from trying to
// reach anything of its own.  A fresh profile for every run.
const profile = mkdtempSync(path.join(os.tmpdir(), "vmode-chromium-"));
const context = await chromium.launchPersistentContext(profile, {
  executablePath: job.chromium,
  headless: true,
  chromiumSandbox: process.getuid() !== 0, // root cannot have the sandbox: --no-sandbox then
  args: ["--headless", "--disable-gpu", "--disable-quic", "--no-first-run", "--disable-background-networking",
    "--disable-component-update", "--disable-sync"],
  viewport: { width: 1024, height: 768 },
  acceptDownloads: true,
});

async function finish(status) {
  await context.close().catch(() => {});
  rmSync(profile, { recursive: true, force: true });
  process.exit(status);
}

// The name of the element that has the focus: its id, or a description.
function focused(page) {
  return page.evaluate(() => {
    const e = document.activeElement;
    if (!e) return null;
    if (e.id) return `#${e.id}`;
    const machine = e.closest(".machine");
    return `${e.tagName.toLowerCase()}${e.className ? "." + e.className.split(" ")[0] : ""}` +
      (machine ? `@${machine.dataset.machine}` : "");
  });
}

const SCENARIOS = {
  // The page as it loads, read without the emulator:
  //   machines  per gallery entry: name, shown (its picture loaded, 320x200),
  //             src, frames (the srcs it steps through), facts {dt: dd}, modes (texts)
  //   overview  the table's rows as texts
  //   width     the page's scroll width in a 1024-pixel window
  //   tabs      the focus after each Tab from the top, up to the first gallery picture
  //   steps     that picture's src and frame number after Right, Right, Left, End, Home
  async load(page) {
    await page.waitForFunction(() => [...document.images].every((i) => i.complete));
    Object.assign(result, await page.evaluate(() => ({
      machines: [...document.querySelectorAll(".machine")].map((m) => {
        const img = m.querySelector("figure.frames img");
        return {
          name: m.dataset.machine,
          shown: img.complete && img.naturalWidth === 320 && img.naturalHeight === 200,
          src: img.getAttribute("src"),
          frames: JSON.parse(m.querySelector("figure.frames").dataset.frames).map((f) => f.src),
          facts: Object.fromEntries([...m.querySelectorAll(".facts dt")].map((dt) =>
            [dt.textContent, dt.nextElementSibling.textContent])),
          modes: [...m.querySelectorAll(".modes li")].map((li) => li.textContent),
        };
      }),
      overview: [...document.querySelectorAll(".overview tbody tr")].map((tr) =>
        [...tr.cells].map((c) => c.textContent)),
      width: document.documentElement.scrollWidth,
    })));
    result.tabs = [];
    for (let i = 0; i < 40; ++i) {
      await page.keyboard.press("Tab");
      const f = await focused(page);
      result.tabs.push(f);
      if (f?.startsWith("figure.frames")) break;
    }
    result.steps = [];
    for (const key of ["ArrowRight", "ArrowRight", "ArrowLeft", "End", "Home"]) {
      await page.keyboard.press(key);
      result.steps.push(await page.evaluate(() => {
        const f = document.activeElement;
        return [f.querySelector("img").getAttribute("src"), f.querySelector(".frame-number").textContent];
      }));
    }
  },

  // Try it: `machine` and `program` chosen and started by keyboard alone
  // (with `card`, a capture file: chosen under Your card and started by its
  // button, the card replayed);
  // the screen must show the picture in `expected` (width x height, 3 bytes
  // a pixel) within timeoutMs, then `keys` (key names of playwright) are
  // typed into it.  Adds
  //   shown      whether the picture appeared; lastFrame: the file the last
  //              picture went to when it did not ("WIDTH HEIGHT\n", pixels)
  //   state      the run's state when the page was done (ended, failed, ...)
  //   vmodeCfg   the bytes the page shows (hex), fields {name: value}, null without a file
  //   download   the bytes of the page's VMODE.CFG download (hex)
  //   status     the page's status line
  async try(page, job) {
    await page.focus("#machine");
    await page.selectOption("#machine", job.machine);
    await page.selectOption("#program", job.program);
    if (job.card) {
      await page.setInputFiles("#capture-file", job.card);
      await page.focus("#run-card");
    } else {
      await page.focus("#start");
    }
    await page.keyboard.press("Enter");
    const expected = readFileSync(job.expected).toString("base64");
    try {
      await page.waitForFunction(([w, h, b64]) => {
        const c = document.getElementById("screen");
        if (c.width !== w || c.height !== h) return false;
        const want = Uint8Array.from(atob(b64), (ch) => ch.charCodeAt(0));
        const got = c.getContext("2d").getImageData(0, 0, w, h).data;
        for (let i = 0, o = 0; i < want.length; i += 3, o += 4) {
          if (got[o] !== want[i] || got[o + 1] !== want[i + 1] || got[o + 2] !== want[i + 2]) return false;
        }
        return true;
      }, [job.width, job.height, expected], { timeout: job.timeoutMs, polling: 100 });
      result.shown = true;
    } catch {
      result.shown = false;
      const last = await page.evaluate(() => {
        const c = document.getElementById("screen");
        const d = c.getContext("2d").getImageData(0, 0, c.width, c.height).data;
        let s = "";
        for (let o = 0; o < d.length; o += 4) s += String.fromCharCode(d[o], d[o + 1], d[o + 2]);
        return [c.width, c.height, btoa(s)];
      });
      writeFileSync(job.lastFrame, Buffer.concat([Buffer.from(`${last[0]} ${last[1]}\n`), Buffer.from(last[2], "base64")]));
      return;
    }
    result.focusAtMenu = await focused(page);
    for (const key of job.keys) {
      await page.keyboard.down(key);
      await page.waitForTimeout(40);
      await page.keyboard.up(key);
      await page.waitForTimeout(60);
    }
    await page.waitForFunction(() => ["ended", "failed"].includes(document.getElementById("try").dataset.state),
      null, { timeout: job.timeoutMs });
    Object.assign(result, await page.evaluate(() => {
      const box = document.querySelector(".vmode-cfg");
      return {
        state: document.getElementById("try").dataset.state,
        status: document.getElementById("status").textContent,
        vmodeCfg: box && {
          bytes: box.dataset.bytes,
          fields: Object.fromEntries([...box.querySelectorAll("tr[data-field]")].map((tr) =>
            [tr.dataset.field, tr.querySelector(".value").textContent])),
        },
      };
    }));
    if (result.vmodeCfg) {
      const [download] = await Promise.all([page.waitForEvent("download"),
        page.click('.vmode-cfg a[download="VMODE.CFG"]')]);
      result.download = readFileSync(await download.path()).toString("hex");
    }
  },

  // Your card: each file of `drops` dropped on the drop zone, the last one
  // chosen through the file input instead.  Adds captures: per file
  // {name, modes (texts), facts {dt: dd}, error (text or null)}.
  async drop(page, job) {
    result.captures = [];
    for (const [i, file] of job.drops.entries()) {
      const bytes = readFileSync(file).toString("base64");
      const name = path.basename(file);
      if (i === job.drops.length - 1) {
        await page.setInputFiles("#capture-file", file);
      } else {
        const transfer = await page.evaluateHandle(([b64, n]) => {
          const t = new DataTransfer();
          t.items.add(new File([Uint8Array.from(atob(b64), (c) => c.charCodeAt(0))], n));
          return t;
        }, [bytes, name]);
        await page.dispatchEvent("#drop", "drop", { dataTransfer: transfer });
      }
      await page.waitForFunction((n) => document.querySelector("#capture-result h3 code")?.textContent === n, name);
      result.captures.push(await page.evaluate(() => {
        const out = document.getElementById("capture-result");
        return {
          name: out.querySelector("h3 code").textContent,
          modes: [...out.querySelectorAll(".modes li")].map((li) => li.textContent),
          facts: Object.fromEntries([...out.querySelectorAll(".facts dt")].map((dt) =>
            [dt.textContent, dt.nextElementSibling.textContent])),
          error: out.querySelector(".error")?.textContent ?? null,
        };
      }));
      // The next file of the same name must be told apart from this one.
      await page.evaluate(() => document.getElementById("capture-result").replaceChildren());
    }
  },
};

try {
  const page = context.pages()[0] ?? await context.newPage();
  page.on("console", (m) => result.console.push({ type: m.type(), text: m.text() }));
  page.on("pageerror", (e) => result.errors.push(String(e?.stack ?? e)));
  // ERR_ABORTED: the page itself dropped the request (a picture replaced
  // before it had loaded, as a quick step through the frames does).
  page.on("requestfailed", (r) => {
    if (r.failure()?.errorText !== "net::ERR_ABORTED") result.failed.push(`${r.url()}: ${r.failure()?.errorText}`);
  });
  page.on("response", (r) => {
    if (r.status() >= 400) result.failed.push(`${r.url()}: ${r.status()}`);
  });
  await context.route("**/*", (route) => {
    const url = route.request().url();
    result.requests.push(url);
    if (url.startsWith(base) || url.startsWith("blob:" + new URL(base).origin) || url.startsWith("data:")) {
      return route.continue();
    }
    result.refused.push(url);
    return route.abort();
  });
  await page.goto(job.url, { waitUntil: "load" });
  await SCENARIOS[job.scenario](page, job);
  if (job.screenshot) await page.screenshot({ path: job.screenshot, fullPage: Boolean(job.fullPage) });
  writeFileSync(process.argv[3], JSON.stringify(result));
  await finish(0);
} catch (error) {
  process.stderr.write(`browser.mjs: ${error?.stack ?? error}\n`);
  writeFileSync(process.argv[3], JSON.stringify(result));
  await finish(1);
}
