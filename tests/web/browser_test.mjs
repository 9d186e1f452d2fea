// The web page against the native editor: every session of sessions.mjs is
// run by the native `tandrel --play` with a screenshot after each step, then
// replayed in headless Chromium through real mouse and keyboard events; the
// page's screen after each step must equal the native screenshot pixel for
// pixel. The files a save hands back (downloads, or writes into a chosen
// folder) must hold the bytes the native run wrote.
//
//   node browser_test.mjs --native TANDREL --work DIR [--site SITE_DIR]
//
// The site is served on a free port of 127.0.0.1 for the run. Without
// --site only the native runs are made (a check of the sessions
// themselves). Exit status: 0 all passed, 1 a failure, 77 Chromium cannot
// start here (never in CI when Chromium is installed).
import fs from "node:fs";
import path from "node:path";
import { spawnSync } from "node:child_process";
import { decodePng, encodePng, compareScreens } from "./png.mjs";
import { sessions, stepWords, playScript, writeFiles, gamePicture } from "./sessions.mjs";
import { launchChromium } from "./chromium.mjs";
import { serve } from "./serve.mjs";
import { Failure, within, idle, pageScreen, pressKey, pressCode, viewPoint } from "./page_events.mjs";
import { checkSize } from "./size.mjs";

const options = {};
for (let i = 2; i < process.argv.length; i += 2) options[process.argv[i].replace(/^--/, "")] = process.argv[i + 1];
if (!options.native || !options.work) {
    console.error("usage: node browser_test.mjs --native TANDREL --work DIR [--site SITE_DIR]");
    process.exit(2);
}
const native = path.resolve(options.native), work = path.resolve(options.work);

const fail = (message) => { throw new Failure(message); };

// ---- the native runs ---------------------------------------------------------

// A session's folders: `fixture` holds its files as they start, `run` is the
// working folder of both runs (the dialogs show it), `shots` the native
// screenshots.
function folders(session) {
    const root = path.join(work, session.name);
    return { root, fixture: path.join(root, "fixture"), run: path.join(root, "run"), shots: path.join(root, "shots") };
}

function runNative(session) {
    const f = folders(session);
    fs.rmSync(f.root, { recursive: true, force: true });
    for (const dir of [f.fixture, f.run, f.shots]) fs.mkdirSync(dir, { recursive: true });
    writeFiles(f.fixture, session.files);
    writeFiles(f.run, session.files);
    fs.writeFileSync(path.join(f.root, "script.txt"), playScript(session.steps, f.shots));
    const home = path.join(f.root, "home");
    fs.mkdirSync(home);
    const r = spawnSync(native, ["--play", path.join(f.root, "script.txt")], {
        cwd: f.run, encoding: "utf8", timeout: 120000,
        env: { ...process.env, HOME: home, XDG_STATE_HOME: path.join(home, "state") },
    });
    if (r.status !== 0) fail(`${session.name}: the native --play ended with status ${r.status}: ${r.stderr}${r.stdout}`);
}

function readGame(folder) {
    const files = {};
    for (const name of fs.readdirSync(folder)) files[name] = fs.readFileSync(path.join(folder, name));
    return files;
}

// The game as the page left it, checked with the native tools: picture 3
// holds the line drawn, picture 0 and every other file are as they were,
// and every file equals the native run's.
function checkGame(session, given) {
    const f = folders(session), result = path.join(f.root, "result", "KQ1");
    fs.rmSync(path.join(f.root, "result"), { recursive: true, force: true });
    fs.cpSync(path.join(f.fixture, "KQ1"), result, { recursive: true });
    for (const [name, bytes] of Object.entries(given)) fs.writeFileSync(path.join(result, name), bytes);
    const nativeGame = readGame(path.join(f.run, "KQ1")), pageGame = readGame(result);
    for (const name of new Set([...Object.keys(nativeGame), ...Object.keys(pageGame)]))
        if (!nativeGame[name] || !pageGame[name] || !nativeGame[name].equals(pageGame[name]))
            fail(`${session.name}: the game's ${name} differs from the native run's after the save`);
    const list = spawnSync(native, ["--list", result], { encoding: "utf8" });
    if (list.status !== 0) fail(`${session.name}: --list of the saved game failed: ${list.stderr}`);
    const out = path.join(f.root, "result", "pictures");
    const extract = spawnSync(native, ["--extract", result, "--output", out], { encoding: "utf8" });
    if (extract.status !== 0) fail(`${session.name}: --extract of the saved game failed: ${extract.stderr}`);
    const drawn = Buffer.concat([gamePicture(4).subarray(0, -1), Buffer.from([0xf6, 0x0a, 0x0b, 0x96, 0x8d, 0xff])]);
    const want = { "PICTURE.0": gamePicture(2), "PICTURE.3": drawn };
    for (const [name, bytes] of Object.entries(want)) {
        const got = fs.existsSync(path.join(out, name)) ? fs.readFileSync(path.join(out, name)) : null;
        if (!got || !got.equals(bytes))
            fail(`${session.name}: the saved game's ${name} holds ${got ? got.toString("hex") : "nothing"}, not ${bytes.toString("hex")}`);
    }
    // Only the files the save changed were handed back.
    const start = readGame(path.join(f.fixture, "KQ1"));
    const changed = Object.keys(nativeGame).filter((name) => !start[name] || !start[name].equals(nativeGame[name])).sort();
    const handed = Object.keys(given).filter((name) => !start[name] || !start[name].equals(given[name])).sort();
    if (changed.join() !== handed.join())
        fail(`${session.name}: the save changed ${changed.join(", ")} but the page handed back changes of ${handed.join(", ") || "nothing"}`);
    return changed;
}

