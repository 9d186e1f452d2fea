// The sessions the browser test replays, each written once as a list of
// steps in the script language of `tandrel --play`, one step a line:
// `key NAME`, `code N` (a control code: 26 is Ctrl+Z), `type TEXT`,
// `move X Y`, `click X Y [right]`, `press [right]`, `release`, or
// `quit NAME`, the key that ends the editor. `view KEY` is a key of the
// page's view (F9 the bands, F12 the 4:3 aspect): the page must keep it
// from the editor, so the native run gets nothing and the screen stays.
// `wait MS`: once the editor has settled, its clock moves on by MS with no
// input (the page's `tandrel.passTime`, as the native script's `wait`), so a
// save's note goes; the step before it is compared only after it, as its
// screen lasts only so long on the page. `png` clicks the page's Screenshot and Picture PNG buttons: the editor
// gets nothing either, the Screenshot must equal the native run's screen,
// and the last Picture PNG after a save the native `--render` of the saved
// picture (`saves`). `gif` clicks the page's Export animation button (the
// editor gets nothing): the download, after a save, must be the animated
// GIF of the saved picture, a frame for each of its actions, each frame
// equal to the native `--render --animate`'s. X and Y are screen pixels;
// picture pixel (px, py) lies at (2px, py + 9), palette colour c at
// (9c + 6, 193). A comment follows `#`.
//
// Each session also names the files it starts with (`files`, written into
// a fixture folder) and how the page is given them (`imports`).
import fs from "node:fs";
import path from "node:path";
import { encodePng } from "./png.mjs";

// The menus open on Info with its first entry lit; these reach an entry.
const menu = {
    about: ["key Esc", "key Enter            # Info, About"],
    help: ["key Esc", "key Down", "key Enter            # Info, Help"],
    newPicture: ["key Esc", "key Right", "key Enter            # File, New Picture"],
    save: ["key Esc", "key Right", "key Down", "key Enter            # File, Save Picture"],
    load: ["key Esc", "key Right", "key Down", "key Down", "key Enter            # File, Load Picture"],
    quit: ["key Esc", "key Right", "key Down", "key Down", "key Down", "quit Enter           # File, Quit"],
    viewData: ["key Esc", "key Right", "key Right", "key Enter            # View, View Data"],
    loadBackground: ["key Esc", "key Left", "key Left", "key Down", "key Enter            # Special, Load Background"],
    exportAnimation: ["key Esc", "key Left", "key Left", "key Down", "key Down", "key Down",
                      "key Enter            # Special, Export Animation"],
    traceImage: ["key Esc", "key Left", "key Left", "key Down", "key Down", "key Enter            # Special, Trace Image"],
};

// Every tool, the colours and the brush panel, TAB, the steps through the
// picture and Del, undo and redo, the menus, the about box, both help
// pages, the data view, a save through the Save dialog, the animation
// exported through Special and the page's button, and a load through the
// Load dialog.
const drawing = [
    "click 15 193         # visual colour 1: F0 01",
    "click 51 193 right   # priority colour 5: F2 05",
    "key L",
    "click 20 20          # the anchor, picture (10, 11)",
    "move 300 20          # the rubber band follows the pointer",
    "click 300 20         # F6 0A 0B 96 0B",
    "click 300 150        # 96 8D",
    "png                  # the page's buttons clicked while the line waits: its rubber band stays",
    "click 20 150         # 0A 8D",
    "click 20 20          # 0A 0B: a closed box",
    "key P",
    "click 60 100         # the anchor, picture (30, 91)",
    "click 80 90          # F7 1E 5B 6F",
    "click 60 100         # E7",
    "key S",
    "click 200 40         # the anchor, picture (100, 31)",
    "click 240 50         # F5 64 1F 78",
    "click 250 80         # 47",
    "click 200 100        # 64",
    "click 123 193        # visual colour 13: F0 0D",
    "key F",
    "click 160 130        # inside the box: F8 50 79",
    "click 87 193         # visual colour 9: F0 09",
    "click 182 193        # solid brush",
    "click 204 193        # size 1",
    "click 204 193        # size 2",
    "click 171 193        # square",
    "key B",
    "click 100 160        # F9 12 FA 32 97",
    "click 280 40         # 8C 1F",
    "key Tab              # the priority screen",
    "key Tab              # the visual screen",
    "key Left             # back in front of the brush plots",
    "click 42 193         # visual colour 4: F0 04, inserted",
    "key L",
    "click 40 170",
    "click 300 170        # F6 14 A1 96 A1, inserted",
    "key Home             # the empty picture",
    "key Right            # one step in",
    "key End              # the whole picture",
    "key Left",
    "key Del              # the last brush plot taken out",
    "code 26              # Ctrl+Z: back again",
    "code 25              # Ctrl+Y: out again",
    "code 26              # Ctrl+Z: back again",
    "key End",
    ...menu.about,
    "key Enter            # the about box closes",
    ...menu.help,
    "key Space            # the second page",
    "key Space            # the editor again",
    ...menu.viewData,
    "key Esc",
    "key Esc              # the menus",
    "move 200 120         # the pointer moves while they are open",
    "key Esc              # closed: the status line tells where the pointer is",
    ...menu.save,
    "key Enter            # the working folder: no pictures, a new name",
    "type 5",
    "key Enter            # saved as PICTURE.5",
    "wait 2000            # its note goes",
    ...menu.exportAnimation,
    "key Enter            # the working folder",
    "key Enter            # PICTURE.5.GIF, handed back as a download",
    "gif                  # the page's Export animation: PICTURE.5.gif",
    ...menu.newPicture,
    ...menu.load,
    "key Enter            # the working folder",
    "key Enter            # PICTURE.5, loaded",
    ...menu.quit,
];

