// Driving the page as a user does, and reading its screen: the page
// contract's `window.tandrel` and its view `#view`.

export class Failure extends Error {}
const fail = (message) => { throw new Failure(message); };

// Bounded waits, so that a page that never answers fails with a message.
export async function within(ms, what, promise) {
    let timer;
    const timeout = new Promise((_, reject) => (timer = setTimeout(() => reject(new Failure(`${what}: no answer within ${ms / 1000} s`)), ms)));
    try {
        return await Promise.race([promise, timeout]);
    } finally {
        clearTimeout(timer);
    }
}

export const idle = (page, what) => within(20000, `${what}: tandrel.whenIdle()`, page.evaluate(() => window.tandrel.whenIdle()));

export async function pageScreen(page) {
    const s = await page.evaluate(() => {
        const screen = window.tandrel.screen();
        const bytes = screen.rgba instanceof Uint8Array || screen.rgba instanceof Uint8ClampedArray ? screen.rgba : Uint8Array.from(screen.rgba);
        let text = "";
        for (let i = 0; i < bytes.length; i += 0x8000) text += String.fromCharCode.apply(null, bytes.subarray(i, i + 0x8000));
        return { width: screen.width, height: screen.height, data: btoa(text) };
    });
    return { width: s.width, height: s.height, rgba: new Uint8Array(Buffer.from(s.data, "base64")) };
}

// The script's key names as the browser's.
const browserKeys = {
    Esc: "Escape", Enter: "Enter", Tab: "Tab", Backspace: "Backspace", Space: " ", Home: "Home", End: "End",
    PgUp: "PageUp", PgDn: "PageDown", Up: "ArrowUp", Down: "ArrowDown", Left: "ArrowLeft", Right: "ArrowRight",
    Del: "Delete", "Shift+Left": "Shift+ArrowLeft", "Shift+Right": "Shift+ArrowRight",
    "Ctrl+Left": "Control+ArrowLeft", "Ctrl+Right": "Control+ArrowRight", "Ctrl+Up": "Control+ArrowUp",
    "Ctrl+Down": "Control+ArrowDown", "Ctrl+C": "Control+c", "Ctrl+V": "Control+v", "Ctrl+X": "Control+x",
    "Ctrl+PgUp": "Control+PageUp", "Ctrl+PgDn": "Control+PageDown",
};

export async function pressKey(page, name) {
    if (name.length === 1) return page.keyboard.type(name);
    if (/^F([1-9]|10)$/.test(name)) return page.keyboard.press(name);
    if (!browserKeys[name]) fail(`no browser key for the step's key ${name}`);
    return page.keyboard.press(browserKeys[name]);
}

export async function pressCode(page, code) {
    if (code >= 1 && code <= 26) return page.keyboard.press(`Control+${String.fromCharCode(96 + code)}`);
    if (code >= 32 && code <= 126) return page.keyboard.type(String.fromCharCode(code));
    fail(`no browser key gives code ${code}`);
}

// Screen pixel (x, y) in the page: the middle of its square in the view.
export async function viewPoint(page, x, y) {
    const r = await page.locator("#view").evaluate((view) => {
        const b = view.getBoundingClientRect();
        return { left: b.left, top: b.top, width: b.width, height: b.height };
    });
    return [r.left + (Number(x) + 0.5) * r.width / 320, r.top + (Number(y) + 0.5) * r.height / 200];
}

// Sends one step that needs no screenshot between its events (a click is
// a move, a press and a release).
export async function sendStep(page, step) {
    const [verb, ...args] = step.replace(/#.*/, "").trim().split(/\s+/);
    switch (verb) {
        case "click":
            await page.mouse.move(...(await viewPoint(page, args[0], args[1])));
            await page.mouse.down({ button: args[2] ?? "left" });
            await page.mouse.up({ button: args[2] ?? "left" });
            break;
        case "move": await page.mouse.move(...(await viewPoint(page, args[0], args[1]))); break;
        case "press": await page.mouse.down({ button: args[0] ?? "left" }); break;
        case "release": await page.mouse.up(); break;
        case "key": case "quit": await pressKey(page, args[0]); break;
        case "code": await pressCode(page, Number(args[0])); break;
        case "type": await page.keyboard.type(step.replace(/^\s*type\s/, "")); break;
        case undefined: case "": break;
        default: fail(`a step the page cannot be sent: ${step}`);
    }
}