// ---- the page ------------------------------------------------------------------

let screensCompared = 0;

// The page's screen when it reports idle (the editor's settled point) must
// be the native screenshot `shot`, and still be it after a pause with no
// input: the editor draws nothing more once it has settled.
async function expectScreen(page, session, shot, what) {
    ++screensCompared;
    const f = folders(session), want = decodePng(fs.readFileSync(path.join(f.shots, `${shot}.png`)));
    for (const when of ["at idle", "250 ms after idle"]) {
        if (when === "at idle") await idle(page, what);
        else await new Promise((resolve) => setTimeout(resolve, 250));
        const got = await pageScreen(page);
        const diff = compareScreens(want, got);
        if (!diff) continue;
        const stem = path.join(f.root, `mismatch-${shot}`);
        fs.writeFileSync(`${stem}-native.png`, encodePng(want));
        if (got.width * got.height * 4 === got.rgba.length) fs.writeFileSync(`${stem}-page.png`, encodePng(got));
        const first = diff.first ? `; the first at (${diff.first.x}, ${diff.first.y}): rgb(${diff.first.got}) instead of rgb(${diff.first.want})` : ` (${diff.size})`;
        fail(`${session.name}: after ${what}, ${when}, the page's screen differs from the native one in ${diff.count} pixels${first}; ` +
             `both screens are in ${session.name}/${path.basename(stem)}-{native,page}.png`);
    }
}

const toBase64 = (files) => Object.fromEntries(Object.entries(files).map(([name, bytes]) => [name, bytes.toString("base64")]));
const fromBase64 = (files) => Object.fromEntries(Object.entries(files).map(([name, text]) => [name, Buffer.from(text, "base64")]));

// Fills a folder of the origin's private file system, which the folder
// picker then returns.
async function fillPrivateFolder(page, folder, files) {
    await page.evaluate(async ({ folder, files }) => {
        const root = await navigator.storage.getDirectory();
        const dir = await root.getDirectoryHandle(folder, { create: true });
        for (const [name, text] of Object.entries(files)) {
            const writable = await (await dir.getFileHandle(name, { create: true })).createWritable();
            await writable.write(Uint8Array.from(atob(text), (c) => c.charCodeAt(0)));
            await writable.close();
        }
    }, { folder, files: toBase64(files) });
}

async function readPrivateFolder(page, folder) {
    return fromBase64(await page.evaluate(async (folder) => {
        const dir = await (await navigator.storage.getDirectory()).getDirectoryHandle(folder);
        const files = {};
        for await (const [name, handle] of dir.entries()) {
            if (handle.kind !== "file") continue;
            const bytes = new Uint8Array(await (await handle.getFile()).arrayBuffer());
            let text = "";
            for (const b of bytes) text += String.fromCharCode(b);
            files[name] = btoa(text);
        }
        return files;
    }, folder));
}

// A key of the view: it toggles the view's own state (the button shows it
// pressed; with the 4:3 aspect the view is 240 rows of 320 tall) and never
// reaches the editor, whose screen the caller then compares as unchanged.
async function viewKey(page, session, key, what) {
    const button = { F9: "view-bands", F12: "view-aspect" }[key];
    if (!button) fail(`${session.name}: ${what}: no view key ${key}`);
    const state = () => page.evaluate((id) => {
        const view = document.getElementById("view");
        return { on: document.getElementById(id).getAttribute("aria-pressed") === "true", ratio: view.height / view.width };
    }, button);
    const before = await state();
    await page.keyboard.press(key);
    const after = await state();
    if (after.on === before.on) fail(`${session.name}: ${what}: ${key} did not change the view`);
    if (key === "F12" && Math.abs(after.ratio - (after.on ? 240 / 320 : 200 / 320)) > 1e-9)
        fail(`${session.name}: ${what}: the view is ${after.ratio} as tall as wide with the 4:3 aspect ${after.on ? "on" : "off"}`);
}

