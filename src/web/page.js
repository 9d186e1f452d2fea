// The page around the editor: it turns the page's events into the PC's key
// codes and mouse-driver positions for the browser back end, draws the
// screen the back end presents, brings the user's files into the editor's
// file system and hands saved files back, and keeps the recovery copies of
// unsaved work in the browser's storage.
"use strict";

(function () {
  const params = new URLSearchParams(location.search);
  const workDir = cleanPath(params.get("dir") || "/tandrel") || "/tandrel";
  const stateDir = "/state";  // XDG_STATE_HOME: the recovery copies, kept in IndexedDB
  // Imports larger than this in all are refused: the page holds every file in memory.
  const importLimit = 512 * 1024 * 1024;

  const view = document.getElementById("view");
  const viewContext = view.getContext("2d");
  const screenCanvas = document.getElementById("screen");
  const screenContext = screenCanvas.getContext("2d");
  const statusLine = document.getElementById("status");

  // ---- input events, in the PC's terms --------------------------------------
  // [1, extended, code] a key; [2, x, y] the pointer moved (driver units,
  // x 0..639, y 0..199); [3, bit, presses, x, y] a button (presses 0 when
  // released, 2 for the second press of a double click); [4, steps] the
  // wheel (positive towards the user).
  const queue = [];
  let wakeEditor = null;
  let editorWaiting = false;
  let idleWaiters = [];
  let pastePending = 0;
  let lastQueued = null;  // the driver position last sent

  function send(event) {
    queue.push(event);
    if (wakeEditor) wakeEditor();
  }

  function idleNow() {
    return editorWaiting && queue.length === 0 && pastePending === 0;
  }

  function settleIdle() {
    if (!idleNow()) return;
    const waiters = idleWaiters;
    idleWaiters = [];
    for (const resolve of waiters) resolve();
  }

  // ---- the view: the screen scaled by whole factors --------------------------
  const viewState = { aspect: false, bands: false, inside: false };
  let frame = null;  // what the back end presented last

  // The pointer: '#' black outline, '.' white fill, on the 640x400 grid.
  const arrowRows = [
    "#           ", "##          ", "#.#         ", "#..#        ", "#...#       ",
    "#....#      ", "#.....#     ", "#......#    ", "#.......#   ", "#........#  ",
    "#.....##### ", "#..#..#     ", "#.# #..#    ", "##  #..#    ", "#    #..#   ",
    "     #..#   ", "      ##    ",
  ];
  const arrow = document.createElement("canvas");
  arrow.width = arrowRows[0].length;
  arrow.height = arrowRows.length;
  {
    const c = arrow.getContext("2d");
    arrowRows.forEach((row, y) => {
      for (let x = 0; x < row.length; ++x) {
        if (row[x] === " ") continue;
        c.fillStyle = row[x] === "#" ? "#000" : "#fff";
        c.fillRect(x, y, 1, 1);
      }
    });
  }
  const wholeScaled = document.createElement("canvas");  // for the 4:3 aspect

  // The view's size: the largest whole scale of 320x200 (320x240 with the
  // 4:3 aspect) that fits the stage, in device pixels.
  function layOut() {
    const stage = document.getElementById("stage");
    const ratio = window.devicePixelRatio || 1;
    const fullscreen = document.fullscreenElement === view;
    const availableW = (fullscreen ? screen.width : stage.clientWidth) * ratio;
    const availableH = (fullscreen ? screen.height : stage.clientHeight) * ratio;
    const baseH = viewState.aspect ? 240 : 200;
    const scale = Math.max(1, Math.floor(Math.min(availableW / 320, availableH / baseH)));
    const w = 320 * scale, h = baseH * scale;
    if (view.width !== w || view.height !== h) {
      view.width = w;
      view.height = h;
    }
    if (!fullscreen) {
      view.style.width = w / ratio + "px";
      view.style.height = h / ratio + "px";
    } else {
      view.style.width = view.style.height = "";
    }
  }

  // Where the screen lies in the view: the largest whole factor that fits,
  // centred (the text screen is laid out at 640x400); with the 4:3 aspect
  // the rows are stretched by the rest. A view smaller than the screen
  // shows it fitted.
  function screenRect() {
    const text = frame && frame.width === 640;
    const baseW = text ? 640 : 320, baseH = text ? 400 : 200;
    const shownH = viewState.aspect ? baseH * 6 / 5 : baseH;
    const scale = Math.floor(Math.min(view.width / baseW, view.height / shownH));
    if (scale < 1) {
      const f = Math.min(view.width / baseW, view.height / shownH);
      const w = Math.max(1, Math.floor(baseW * f)), h = Math.max(1, Math.floor(shownH * f));
      return { x: Math.floor((view.width - w) / 2), y: Math.floor((view.height - h) / 2), w, h, scale: 1 };
    }
    const w = baseW * scale, h = shownH * scale;
    return { x: Math.floor((view.width - w) / 2), y: Math.floor((view.height - h) / 2), w, h, scale };
  }

  function drawView() {
    layOut();
    viewContext.imageSmoothingEnabled = false;
    viewContext.fillStyle = "#000";
    viewContext.fillRect(0, 0, view.width, view.height);
    if (!frame) return;
    const r = screenRect();
    if (viewState.aspect) {
      // Whole factor first, crisp; the rest of the way smoothly.
      wholeScaled.width = frame.width * r.scale;
      wholeScaled.height = frame.height * r.scale;
      const c = wholeScaled.getContext("2d");
      c.imageSmoothingEnabled = false;
      c.drawImage(screenCanvas, 0, 0, wholeScaled.width, wholeScaled.height);
      viewContext.imageSmoothingEnabled = true;
      viewContext.drawImage(wholeScaled, r.x, r.y, r.w, r.h);
      viewContext.imageSmoothingEnabled = false;
    } else {
      viewContext.drawImage(screenCanvas, r.x, r.y, r.w, r.h);
    }
    if (viewState.bands && frame.width === 320) {
      viewContext.fillStyle = "rgb(255,255,85)";
      for (const row of frame.guideRows) viewContext.fillRect(r.x, r.y + Math.floor(row * r.h / 200), r.w, 1);
    }
    if (frame.cursorShown) {
      viewContext.fillStyle = "rgb(170,170,170)";
      viewContext.fillRect(r.x + Math.floor(frame.cursorColumn * r.w / 80),
                           r.y + Math.floor((frame.cursorRow * 16 + 14) * r.h / 400),
                           Math.max(1, Math.floor(r.w / 80)), Math.max(1, Math.floor(2 * r.h / 400)));
    }
    if (frame.pointerShown && viewState.inside) {
      const unit = r.w / 640;
      viewContext.drawImage(arrow, r.x + Math.floor(frame.mouseX * unit), r.y + Math.floor(frame.mouseY * r.h / 200),
                            Math.max(1, Math.floor(arrow.width * unit * 1.5)),
                            Math.max(1, Math.floor(arrow.height * unit * 1.5)));
    }
    view.style.cursor = frame.pointerShown ? "none" : "default";
  }

  // A point of the page as a mouse-driver position.
  function driverPosition(event) {
    const box = view.getBoundingClientRect();
    const px = (event.clientX - box.left) * view.width / box.width;
    const py = (event.clientY - box.top) * view.height / box.height;
    const r = screenRect();
    const clamp = (v, high) => Math.min(high, Math.max(0, v));
    return [clamp(Math.floor((px - r.x) * 640 / r.w), 639), clamp(Math.floor((py - r.y) * 200 / r.h), 199)];
  }

  // Pointer events: a mouse, a pen or a finger (a tap is a click of the
  // left button).
  const buttonBits = { 0: 1, 1: 4, 2: 2 };

  view.addEventListener("pointermove", (event) => {
    const [x, y] = driverPosition(event);
    if (lastQueued && lastQueued[0] === x && lastQueued[1] === y) return;
    lastQueued = [x, y];
    const last = queue[queue.length - 1];
    if (last && last[0] === 2) {
      last[1] = x;
      last[2] = y;
    } else {
      send([2, x, y]);
    }
  });
  // The buttons pressed on the view: only their releases reach the editor
  // (a click on the page's own buttons is none of its business), and while
  // one is held the pointer is followed outside the view too.
  let heldBits = 0;
  // A press soon after the last one, near it, with the same button, is the
  // second of a double click (pointer events carry no click count).
  let lastPress = { bit: 0, time: -1e9, x: 0, y: 0, count: 0 };
  function pressCount(bit, x, y) {
    const now = performance.now();
    const near = Math.abs(x - lastPress.x) <= 8 && Math.abs(y - lastPress.y) <= 4;
    const count = bit === lastPress.bit && now - lastPress.time <= 500 && near ? lastPress.count + 1 : 1;
    lastPress = { bit, time: now, x, y, count };
    return count;
  }
  view.addEventListener("pointerdown", (event) => {
    const bit = buttonBits[event.button];
    if (!bit) return;
    event.preventDefault();
    view.focus();
    if (view.setPointerCapture) {
      try { view.setPointerCapture(event.pointerId); } catch (error) { /* a pointer already gone */ }
    }
    startAudio();
    heldBits |= bit;
    const [x, y] = driverPosition(event);
    lastQueued = [x, y];
    send([3, bit, pressCount(bit, x, y), x, y]);
  });
  window.addEventListener("pointerup", (event) => {
    const bit = buttonBits[event.button];
    if (!bit || !(heldBits & bit)) return;
    heldBits &= ~bit;
    const [x, y] = driverPosition(event);
    lastQueued = [x, y];
    send([3, bit, 0, x, y]);
  });
  view.addEventListener("contextmenu", (event) => event.preventDefault());
  // The wheel in steps: a notch of lines, or 100 pixels of a smooth wheel
  // or a touchpad.
  let wheelPixels = 0;
  view.addEventListener("wheel", (event) => {
    event.preventDefault();
    let steps = 0;
    if (event.deltaMode === 0) {
      wheelPixels += event.deltaY;
      steps = Math.trunc(wheelPixels / 100);
      wheelPixels -= steps * 100;
    } else {
      steps = Math.sign(event.deltaY);
    }
    if (steps !== 0) send([4, steps]);
  }, { passive: false });
  view.addEventListener("pointerenter", () => { viewState.inside = true; drawView(); });
  view.addEventListener("pointerleave", () => { viewState.inside = false; drawView(); });

  // ---- the keyboard -----------------------------------------------------------
  const namedKeys = {
    Escape: [0, 27], Enter: [0, 13], Tab: [0, 9], Backspace: [0, 8],
    F1: [1, 59], F2: [1, 60], F3: [1, 61], F4: [1, 62], F5: [1, 63],
    F6: [1, 64], F7: [1, 65], F8: [1, 66], F10: [1, 68],
    Home: [1, 71], End: [1, 79], PageUp: [1, 73], PageDown: [1, 81], Delete: [1, 83],
  };

  // A key of the page as [extended, code], or null.
  function pcKey(event) {
    const ctrl = event.ctrlKey || event.metaKey, shift = event.shiftKey;
    switch (event.key) {
      case "ArrowLeft": return [1, ctrl ? 115 : shift ? 200 : 75];
      case "ArrowRight": return [1, ctrl ? 116 : shift ? 201 : 77];
      case "ArrowUp": return [1, ctrl ? 141 : 72];
      case "ArrowDown": return [1, ctrl ? 145 : 80];
      case "PageUp": return [1, ctrl ? 132 : 73];
      case "PageDown": return [1, ctrl ? 118 : 81];
      default: break;
    }
    // Ctrl with a letter types the letter's control code (Ctrl+C is 3).
    if (ctrl && !event.altKey && /^[a-zA-Z]$/.test(event.key)) return [0, event.key.toLowerCase().charCodeAt(0) - 96];
    if (namedKeys[event.key]) return namedKeys[event.key];
    if (event.key.length === 1 && !ctrl && !event.altKey) {
      const code = event.key.charCodeAt(0);
      if (code >= 32 && code < 127) return [0, code];
    }
    return null;
  }

  // The keys of the view: F9 the priority bands, F11 and Alt+Enter
  // fullscreen, F12 the 4:3 aspect.
  function viewKey(event) {
    if (event.key === "F11" || (event.key === "Enter" && event.altKey)) toggleFullscreen();
    else if (event.key === "F12") toggleAspect();
    else if (event.key === "F9") toggleBands();
    else return false;
    return true;
  }

  window.addEventListener("keydown", (event) => {
    if (event.target instanceof HTMLInputElement) return;
    if (viewKey(event)) {
      event.preventDefault();
      return;
    }
    const key = pcKey(event);
    if (!key) return;
    startAudio();
    if (key[0] === 0 && key[1] === 22) {
      // Ctrl+V: the page's paste event brings the desktop's clipboard text
      // first; without one the key goes on after a moment.
      ++pastePending;
      let done = false;
      const go = () => {
        if (done) return;
        done = true;
        --pastePending;
        window.removeEventListener("paste", onPaste, true);
        send([1, 0, 22]);
      };
      const onPaste = (e) => {
        const text = e.clipboardData && e.clipboardData.getData("text/plain");
        if (text) clipboardText = text;
        e.preventDefault();
        go();
      };
      window.addEventListener("paste", onPaste, true);
      setTimeout(go, 100);
      return;
    }
    event.preventDefault();
    send([1, key[0], key[1]]);
  });

  // ---- view options --------------------------------------------------------------
  function pressed(id, on) { document.getElementById(id).setAttribute("aria-pressed", on ? "true" : "false"); }
  function toggleAspect() { viewState.aspect = !viewState.aspect; pressed("view-aspect", viewState.aspect); drawView(); }
  function toggleBands() { viewState.bands = !viewState.bands; pressed("view-bands", viewState.bands); drawView(); }
  function toggleFullscreen() {
    if (document.fullscreenElement) document.exitFullscreen();
    else if (view.requestFullscreen) view.requestFullscreen().catch(() => {});
  }
  document.addEventListener("fullscreenchange", drawView);
  window.addEventListener("resize", drawView);
  pressed("view-aspect", false);
  pressed("view-bands", false);

  // Page buttons never keep the keyboard from the editor.
  function button(id, action) {
    document.getElementById(id).addEventListener("click", async () => {
      view.focus();
      try { await action(); } catch (error) { say(String(error && error.message || error)); }
      view.focus();
    });
  }
  button("view-aspect", toggleAspect);
  button("view-bands", toggleBands);
  button("view-full", toggleFullscreen);

  // ---- the speaker ---------------------------------------------------------------
  let audio = null;
  function startAudio() {
    if (!audio && window.AudioContext) audio = new AudioContext();
    if (audio && audio.state === "suspended") audio.resume().catch(() => {});
  }
  function tone(frequency, milliseconds) {
    if (!audio) return;
    const oscillator = audio.createOscillator(), gain = audio.createGain();
    oscillator.type = "square";
    oscillator.frequency.value = frequency;
    gain.gain.value = 0.08;
    oscillator.connect(gain).connect(audio.destination);
    oscillator.start();
    oscillator.stop(audio.currentTime + milliseconds / 1000);
  }

  // ---- the clipboard ---------------------------------------------------------------
  let clipboardText = "";
  function setClipboard(text) {
    clipboardText = text;
    if (navigator.clipboard && navigator.clipboard.writeText) navigator.clipboard.writeText(text).catch(() => {});
  }

  // ---- files ---------------------------------------------------------------------
  function say(text) { statusLine.textContent = text; }

  // A path of the page's file system, absolute, without "." or ".." parts.
  function cleanPath(path) {
    const parts = [];
    for (const part of String(path).split("/")) {
      if (part === "" || part === ".") continue;
      if (part === "..") parts.pop();
      else parts.push(part);
    }
    return parts.length ? "/" + parts.join("/") : "";
  }

  // The parts of a name given by the user's files, kept to plain names.
  function safeParts(relative) {
    return String(relative).split(/[\\/]/).filter((p) => p !== "" && p !== "." && p !== ".." && !p.includes("\0"));
  }

  // What the editor's files looked like when last seen: path -> stamp.
  let known = new Map();
  const folderHandles = new Map();  // folder path in the file system -> writable directory handle

  function walk(dir, visit) {
    let names = [];
    try { names = FS.readdir(dir); } catch (error) { return; }
    for (const name of names) {
      if (name === "." || name === "..") continue;
      const path = dir === "/" ? "/" + name : dir + "/" + name;
      let stat;
      try { stat = FS.stat(path); } catch (error) { continue; }
      if (FS.isDir(stat.mode)) walk(path, visit);
      else if (FS.isFile(stat.mode)) visit(path, stat);
    }
  }

  function stampOf(stat) { return stat.mtime.getTime() + ":" + stat.size; }

  function snapshot(root) {
    const seen = new Map();
    walk(root, (path, stat) => seen.set(path, { stamp: stampOf(stat), time: stat.mtime.getTime() }));
    return seen;
  }

  function rememberFiles() {
    known = snapshot(workDir);
  }

  // Files are written as they are imported; afterwards they count as seen.
  // While an import writes its files (each read from the browser in its
  // own time) they are not the editor's changes: nothing is handed back
  // until the import has ended and its files count as seen.
  let importing = 0;

  async function importEntries(entries, handle, folderName) {
    importing++;
    try {
      return await importEntriesNow(entries, handle, folderName);
    } finally {
      importing--;
    }
  }

  async function importEntriesNow(entries, handle, folderName) {
    let total = 0;
    for (const entry of entries) total += entry.file.size;
    if (total > importLimit) {
      say(`Not opened: ${total} bytes in all, more than the page holds (512 MiB).`);
      return [];
    }
    const written = [];
    for (const { parts, file } of entries) {
      if (parts.length === 0) continue;
      const path = workDir + "/" + parts.join("/");
      const bytes = new Uint8Array(await file.arrayBuffer());
      FS.mkdirTree(path.slice(0, path.lastIndexOf("/")) || "/");
      FS.writeFile(path, bytes);
      written.push(path);
    }
    if (folderName) {
      const folderPath = workDir + "/" + folderName;
      if (handle) folderHandles.set(folderPath, handle);
      else folderHandles.delete(folderPath);
    }
    rememberFiles();
    const where = dosPath(workDir);
    if (folderName) {
      say(`Opened the folder ${folderName} (${written.length} files) in ${where}: type ${folderName} in the ` +
          `Load or Save dialog.` + (handle ? " Saves are written into the folder itself." : " Saves come back as downloads."));
    } else if (written.length) {
      say(`Opened ${written.map((p) => p.slice(p.lastIndexOf("/") + 1)).join(", ")} in ${where}: ` +
          `File, Load Picture and Special, Load Background list them.`);
    }
    return written;
  }

  function dosPath(path) { return "C:" + path.replace(/\//g, "\\").toUpperCase(); }

  function startImport(promise) {
    tandrel.lastImport = promise.catch((error) => { say(`Not opened: ${error && error.message || error}`); return []; });
    return tandrel.lastImport;
  }

  document.getElementById("open-files").addEventListener("change", (event) => {
    const files = Array.from(event.target.files);
    event.target.value = "";
    startImport(importEntries(files.map((file) => ({ parts: safeParts(file.name).slice(-1), file }))));
    view.focus();
  });

  document.getElementById("open-folder").addEventListener("change", (event) => {
    const files = Array.from(event.target.files);
    event.target.value = "";
    const entries = files.map((file) => ({ parts: safeParts(file.webkitRelativePath || file.name), file }));
    const folder = entries.length && entries[0].parts.length > 1 ? entries[0].parts[0] : null;
    startImport(importEntries(entries, null, folder));
    view.focus();
  });

  async function readHandleFolder(handle, parts, entries) {
    for await (const [name, child] of handle.entries()) {
      const childParts = parts.concat(safeParts(name));
      if (child.kind === "directory") await readHandleFolder(child, childParts, entries);
      else entries.push({ parts: childParts, file: await child.getFile() });
    }
  }

  async function importHandle(handle) {
    const folder = safeParts(handle.name)[0] || "FOLDER";
    const entries = [];
    await readHandleFolder(handle, [folder], entries);
    return importEntries(entries, handle, folder);
  }

  if (window.showDirectoryPicker) {
    const chooser = document.getElementById("choose-folder");
    chooser.hidden = false;
    button("choose-folder", async () => {
      let handle;
      try {
        handle = await window.showDirectoryPicker({ mode: "readwrite" });
      } catch (error) {
        return;  // the user cancelled
      }
      await startImport(importHandle(handle));
    });
  }

  // Drag and drop: files, and folders (written back where the browser lets
  // the page write to a dropped folder).
  const stage = document.getElementById("stage");
  stage.addEventListener("dragover", (event) => { event.preventDefault(); stage.classList.add("dropping"); });
  stage.addEventListener("dragleave", () => stage.classList.remove("dropping"));
  stage.addEventListener("drop", (event) => {
    event.preventDefault();
    stage.classList.remove("dropping");
    const items = Array.from(event.dataTransfer.items || []).filter((item) => item.kind === "file");
    const handles = items.map((item) => (item.getAsFileSystemHandle ? item.getAsFileSystemHandle() : null));
    const webkitEntries = items.map((item) => (item.webkitGetAsEntry ? item.webkitGetAsEntry() : null));
    const files = Array.from(event.dataTransfer.files || []);
    startImport((async () => {
      const written = [];
      for (let i = 0; i < items.length; ++i) {
        const handle = handles[i] && await handles[i];
        if (handle && handle.kind === "directory") {
          written.push(...await importHandle(handle));
        } else if (webkitEntries[i] && webkitEntries[i].isDirectory) {
          const entries = [];
          await readEntryFolder(webkitEntries[i], safeParts(webkitEntries[i].name), entries);
          written.push(...await importEntries(entries, null, safeParts(webkitEntries[i].name)[0]));
        } else if (files[i]) {
          written.push(...await importEntries([{ parts: safeParts(files[i].name).slice(-1), file: files[i] }]));
        }
      }
      return written;
    })());
    view.focus();
  });

  async function readEntryFolder(entry, parts, entries) {
    const reader = entry.createReader();
    for (;;) {
      const batch = await new Promise((resolve, reject) => reader.readEntries(resolve, reject));
      if (!batch.length) break;
      for (const child of batch) {
        const childParts = parts.concat(safeParts(child.name));
        if (child.isDirectory) await readEntryFolder(child, childParts, entries);
        else entries.push({ parts: childParts, file: await new Promise((resolve, reject) => child.file(resolve, reject)) });
      }
    }
  }

  // ---- handing saved files back ------------------------------------------------------
  // Saves write through the editor's own safe paths into the page's file
  // system; while the editor waits the files that changed are handed back,
  // oldest first (a game's volume before its directory), each written
  // whole: into the folder it came from when the page may write there
  // (the browser puts a written file in place only when it is closed), or
  // else offered as a download.
  function download(name, blob) {
    const link = document.createElement("a");
    link.href = URL.createObjectURL(blob);
    link.download = name;
    document.body.appendChild(link);
    link.click();
    link.remove();
    setTimeout(() => URL.revokeObjectURL(link.href), 60000);
  }

  function folderOf(path) {
    let best = null;
    for (const folder of folderHandles.keys())
      if (path.startsWith(folder + "/") && (!best || folder.length > best.length)) best = folder;
    return best;
  }

  async function writeIntoFolder(handle, parts, bytes) {
    if (handle.queryPermission && (await handle.queryPermission({ mode: "readwrite" })) !== "granted") {
      if (!handle.requestPermission || (await handle.requestPermission({ mode: "readwrite" })) !== "granted")
        throw new Error("no permission to write to the folder");
    }
    let dir = handle;
    for (const part of parts.slice(0, -1)) dir = await dir.getDirectoryHandle(part, { create: true });
    const file = await dir.getFileHandle(parts[parts.length - 1], { create: true });
    const writable = await file.createWritable();
    try {
      await writable.write(bytes);
      await writable.close();
    } catch (error) {
      if (writable.abort) await writable.abort().catch(() => {});
      throw error;
    }
  }

  async function giveBack() {
    if (importing) return;
    const now = snapshot(workDir);
    const changed = [];
    for (const [path, info] of now) {
      const name = path.slice(path.lastIndexOf("/") + 1);
      if (name.startsWith(".")) continue;  // a save's temporary file
      const before = known.get(path);
      if (!before || before.stamp !== info.stamp) changed.push({ path, name, time: info.time });
    }
    known = now;
    if (!changed.length) return;
    changed.sort((a, b) => a.time - b.time || (/DIR$/i.test(a.name) ? 1 : 0) - (/DIR$/i.test(b.name) ? 1 : 0));
    const told = [];
    for (const { path, name } of changed) {
      const bytes = FS.readFile(path);
      const folder = folderOf(path);
      let how = "download";
      if (folder) {
        try {
          await writeIntoFolder(folderHandles.get(folder), safeParts(path.slice(folder.length)), bytes);
          how = "folder";
        } catch (error) {
          say(`Cannot write ${name} into the folder (${error.message}): it comes as a download.`);
        }
      }
      if (how === "download") download(name, new Blob([bytes], { type: "application/octet-stream" }));
      tandrel.givenBack.push({ path, how });
      told.push(name + (how === "folder" ? " (written to the folder)" : " (downloaded)"));
    }
    say("Saved " + told.join(", ") + ".");
  }

  // The recovery copies: written to IndexedDB when they change.
  let stateSeen = "";
  let syncing = null;
  async function keepState() {
    const stamps = [];
    walk(stateDir, (path, stat) => stamps.push(path + "=" + stampOf(stat)));
    const now = stamps.sort().join("\n");
    if (now === stateSeen || syncing) return;
    stateSeen = now;
    syncing = new Promise((resolve) => FS.syncfs(false, () => resolve()));
    await syncing;
    syncing = null;
  }

  // ---- the tracer: a module of its own in a worker, started the first time an
  // image is traced and kept for the next. The editor waits for its answer in
  // short turns (and reads the keyboard between them); a trace stopped ends
  // the worker, and the next trace starts another.
  let tracer = null;
  let trace = null;  // the trace asked for: { share, answer, wake }
  function traceAnswered(answer) {
    if (!trace || trace.answer) return;
    trace.answer = answer;
    if (trace.wake) trace.wake();
  }
  function endTracer() {
    if (tracer) tracer.terminate();
    tracer = null;
  }
  const tracing = {
    traceStart(visual, priority, budget, effort, inserted, topLayer) {
      trace = { share: 0, answer: null, wake: null };
      try {
        if (!tracer) {
          tracer = new Worker("tandrel-trace.js");
          tracer.onmessage = (event) => {
            const message = event.data;
            if ("progress" in message) {
              if (trace) trace.share = message.progress;
              return;
            }
            if (message.ended) endTracer();
            traceAnswered(message);
          };
          tracer.onerror = (event) => {
            event.preventDefault();
            endTracer();
            traceAnswered({ reason: "the tracer could not be loaded" });
          };
        }
        const moved = priority ? [visual.buffer, priority.buffer] : [visual.buffer];
        tracer.postMessage({ visual, priority, budget, effort, inserted, topLayer }, moved);
        return 1;
      } catch (error) {
        endTracer();
        return 0;
      }
    },
    async traceWait(ms) {
      if (!trace.answer) {
        await new Promise((resolve) => {
          const timer = setTimeout(resolve, ms);
          trace.wake = () => { clearTimeout(timer); resolve(); };
        });
        trace.wake = null;
      }
      return trace.answer ? -1 : trace.share;
    },
    traceStop() {
      endTracer();
      trace = null;
    },
    traceAnswer() { return trace.answer; },
  };

  // ---- the back end's side ---------------------------------------------------------
  let unsavedWork = false;
  // The editor's clock: the page's, moved on by tandrel.passTime (a script
  // letting time pass without waiting for it).
  let clockAhead = 0;
  const page = {
    now() { return performance.now() + clockAhead; },
    peekEvent() { return queue.length ? queue[0][0] : 0; },
    takeEvent() { return queue.length ? queue.shift() : null; },

    async wait(ms, unsaved) {
      unsavedWork = !!unsaved;
      if (ms > 0) {
        try {
          await giveBack();
          await keepState();
        } catch (error) {
          say(`Saving back failed: ${error && error.message || error}`);
        }
      }
      if (queue.length) return;
      await new Promise((resolve) => {
        let timer = null;
        wakeEditor = () => { clearTimeout(timer); resolve(); };
        timer = setTimeout(resolve, ms);
        // A turn the editor gives the page while it works is no wait for input.
        editorWaiting = ms > 0;
        settleIdle();
      });
      editorWaiting = false;
      wakeEditor = null;
    },

    present(rgba, width, height, pointerShown, mouseX, mouseY, cursorShown, cursorRow, cursorColumn, guideRows) {
      if (screenCanvas.width !== width || screenCanvas.height !== height) {
        screenCanvas.width = width;
        screenCanvas.height = height;
      }
      screenContext.putImageData(new ImageData(new Uint8ClampedArray(rgba.buffer), width, height), 0, 0);
      frame = { width, height, pointerShown, mouseX, mouseY, cursorShown, cursorRow, cursorColumn, guideRows };
      drawView();
      if (!tandrel.firstFrameAt) {
        tandrel.firstFrameAt = performance.now();
        say("Ready. Open files or a game folder with the buttons above, or drop them here.");
        resolveReady();
      }
    },

    setTitle(title) { document.title = title; },
    tone,
    setClipboard,
    clipboard() { return clipboardText; },

    ...tracing,

    ended(status) {
      document.getElementById("ended").hidden = false;
      frame = null;
      drawView();
      Promise.resolve(giveBack()).then(keepState).catch(() => {}).then(() => resolveEnded(status));
    },
  };

  // ---- the page's interface (for people scripting it, and the tests) -------------
  let resolveReady, resolveEnded;
  const tandrel = {
    ready: new Promise((resolve) => { resolveReady = resolve; }),
    ended: new Promise((resolve) => { resolveEnded = resolve; }),
    firstFrameAt: 0,
    lastImport: Promise.resolve([]),
    givenBack: [],
    // Resolved when the editor waits for input with every event sent so far
    // handled and its screen drawn.
    whenIdle() {
      return new Promise((resolve) => {
        idleWaiters.push(resolve);
        settleIdle();
      });
    },
    // The screen exactly as the back end presented it: 320x200 or 640x400,
    // without the pointer or the text cursor.
    screen() {
      const { width, height } = screenCanvas;
      return { width, height, rgba: Array.from(screenContext.getImageData(0, 0, width, height).data) };
    },
    workDir,
    // Moves the editor's clock on by `ms` at once (what the editor shows
    // for a while, as a save's note, goes at its next turn).
    passTime(ms) {
      clockAhead += Math.max(0, Number(ms) || 0);
      if (wakeEditor) wakeEditor();
    },
  };
  window.tandrel = tandrel;

  // ---- PNGs from the canvas ---------------------------------------------------------
  function canvasDownload(canvas, name) {
    return new Promise((resolve) => canvas.toBlob((blob) => { if (blob) download(name, blob); resolve(); }, "image/png"));
  }
  button("screenshot", () => canvasDownload(screenCanvas, "tandrel-screen.png"));
  button("picture-png", () => {
    const pointer = Module._tandrel_picture_rgba(0);
    if (!pointer) {
      say("The picture holds an unknown action: no PNG.");
      return;
    }
    const picture = document.createElement("canvas");
    picture.width = 320;
    picture.height = 168;
    const data = new Uint8ClampedArray(Module.HEAPU8.slice(pointer, pointer + 320 * 168 * 4).buffer);
    picture.getContext("2d").putImageData(new ImageData(data, 320, 168), 0, 0);
    return canvasDownload(picture, pictureName() + ".png");
  });
  // The picture being edited drawing itself, as Special > Export Animation
  // writes it, downloaded as PICTURE.n.gif.
  button("export-animation", () => {
    const sizeAt = Module._malloc(4);
    try {
      const pointer = Module._tandrel_picture_gif(sizeAt);
      const size = new DataView(Module.HEAPU8.buffer).getUint32(sizeAt, true);
      if (!pointer) {
        say("The picture holds an unknown action: no animation.");
        return;
      }
      const name = pictureName() + ".gif";
      download(name, new Blob([Module.HEAPU8.slice(pointer, pointer + size)], { type: "image/gif" }));
      say(`Exported ${name} (${size} bytes).`);
    } finally {
      Module._free(sizeAt);
    }
  });
  // The name of the picture being edited, from the page's title
  // ("PICTURE.3"), or "picture".
  function pictureName() {
    const title = document.title.replace(/^Tandrel — /, "").replace(/ \*$/, "").replace(/ —.*$/, "");
    return /^PICTURE\.\d+$/i.test(title) ? title : "picture";
  }

  window.addEventListener("beforeunload", (event) => {
    if (!unsavedWork) return;
    // The recovery copy keeps the work too; the browser asks first.
    event.preventDefault();
    event.returnValue = "";
  });

  // ---- the module ---------------------------------------------------------------------
  window.Module = {
    tandrelPage: page,
    // How a tracing image is placed and reduced: ?stretch, ?dither.
    arguments: ["stretch", "dither"].filter((option) => params.has(option)).map((option) => "--" + option),
    preRun: [() => {
      FS.mkdirTree(workDir);
      FS.chdir(workDir);
      ENV.XDG_STATE_HOME = stateDir;
      FS.mkdir(stateDir);
      FS.mount(FS.filesystems.IDBFS, {}, stateDir);
      addRunDependency("state");
      FS.syncfs(true, () => {
        walk(stateDir, () => {});
        removeRunDependency("state");
      });
    }],
    print: (text) => console.log(text),
    printErr: (text) => console.warn(text),
    onAbort: (what) => say(`The editor stopped: ${what}`),
  };
  window.addEventListener("load", () => view.focus());
})();