// A 256-colour PCX and a PNG as tracing images: loaded through the menu,
// shown and hidden with F10, drawn over; the PNG traced into codes twice
// (exactly, then within a budget), the page's tracer in its worker giving
// the screens of the program's.
const tracing = [
    ...menu.loadBackground,
    "key Enter            # the working folder",
    "key Enter            # back.pcx, the first image",
    "click 15 193         # visual colour 1",
    "key L",
    "click 30 30",
    "click 290 120",
    "click 30 120",
    "click 30 30          # a closed triangle over the image",
    "view F12             # the 4:3 aspect: the view changes, the screen does not",
    "view F9              # the band lines over the view",
    "view F12",
    "view F9",
    "key F10              # the tracing image hidden",
    "key F10              # and shown again",
    "key Tab              # the priority screen",
    "key Tab",
    "click 60 193         # visual colour 6",
    "key F",
    "click 100 100        # a fill inside the triangle",
    ...menu.loadBackground,
    "key Enter",
    "key Down",
    "key Enter            # grid.png",
    "key P",
    "click 100 150",
    "click 120 140",
    ...menu.traceImage,
    "key Enter            # no budget: grid.png traced exactly, its codes put in",
    ...menu.traceImage,
    "type 40",
    "key Enter            # within 40 bytes: the closest codes that fit, put in too",
    "key F10",
    "key Esc",
    "key Right",
    "key Down",
    "key Down",
    "key Down",
    "key Enter            # File, Quit: the picture has changes",
    "quit n               # discarded",
];

// A game folder: picture 3 loaded by typing the game's folder into the
// Load dialog, a line drawn, and Ctrl+S putting it back into the game.
const game = [
    ...menu.load,
    "type \\KQ1",
    "key Enter            # the game's pictures",
    "key Down",
    "key Enter            # PICTURE.3",
    "key L",
    "click 20 20",
    "click 300 150        # F6 0A 0B 96 8D",
    "code 19              # Ctrl+S: into the game",
    "wait 2000            # its note goes",
    ...menu.quit,
];

// Changing what is drawn: whole actions selected, copied and pasted through
// the clipboard, the selection moved with Ctrl+arrows, edit mode dragging a
// point, a cut; the picture is saved with Ctrl+S through the Save dialog.
const editing = [
    "click 15 193         # visual colour 1",
    "key L",
    "click 20 20",
    "click 200 20         # F6 0A 0B 64 0B",
    "click 123 193        # visual colour 13",
    "key L",
    "click 20 60",
    "click 200 100        # a second line",
    "key Left             # in front of the second line",
    "key Shift+Left       # the first colour and line selected",
    "key Shift+Left",
    "key Ctrl+C",
    "key End",
    "key Ctrl+V           # pasted at the end",
    "key Ctrl+Down",
    "key Ctrl+Down",
    "key Ctrl+Right       # the pasted line moved",
    "key Home",
    "key Right            # in front of the first line",
    "key E                # edit mode: its points as handles",
    "move 20 20",
    "press                # its first point taken",
    "move 40 40",
    "release              # and dropped at picture (20, 31)",
    "key E                # edit mode left",
    "key Shift+Right",
    "key Ctrl+X           # the first line cut",
    "code 19              # Ctrl+S: no file yet, the Save dialog",
    "key Enter            # the working folder",
    "type 8",
    "key Enter            # PICTURE.8",
    "wait 2000            # its note goes",
    "png                  # the screen and the picture as PNGs, from the page's buttons",
    ...menu.quit,
];

// ---- the fixtures ----------------------------------------------------------

// A 320x168 256-colour PCX, run-length encoded: 8 columns by 8 rows of
// blocks in 64 colours, with its palette block.
export function backgroundPcx() {
    const header = Buffer.alloc(128);
    header.set([0x0a, 0x05, 0x01, 0x08]);
    header.writeUInt16LE(319, 8);
    header.writeUInt16LE(167, 10);
    header[65] = 1;
    header.writeUInt16LE(320, 66);
    const rows = [];
    for (let y = 0; y < 168; ++y)
        for (let s = 0; s < 8; ++s) rows.push(0xe8, Math.floor(y / 21) * 8 + s);  // 40 pixels of one colour
    const palette = [0x0c];
    for (let i = 0; i < 256; ++i) palette.push((i % 8) * 32 + 16, (Math.floor(i / 8) % 8) * 32 + 16, 255 - Math.floor(i / 2));
    return Buffer.concat([header, Buffer.from(rows), Buffer.from(palette)]);
}