// The page's Screenshot and Picture PNG buttons, clicked with the mouse:
// the Screenshot is checked at once; the PNGs as {screenshot, picture, step}.
async function pngButtons(page, session, step, what) {
    const take = async (id) => {
        const [download] = await Promise.all([
            within(10000, `${session.name}: ${what}: the download of #${id}`, page.waitForEvent("download")),
            page.click(`#${id}`),
        ]);
        return { name: download.suggestedFilename(), bytes: fs.readFileSync(await download.path()) };
    };
    const screenshot = await take("screenshot");
    const picture = await take("picture-png");
    // The Screenshot is the screen the native run shows at this step.
    samePng(session, `Screenshot at ${what}`, decodePng(fs.readFileSync(path.join(folders(session).shots, `${step}.png`))),
            decodePng(screenshot.bytes));
    return { screenshot, picture, step };
}

function samePng(session, label, want, got) {
    const diff = compareScreens(want, got);
    if (diff) fail(`${session.name}: the page's ${label} differs from the native one in ${diff.count} pixels` +
                   (diff.size ? ` (${diff.size})` : ""));
}

// The Picture PNG equals the native --render of the saved picture, pixel for
// pixel, and is named after it.
function checkPicturePng(session, png, savedFile, f) {
    const rendered = path.join(f.root, "rendered.png");
    const run = spawnSync(native, ["--render", savedFile, "--output", rendered], { encoding: "utf8" });
    if (run.status !== 0) fail(`${session.name}: the native --render failed: ${run.stderr}`);
    samePng(session, "Picture PNG", decodePng(fs.readFileSync(rendered)), decodePng(png.picture.bytes));
    const base = path.basename(savedFile);
    if (png.picture.name !== `${base}.png`) fail(`${session.name}: the Picture PNG is named ${png.picture.name}, not ${base}.png`);
}

// The page's Export animation button, clicked with the mouse: its download.
async function gifButton(page, session, step, what) {
    const [download] = await Promise.all([
        within(10000, `${session.name}: ${what}: the download of #export-animation`, page.waitForEvent("download")),
        page.click("#export-animation"),
    ]);
    return { name: download.suggestedFilename(), bytes: fs.readFileSync(await download.path()), step };
}

// The image descriptors of a GIF, counted by walking its blocks from the
// header to the trailer (null when the blocks do not end in a trailer).
function gifImages(bytes) {
    if (bytes.subarray(0, 6).toString("latin1") !== "GIF89a") return null;
    let at = 13;
    if (bytes[10] & 0x80) at += 3 << ((bytes[10] & 7) + 1);
    const skipBlocks = () => { while (at < bytes.length && bytes[at] !== 0) at += bytes[at] + 1; at += 1; };
    let images = 0;
    while (at < bytes.length) {
        const kind = bytes[at];
        if (kind === 0x3b) return at + 1 === bytes.length ? images : null;
        if (kind === 0x21) {
            at += 2;
            skipBlocks();
        } else if (kind === 0x2c) {
            images++;
            const flags = bytes[at + 9];
            at += 10 + (flags & 0x80 ? 3 << ((flags & 7) + 1) : 0) + 1;  // past the LZW code size
            skipBlocks();
        } else {
            return null;
        }
    }
    return null;
}

// The animation of the saved picture: named after it, a GIF89a of a frame
// for each action (the session draws no spray, whose pattern bytes could
// pass for actions), and, decoded by the browser (ImageDecoder), each
// frame equal to the one of the native --render --animate (giflib's
// encoding). The animation Special > Export Animation handed back, when
// the session made one, holds the same bytes.
async function checkAnimation(page, session, gif, savedFile, f, given, notes) {
    const base = path.basename(savedFile);
    if (gif.name !== `${base}.gif`) fail(`${session.name}: the animation is named ${gif.name}, not ${base}.gif`);
    const codes = fs.readFileSync(savedFile);
    const actions = codes.subarray(0, -1).filter((b) => b >= 0xf0).length;
    const images = gifImages(gif.bytes);
    if (images === null) fail(`${session.name}: ${gif.name} is not a whole GIF89a`);
    if (images !== actions) fail(`${session.name}: ${gif.name} holds ${images} frames, the picture ${actions} actions`);
    const exported = given[`${base}.GIF`];
    if (exported && !exported.equals(gif.bytes))
        fail(`${session.name}: Special > Export Animation's ${base}.GIF differs from the button's ${gif.name}`);
    const nativeGif = path.join(f.root, "native.gif");
    const run = spawnSync(native, ["--render", savedFile, "--animate", nativeGif], { encoding: "utf8" });
    if (run.status !== 0) fail(`${session.name}: the native --render --animate failed: ${run.stderr}`);
    const compared = await page.evaluate(async ({ pageGif, nativeGif }) => {
        if (typeof ImageDecoder === "undefined") return null;
        const frames = async (base64) => {
            const decoder = new ImageDecoder({ data: Uint8Array.from(atob(base64), (c) => c.charCodeAt(0)), type: "image/gif" });
            await decoder.tracks.ready;
            await decoder.completed;
            const track = decoder.tracks.selectedTrack, canvas = new OffscreenCanvas(320, 168);
            const context = canvas.getContext("2d", { willReadFrequently: true }), out = [];
            for (let i = 0; i < track.frameCount; i++) {
                const { image } = await decoder.decode({ frameIndex: i });
                context.clearRect(0, 0, 320, 168);
                context.drawImage(image, 0, 0);
                out.push({ rgba: context.getImageData(0, 0, 320, 168).data, ms: image.duration / 1000 });
                image.close();
            }
            return { frames: out, loops: track.repetitionCount };
        };
        const got = await frames(pageGif), want = await frames(nativeGif);
        for (let i = 0; i < Math.min(got.frames.length, want.frames.length); i++) {
            const a = got.frames[i].rgba, b = want.frames[i].rgba;
            let differ = 0;
            for (let j = 0; j < a.length; j++) if (a[j] !== b[j]) differ++;
            if (differ || got.frames[i].ms !== want.frames[i].ms)
                return { frames: got.frames.length, wanted: want.frames.length, differs: i, bytes: differ,
                         ms: [got.frames[i].ms, want.frames[i].ms] };
        }
        return { frames: got.frames.length, wanted: want.frames.length, loops: [got.loops, want.loops] };
    }, { pageGif: gif.bytes.toString("base64"), nativeGif: fs.readFileSync(nativeGif).toString("base64") });
    if (!compared) {
        notes.push(`${session.name}: the browser has no ImageDecoder: ${gif.name}'s frames counted, not compared`);
        return `${gif.name} of ${images} frames, one for each action`;
    }
    if (compared.frames !== compared.wanted || compared.frames !== actions)
        fail(`${session.name}: the browser decodes ${compared.frames} frames of ${gif.name}, ${compared.wanted} of the native one, ` +
             `the picture has ${actions} actions`);
    if (compared.differs !== undefined)
        fail(`${session.name}: frame ${compared.differs} of ${gif.name} differs from the native one in ${compared.bytes} bytes ` +
             `(shown ${compared.ms[0]} ms, the native ${compared.ms[1]} ms)`);
    if (compared.loops[0] !== Infinity || compared.loops[1] !== Infinity)
        fail(`${session.name}: the animations repeat ${compared.loops.join(" and ")} times, not forever`);
    return `${gif.name} of ${images} frames, one for each action, each frame and delay equal to the native --animate's` +
           (exported ? `, the same bytes as Special > Export Animation's ${base}.GIF` : "");
}