// A 160x168 PNG: a grid of thin dark lines over 8 by 8 light blocks, 65
// colours, so that the image keeps its own colours (a photo's are reduced,
// and differently where the page has no libimagequant).
export function gridPng() {
    const width = 160, height = 168, rgba = new Uint8Array(width * height * 4);
    for (let y = 0; y < height; ++y)
        for (let x = 0; x < width; ++x) {
            const line = x % 20 === 0 || y % 21 === 0, p = (y * width + x) * 4;
            const [bx, by] = [Math.floor(x / 20), Math.floor(y / 21)];
            rgba.set(line ? [30, 30, 90, 255] : [160 + bx * 12, 150 + by * 13, 200 - bx * 6 - by * 5, 255], p);
        }
    return encodePng({ width, height, rgba });
}

// Pictures of the game: a fill in `colour` and a line, closed by 0xFF.
export const gamePicture = (colour) => Buffer.from([0xf0, colour, 0xf8, 0, 0, 0xf0, 14, 0xf6, 0, 0, 159, 167, 0xff]);

// A small version-2 game: the four directory files and two volumes;
// logic 0 and picture 0 in volume 0, view 1 and picture 3 in volume 1.
export function smallGame() {
    const volumes = [[], []], dirs = [[], [], [], []];  // logic, picture, view, sound
    const put = (type, number, volume, data) => {
        const v = volumes[volume], offset = v.length;
        v.push(0x12, 0x34, volume, data.length & 255, data.length >> 8, ...data);
        const d = dirs[type];
        while (d.length < 3 * (number + 1)) d.push(0xff);
        d.splice(3 * number, 3, (volume << 4) | ((offset >> 16) & 15), (offset >> 8) & 255, offset & 255);
    };
    put(0, 0, 0, Buffer.from("logic zero, some bytes of it"));
    put(1, 0, 0, gamePicture(2));
    put(2, 1, 1, Buffer.from("a view"));
    put(1, 3, 1, gamePicture(4));
    const names = ["LOGDIR", "PICDIR", "VIEWDIR", "SNDDIR"];
    const files = {};
    names.forEach((name, t) => (files[`KQ1/${name}`] = Buffer.from(dirs[t])));
    volumes.forEach((v, n) => (files[`KQ1/VOL.${n}`] = Buffer.from(v)));
    return files;
}

// Writes `files` ({relative name: bytes}) under `folder`.
export function writeFiles(folder, files) {
    for (const [name, bytes] of Object.entries(files)) {
        fs.mkdirSync(path.dirname(path.join(folder, name)), { recursive: true });
        fs.writeFileSync(path.join(folder, name), bytes);
    }
}

// `imports`: `files` puts names through the file input, `folder` a folder
// through the folder input, `chosen` a folder through the folder picker.
export const sessions = [
    { name: "drawing", steps: drawing, files: {}, imports: [], saves: "PICTURE.5" },
    { name: "editing", steps: editing, files: {}, imports: [], saves: "PICTURE.8" },
    { name: "tracing", steps: tracing, files: { "back.pcx": backgroundPcx(), "grid.png": gridPng() },
      imports: [{ files: ["back.pcx"] }, { dropped: ["grid.png"] }] },
    { name: "game-folder", steps: game, files: smallGame(), imports: [{ folder: "KQ1" }] },
    { name: "game-chosen", steps: game, files: smallGame(), imports: [{ chosen: "KQ1" }] },
];

// Splits a step into its words, without the comment.
export function stepWords(step) {
    const words = step.replace(/#.*/, "").trim();
    const [verb, ...rest] = words.split(/\s+/);
    return { words, verb, args: rest, text: words.slice(verb.length + 1) };
}

// The --play script of a session: the pointer put where the page's starts,
// then every step with a screenshot after it (and, for a click, after the
// pointer has come and after the press), written into `shots`.
export function playScript(steps, shots) {
    const lines = ["move 160 100", `screenshot ${shots}/start.png`];
    steps.forEach((step, index) => {
        const i = index + 1, { verb, args, text } = stepWords(step);
        switch (verb) {
            case "click":
                lines.push(`move ${args[0]} ${args[1]}`, `screenshot ${shots}/${i}-moved.png`,
                           `press ${args[2] ?? "left"}`, `screenshot ${shots}/${i}.png`, "release");
                break;
            case "move": case "key": case "code": case "press": case "release":
                lines.push(`${verb} ${args.join(" ")}`.trim(), `screenshot ${shots}/${i}.png`);
                break;
            case "type":
                lines.push(`type ${text}`, `screenshot ${shots}/${i}.png`);
                break;
            case "quit":
                lines.push(`key ${args[0]}`);
                break;
            case "view": case "png": case "gif":
                lines.push(`screenshot ${shots}/${i}.png`);
                break;
            case "wait":
                lines.push(`wait ${args[0]}`, `screenshot ${shots}/${i}.png`);
                break;
            default:
                throw new Error(`a bad step: ${step}`);
        }
    });
    return lines.join("\n") + "\n";
}