// The import of a session's files, as a user gives them to the page.
async function importFiles(page, session, item, notes) {
    const f = folders(session);
    let expected;
    if (item.files) {
        await page.setInputFiles("#open-files", item.files.map((name) => path.join(f.fixture, name)));
        expected = item.files;
    } else if (item.dropped) {
        // Dropped on the page as a user drags files from their desktop.
        const files = Object.fromEntries(item.dropped.map((name) => [name, session.files[name].toString("base64")]));
        await page.evaluate((files) => {
            const transfer = new DataTransfer();
            for (const [name, text] of Object.entries(files))
                transfer.items.add(new File([Uint8Array.from(atob(text), (c) => c.charCodeAt(0))], name));
            const stage = document.getElementById("stage");
            stage.dispatchEvent(new DragEvent("dragover", { dataTransfer: transfer, bubbles: true, cancelable: true }));
            stage.dispatchEvent(new DragEvent("drop", { dataTransfer: transfer, bubbles: true, cancelable: true }));
        }, files);
        expected = item.dropped;
    } else if (item.folder) {
        await page.setInputFiles("#open-folder", path.join(f.fixture, item.folder));
        expected = Object.keys(session.files).filter((name) => name.startsWith(`${item.folder}/`));
    } else {
        const files = Object.fromEntries(Object.entries(session.files)
            .filter(([name]) => name.startsWith(`${item.chosen}/`)).map(([name, bytes]) => [name.slice(item.chosen.length + 1), bytes]));
        await fillPrivateFolder(page, item.chosen, files);
        await page.click("#choose-folder");
        expected = Object.keys(session.files).filter((name) => name.startsWith(`${item.chosen}/`));
    }
    // lastImport may still be the promise of an earlier import: wait for
    // the one that names these files.
    let written = [];
    for (const deadline = Date.now() + 10000; Date.now() < deadline;) {
        written = (await within(10000, `${session.name}: tandrel.lastImport`, page.evaluate(() => window.tandrel.lastImport))) ?? [];
        if (expected.every((name) => written.some((p) => p === `${f.run}/${name}`))) break;
        await new Promise((resolve) => setTimeout(resolve, 100));
    }
    for (const name of expected)
        if (!written.includes(`${f.run}/${name}`))
            fail(`${session.name}: the import wrote ${JSON.stringify(written)}, not ${f.run}/${name}`);
    const focused = await page.evaluate(() => document.activeElement?.id ?? "");
    if (focused !== "view") {
        notes.push(`${session.name}: after the import the focus is on "${focused || "the page"}", not on the view`);
        await page.focus("#view");
    }
}

async function runPage(browser, session, base, notes) {
    const f = folders(session);
    const context = await browser.newContext({ acceptDownloads: true, viewport: { width: 1280, height: 900 } });
    const chosen = session.imports.find((item) => item.chosen)?.chosen;
    if (chosen)
        await context.addInitScript((folder) => {
            window.showDirectoryPicker = async () => (await navigator.storage.getDirectory()).getDirectoryHandle(folder);
        }, chosen);
    const page = await context.newPage();
    const errors = [], downloads = [];
    page.on("pageerror", (e) => errors.push(String(e)));
    page.on("download", (d) => downloads.push(d));
    try {
        await page.goto(`${base}/index.html?dir=${encodeURIComponent(f.run)}`);
        await within(30000, `${session.name}: tandrel.ready`, page.evaluate(() => window.tandrel.ready));
        await idle(page, `${session.name}: the start`);
        for (const item of session.imports) await importFiles(page, session, item, notes);
        await page.mouse.move(...(await viewPoint(page, 160, 100)));
        await expectScreen(page, session, "start", "the start");

        let savedAt = 0;
        const pngs = [], gifs = [];
        for (const [index, step] of session.steps.entries()) {
            const i = index + 1, { words, verb, args, text } = stepWords(step), what = `step ${i} (${words})`;
            switch (verb) {
                case "click": {
                    const button = args[2] ?? "left";
                    await page.mouse.move(...(await viewPoint(page, args[0], args[1])));
                    await expectScreen(page, session, `${i}-moved`, `the move of ${what}`);
                    await page.mouse.down({ button });
                    await expectScreen(page, session, `${i}`, `the press of ${what}`);
                    await page.mouse.up({ button });
                    continue;
                }
                case "move": await page.mouse.move(...(await viewPoint(page, args[0], args[1]))); break;
                case "press": await page.mouse.down({ button: args[0] ?? "left" }); break;
                case "release": await page.mouse.up(); break;
                case "key": await pressKey(page, args[0]); break;
                case "code": await pressCode(page, Number(args[0])); break;
                case "type": await page.keyboard.type(text); break;
                case "quit": await pressKey(page, args[0]); continue;
                case "view": await viewKey(page, session, args[0], what); break;
                case "png": pngs.push(await pngButtons(page, session, i, what)); break;
                case "gif": gifs.push(await gifButton(page, session, i, what)); break;
                case "wait":
                    // The editor settles (a save's note has its time set), then
                    // its clock moves on as the native script's does.
                    await idle(page, what);
                    await page.evaluate((ms) => window.tandrel.passTime(ms), Number(args[0]));
                    await new Promise((resolve) => setTimeout(resolve, 300));
                    break;
            }
            if (/# saved as|Ctrl\+S/.test(step)) savedAt = i;
            // A screen that lasts a while (a save's note) is compared after
            // the wait that follows it.
            const next = session.steps[index + 1];
            if (next && stepWords(next).verb === "wait") continue;
            await expectScreen(page, session, `${i}`, what);
        }
        const status = await within(10000, `${session.name}: tandrel.ended after Quit`, page.evaluate(() => window.tandrel.ended));
        if (status !== 0) fail(`${session.name}: the editor ended with status ${status} after Quit`);
        if (!(await page.locator("body").innerText()).includes("Tandrel has ended"))
            fail(`${session.name}: the page does not say "Tandrel has ended" after Quit`);

        // What the saves handed back.
        const givenBack = await page.evaluate(() => window.tandrel.givenBack.map((g) => ({ path: g.path, how: g.how })));
        const given = {};
        let handedBack = "nothing handed back";
        if (chosen) {
            Object.assign(given, await readPrivateFolder(page, chosen));
        } else {
            for (const d of downloads) given[d.suggestedFilename()] = fs.readFileSync(await d.path());
        }
        if (session.saves) {
            const name = session.saves, label = session.name;
            const want = fs.readFileSync(path.join(f.run, name));
            if (!savedAt) fail(`${label}: no step saves`);
            if (!given[name]) fail(`${label}: the save was not handed back as a download (downloads: ${Object.keys(given).join(", ") || "none"})`);
            if (!given[name].equals(want))
                fail(`${label}: the download ${name} holds ${given[name].toString("hex")}, the native file ${want.toString("hex")}`);
            if (!givenBack.some((g) => g.path === `${f.run}/${name}` && g.how === "download"))
                fail(`${label}: tandrel.givenBack does not name ${f.run}/${name} as a download: ${JSON.stringify(givenBack)}`);
            handedBack = `the saved ${name} downloaded, byte-identical to the native one`;
            const last = pngs[pngs.length - 1];
            if (last && last.step > savedAt) {
                checkPicturePng(session, last, path.join(f.run, name), f);
                handedBack += "; its Picture PNG equal to the native --render";
            }
            const gif = gifs[gifs.length - 1];
            if (gif && gif.step > savedAt)
                handedBack += "; its " + await checkAnimation(page, session, gif, path.join(f.run, name), f, given, notes);
        } else if (session.name.startsWith("game")) {
            const changed = checkGame(session, given);
            const how = chosen ? "folder" : "download";
            for (const name of changed)
                if (!givenBack.some((g) => g.path === `${f.run}/KQ1/${name}` && g.how === how))
                    fail(`${session.name}: tandrel.givenBack does not name ${f.run}/KQ1/${name} as "${how}": ${JSON.stringify(givenBack)}`);
            if (chosen && downloads.length) fail(`${session.name}: a save into a chosen folder also offered downloads`);
            handedBack = `the game's ${changed.join(" and ")} ${chosen ? "written back into the chosen folder" : "downloaded"}, ` +
                         "the game then equal to the native one";
        } else if (downloads.length) {
            fail(`${session.name}: nothing was saved, yet the page offered ${downloads.map((d) => d.suggestedFilename()).join(", ")}`);
        }
        if (errors.length) fail(`${session.name}: the page threw: ${errors.join("; ")}`);
        return handedBack;
    } catch (e) {
        if (errors.length && e instanceof Failure) e.message += ` (the page threw: ${errors.join("; ")})`;
        throw e;
    } finally {
        await context.close();
    }
}

// Unsaved work survives a closed page: a line is drawn, the page is loaded
// again (the tab closed and opened), the copy kept in the browser's
// storage is offered, and Y brings back the same picture, marked unsaved.
async function checkRecovery(browser, base) {
    const context = await browser.newContext({ viewport: { width: 1280, height: 900 } });
    const page = await context.newPage();
    const errors = [];
    page.on("pageerror", (e) => errors.push(String(e)));
    const pictureArea = (screen) => screen.rgba.slice(320 * 9 * 4, 320 * 177 * 4);
    try {
        await page.goto(`${base}/index.html`);
        await within(30000, "recovery: tandrel.ready", page.evaluate(() => window.tandrel.ready));
        const click = async (x, y) => {
            await page.mouse.move(...(await viewPoint(page, x, y)));
            await page.mouse.down();
            await page.mouse.up();
            await idle(page, "recovery");
        };
        await click(15, 193);
        await page.keyboard.press("l");
        await click(20, 20);
        await click(300, 150);
        const drawn = pictureArea(await pageScreen(page));
        await page.reload();
        await within(30000, "recovery: tandrel.ready after the reload", page.evaluate(() => window.tandrel.ready));
        await idle(page, "recovery: the question");
        const asked = pictureArea(await pageScreen(page));
        if (asked.every((v, i) => v === drawn[i])) fail("recovery: the page shows the drawn picture at once, with no question");
        await page.keyboard.press("y");
        await idle(page, "recovery: the answer");
        const restored = pictureArea(await pageScreen(page));
        const differ = restored.reduce((n, v, i) => n + (v !== drawn[i] ? 1 : 0), 0);
        if (differ) fail(`recovery: the restored picture differs from the drawn one in ${differ} bytes of its screen`);
        const title = await page.title();
        if (!title.endsWith("*")) fail(`recovery: the restored picture is not marked unsaved: "${title}"`);
        if (errors.length) fail(`recovery: the page threw: ${errors.join("; ")}`);
    } finally {
        await context.close();
    }
}

// A page with a noise image loaded as the tracing image, and the screen's
// picture area before any trace. `blockTracer`: the tracer's module does
// not load (its host no longer answers).
async function pageWithNoise(browser, base, what, blockTracer = false) {
    const context = await browser.newContext({ viewport: { width: 1280, height: 900 } });
    if (blockTracer) await context.route("**/tandrel-trace.*", (route) => route.abort());
    const page = await context.newPage();
    const errors = [];
    page.on("pageerror", (e) => errors.push(String(e)));
    const pictureArea = (screen) => screen.rgba.slice(320 * 9 * 4, 320 * 177 * 4);
    const width = 320, height = 168, rgba = new Uint8Array(width * height * 4);
    let seed = 12345;
    for (let i = 0; i < width * height; ++i) {
        seed = (seed * 1103515245 + 12345) >>> 0;
        const c = (seed >>> 16) % 16, bright = c & 8 ? 85 : 0;
        rgba.set([(c & 4 ? 170 : 0) + bright, (c & 2 ? 170 : 0) + bright, (c & 1 ? 170 : 0) + bright, 255], 4 * i);
    }
    const file = path.join(work, "noise.png");
    fs.writeFileSync(file, encodePng({ width, height, rgba }));
    await page.goto(`${base}/index.html`);
    await within(30000, `${what}: tandrel.ready`, page.evaluate(() => window.tandrel.ready));
    await idle(page, `${what}: the start`);
    await page.setInputFiles("#open-files", [file]);
    await within(10000, `${what}: tandrel.lastImport`, page.evaluate(() => window.tandrel.lastImport));
    await page.focus("#view");
    const keys = async (step, ...names) => {
        for (const name of names) {
            await pressKey(page, name);
            await idle(page, `${what}: ${step}`);
        }
    };
    await keys("Special, Load Background", "Esc", "Left", "Left", "Down", "Enter", "Enter", "Enter");
    const before = pictureArea(await pageScreen(page));
    const unchanged = async () => (pictureArea(await pageScreen(page))).every((v, i) => v === before[i]);
    // Special, Trace Image within a budget, up to the Enter that starts it.
    const traceWithin = async (budget) => {
        await keys("Special, Trace Image", "Esc", "Left", "Left", "Down", "Down", "Enter");
        await page.keyboard.type(String(budget));
    };
    return { context, page, errors, keys, unchanged, traceWithin };
}

// A trace long enough to show its note (half a second) polls the keyboard
// while it runs, and so waits for the page inside the tracer's progress
// callback: the editor must come back from those waits with the codes made.
// The image is noise, traced within a budget (every simplified candidate
// traced too), which takes about a second in the page.
async function checkSlowTrace(browser, base, notes) {
    const { context, page, errors, unchanged, traceWithin } = await pageWithNoise(browser, base, "slow trace");
    try {
        // Esc once the note shows stops the trace (and its worker): nothing
        // goes into the picture, and the next trace starts a worker anew.
        await traceWithin(5000);
        await pressKey(page, "Enter");
        let noted = false;
        for (const deadline = Date.now() + 20000; !noted && Date.now() < deadline;) {
            const settled = await page.evaluate(() => Promise.race([
                window.tandrel.whenIdle().then(() => true), new Promise((resolve) => setTimeout(() => resolve(false), 50))]));
            if (settled) break;
            noted = !(await unchanged());
        }
        if (noted) {
            await pressKey(page, "Esc");
            await within(20000, "slow trace: stopped", page.evaluate(() => window.tandrel.whenIdle()));
            if (!(await unchanged())) fail("slow trace: the trace stopped with Esc changed the picture");
        } else {
            notes.push("slow trace: the trace ended before its note showed, so Esc was not tried");
        }
        await traceWithin(5000);
        const start = Date.now();
        await pressKey(page, "Enter");
        await within(60000, "slow trace: the trace", page.evaluate(() => window.tandrel.whenIdle()));
        const took = Date.now() - start;
        if (errors.length) fail(`slow trace: the page threw: ${errors.join("; ")}`);
        if (await unchanged()) fail("slow trace: the picture area shows the image alone, no traced codes");
        if (took < 1000) notes.push(`slow trace: the trace took only ${took} ms, so it may not have waited for the page`);
        return took;
    } finally {
        await context.close();
    }
}

// When the tracer's module cannot be loaded, Trace Image says so in a box
// and the picture stays as it was; once the host answers again, the next
// trace loads it. A worker that stops (as when its memory runs out) is told
// the same way, and the next trace starts another.
async function checkTracerMissing(browser, base) {
    const { context, page, errors, keys, unchanged, traceWithin } = await pageWithNoise(browser, base, "no tracer", true);
    // A message box: screen row 70, inside its frame above its first line
    // of text, is white from side to side (no traced picture is).
    const boxShown = async () => {
        const { rgba } = await pageScreen(page);
        for (let x = 8; x < 312; ++x)
            if (rgba[4 * (320 * 70 + x)] !== 255 || rgba[4 * (320 * 70 + x) + 1] !== 255 || rgba[4 * (320 * 70 + x) + 2] !== 255)
                return false;
        return true;
    };
    // The status line and the bar below the picture, where the position of
    // the cursor in the codes shows.
    const bars = async () => (await pageScreen(page)).rgba.slice(320 * 177 * 4).join();
    try {
        await traceWithin(100);
        await keys("the trace", "Enter");
        if (!(await boxShown())) fail("no tracer: no box showed");
        await keys("the box", "Enter");
        // The title marks a picture with unsaved changes with " *".
        if (!(await unchanged()) || (await page.title()).endsWith(" *")) fail("no tracer: the picture changed");
        await context.unrouteAll();
        await traceWithin(100);
        await keys("the trace again", "Enter");
        if (await boxShown() || await unchanged() || !(await page.title()).endsWith(" *"))
            fail("no tracer: the trace after the host came back put no codes in");

        const [worker] = page.workers();
        if (!worker) fail("no tracer: no worker runs the tracer");
        await worker.evaluate(() => { Module._tandrel_trace = () => abort("out of memory"); });
        const before = await bars();
        await traceWithin(100);
        await keys("a worker that stops", "Enter");
        if (!(await boxShown())) fail("no tracer: a worker that stopped showed no box");
        await keys("its box", "Enter");
        if ((await bars()) !== before) fail("no tracer: a worker that stopped changed the codes");
        await traceWithin(100);
        await keys("the trace after it", "Enter");
        if (await boxShown() || (await bars()) === before) fail("no tracer: the trace after a worker stopped put no codes in");
        if (errors.length) fail(`no tracer: the page threw: ${errors.join("; ")}`);
    } finally {
        await context.close();
    }
}

// ---- the run ---------------------------------------------------------------------

const steps = (session) => session.steps.length;
try {
    fs.mkdirSync(work, { recursive: true });
    for (const session of sessions) runNative(session);
    const total = sessions.reduce((n, s) => n + steps(s), 0);
    if (!options.site) {
        console.log(`PASS: ${sessions.length} sessions, ${total} steps run natively (no page given)`);
        process.exit(0);
    }
    const size = checkSize(path.resolve(options.site));
    if (size.failure) fail(size.failure);
    console.log(`ok: size; ${size.report}`);
    const browser = await launchChromium();
    const notes = [];
    let server = null;
    try {
        server = await serve(path.resolve(options.site));
        for (const session of sessions) {
            const handedBack = await runPage(browser, session, server.url, notes);
            console.log(`ok: ${session.name}, ${steps(session)} steps; ${handedBack}`);
        }
        await checkRecovery(browser, server.url);
        console.log("ok: recovery; unsaved work kept in the browser's storage came back after the page was loaded again");
        const took = await checkSlowTrace(browser, server.url, notes);
        console.log(`ok: slow trace; a trace of ${took} ms, waiting for the page as it ran, put its codes in the picture`);
        await checkTracerMissing(browser, server.url);
        console.log("ok: no tracer; a tracer that could not be loaded, or whose worker stopped, was told in a box, the picture unchanged, and the next trace put its codes in");
    } finally {
        await browser.close();
        if (server) await server.stop();
    }
    for (const note of notes) console.log(`note: ${note}`);
    console.log(`PASS: ${sessions.length} sessions, ${total} steps, every screen equal to the native one ` +
                `(${screensCompared} screens compared)`);
} catch (e) {
    console.log(e instanceof Failure ? `FAIL: ${e.message}` : `FAIL: ${e.stack ?? e}`);
    process.exit(1);
}
