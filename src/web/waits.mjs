// The page's waiting paths, read off the built program itself.
//
// Asyncify must instrument every function that can be on the stack when a
// wait suspends the program, and only those need it. This script finds
// them in the linked tandrel.wasm: the functions that call a waiting import
// (an EM_ASYNC_JS function, or one of Emscripten's own that wait, such as
// fd_sync on the browser's storage), and, until nothing more is found, every
// function that calls one of those directly, or indirectly through a call
// whose signature a waiting function in the table has (the program cannot
// call a function of another signature through it). The names come from
// the symbol map that the link writes (tandrel.js.symbols, which the build
// keeps beside the site).
//
//   node waits.mjs check SITE SYMBOLS LIST   fails, naming them, when a
//                                            function on a waiting path is
//                                            not instrumented
//   node waits.mjs write SITE SYMBOLS LIST   writes the waiting paths'
//                                            functions as the list of
//                                            functions to instrument (LIST,
//                                            a JSON array of name patterns)
//
// The check runs after every link of the page (src/web/web.cmake), so a
// waiting path that the list misses fails the build, never the page; it
// leaves the list that the program calls for beside the symbol map
// (asyncify_only.json), to be copied over the old one.
import fs from "node:fs";
import path from "node:path";

// Emscripten's own imports that may wait (its default ASYNCIFY_IMPORTS).
const emscriptenWaits = new Set([
    "emscripten_sleep", "emscripten_wget", "emscripten_wget_data", "emscripten_idb_load",
    "emscripten_idb_store", "emscripten_idb_delete", "emscripten_idb_exists", "emscripten_idb_load_blob",
    "emscripten_idb_store_blob", "SDL_Delay", "emscripten_scan_registers", "emscripten_lazy_load_code",
    "emscripten_fiber_swap", "fd_sync", "__wasi_fd_sync", "_emval_await", "_dlopen_js",
]);

// ---- reading the module ----------------------------------------------------------------

class Reader {
    constructor(bytes, at = 0, end = bytes.length) {
        this.b = bytes;
        this.at = at;
        this.end = end;
    }
    byte() { return this.b[this.at++]; }
    u32() {
        let result = 0, shift = 0, x;
        do {
            x = this.b[this.at++];
            result += (x & 0x7f) * 2 ** shift;
            shift += 7;
        } while (x & 0x80);
        return result;
    }
    skipLeb() { while (this.b[this.at++] & 0x80); }
    name() {
        const n = this.u32();
        const s = Buffer.from(this.b.subarray(this.at, this.at + n)).toString("utf8");
        this.at += n;
        return s;
    }
}

// The instructions of a body: each call's callee, each indirect call's
// type, each global read. Everything else is stepped over.
function scanBody(r, out) {
    while (r.at < r.end) {
        const op = r.byte();
        if (op === 0x10) out.calls.push(r.u32());
        else if (op === 0x11) {
            out.indirect.push(r.u32());
            r.u32();
        } else if (op === 0x23) out.globals.push(r.u32());
        else if (op >= 0x20 && op <= 0x26) r.u32();                     // locals, globals, tables
        else if (op === 0x02 || op === 0x03 || op === 0x04 || op === 0x06) {  // block types
            const t = r.b[r.at];
            if (t === 0x40 || (t >= 0x6f && t <= 0x7f)) r.at++;
            else r.skipLeb();
        } else if (op === 0x0c || op === 0x0d || op === 0x07 || op === 0x08 || op === 0x09 || op === 0x18) r.u32();
        else if (op === 0x0e) {
            const n = r.u32();
            for (let i = 0; i <= n; ++i) r.u32();
        } else if (op === 0x1c) {
            const n = r.u32();
            r.at += n;
        } else if (op >= 0x28 && op <= 0x3e) {
            r.u32();
            r.u32();
        } else if (op === 0x3f || op === 0x40) r.at++;
        else if (op === 0x41 || op === 0x42) r.skipLeb();
        else if (op === 0x43) r.at += 4;
        else if (op === 0x44) r.at += 8;
        else if (op === 0xd0) r.at++;
        else if (op === 0xd2) r.u32();
        else if (op === 0xfc) {
            const sub = r.u32();
            if (sub === 8) (r.u32(), r.at++);
            else if (sub === 9 || sub === 13 || sub === 15 || sub === 16 || sub === 17) r.u32();
            else if (sub === 10) r.at += 2;
            else if (sub === 11) r.at++;
            else if (sub === 12 || sub === 14) (r.u32(), r.u32());
        } else if (op === 0xfd || op === 0xfe) throw new Error(`instruction prefix 0x${op.toString(16)} is not read here`);
    }
}

function readModule(bytes) {
    const types = [], functionTypes = [], imports = [], table = [], bodies = [];
    const exports = new Map();
    const r = new Reader(bytes, 8);
    while (r.at < bytes.length) {
        const id = r.byte(), size = r.u32(), end = r.at + size;
        if (id === 1) {
            for (let n = r.u32(); n > 0; --n) {
                r.byte();
                const params = r.b.subarray(r.at + 1, r.at + 1 + r.b[r.at]);
                r.at += 1 + params.length;
                const results = r.b.subarray(r.at + 1, r.at + 1 + r.b[r.at]);
                r.at += 1 + results.length;
                types.push(`${Array.from(params)}>${Array.from(results)}`);
            }
        } else if (id === 2) {
            for (let n = r.u32(); n > 0; --n) {
                const module = r.name(), field = r.name(), kind = r.byte();
                if (kind === 0) {
                    imports.push({ module, field });
                    functionTypes.push(r.u32());
                } else if (kind === 1) (r.byte(), r.byte() & 1 ? (r.u32(), r.u32()) : r.u32());
                else if (kind === 2) r.byte() & 1 ? (r.u32(), r.u32()) : r.u32();
                else if (kind === 3) r.at += 2;
            }
        } else if (id === 3) {
            for (let n = r.u32(); n > 0; --n) functionTypes.push(r.u32());
        } else if (id === 7) {
            for (let n = r.u32(); n > 0; --n) {
                const name = r.name(), kind = r.byte(), index = r.u32();
                if (kind === 0) exports.set(name, index);
            }
        } else if (id === 9) {
            for (let n = r.u32(); n > 0; --n) {
                const flags = r.u32();
                if (flags !== 0) throw new Error(`element segment of kind ${flags} is not read here`);
                const offset = new Reader(bytes, r.at, end);
                while (offset.byte() !== 0x0b);  // the offset expression
                r.at = offset.at;
                for (let k = r.u32(); k > 0; --k) table.push(r.u32());
            }
        } else if (id === 10) {
            for (let n = r.u32(); n > 0; --n) {
                const bodySize = r.u32(), bodyEnd = r.at + bodySize;
                const body = new Reader(bytes, r.at, bodyEnd);
                for (let locals = body.u32(); locals > 0; --locals) (body.u32(), body.byte());
                const out = { calls: [], indirect: [], globals: [] };
                scanBody(body, out);
                bodies.push(out);
                r.at = bodyEnd;
            }
        }
        r.at = end;
    }
    return { types, functionTypes, imports, table, bodies, exports };
}

// ---- the waiting paths -------------------------------------------------------------------

function readSymbols(file) {
    const names = new Map();
    for (const line of fs.readFileSync(file, "utf8").split("\n")) {
        const colon = line.indexOf(":");
        if (colon > 0) names.set(Number(line.slice(0, colon)), unescape(line.slice(colon + 1)));
    }
    return names;
}

// The name section's escapes (\28 for "(") back to the C++ names.
function unescape(name) {
    return name.replace(/\\([0-9a-f]{2})/g, (_, hex) => String.fromCharCode(parseInt(hex, 16)));
}

export function analyse(site, symbols) {
    const wasm = readModule(fs.readFileSync(path.join(site, "tandrel.wasm")));
    const names = readSymbols(symbols);
    const js = fs.readFileSync(path.join(site, "tandrel.js"), "utf8");
    const asyncJs = new Set(Array.from(js.matchAll(/function __asyncjs__(\w+)\(/g), (m) => m[1]));
    const importCount = wasm.imports.length;
    const signature = (f) => wasm.types[wasm.functionTypes[f]];

    const waiting = new Set();
    for (let f = 0; f < importCount; ++f) {
        const name = names.get(f) ?? "";
        if (asyncJs.has(name) || emscriptenWaits.has(name) || name.startsWith("invoke_")) waiting.add(f);
    }
    if (![...waiting].some((f) => asyncJs.has(names.get(f)))) throw new Error("no EM_ASYNC_JS import found");
    const inTable = new Set(wasm.table);
    const waitingSignatures = new Set();
    for (let grew = true; grew;) {
        grew = false;
        wasm.bodies.forEach((body, k) => {
            const f = importCount + k;
            if (waiting.has(f)) return;
            if (body.calls.some((g) => waiting.has(g)) ||
                body.indirect.some((t) => waitingSignatures.has(wasm.types[t]))) {
                waiting.add(f);
                if (inTable.has(f)) waitingSignatures.add(signature(f));
                grew = true;
            }
        });
    }

    // Asyncify's state: the global that asyncify_start_unwind sets. An
    // instrumented function reads it; no other function does.
    const startUnwind = [...names].find(([, name]) => name === "asyncify_start_unwind");
    if (!startUnwind) throw new Error("no asyncify_start_unwind: is the page built with Asyncify?");
    const stateReaders = new Set();
    const unwindGlobals = new Set(wasm.bodies[startUnwind[0] - importCount].globals);
    wasm.bodies.forEach((body, k) => {
        if (body.globals.some((g) => unwindGlobals.has(g))) stateReaders.add(importCount + k);
    });
    const defined = [...waiting].filter((f) => f >= importCount);
    const missing = defined.filter((f) => !stateReaders.has(f)).map((f) => names.get(f) ?? `function ${f}`);
    return {
        waiting: defined.map((f) => names.get(f) ?? `function ${f}`),
        missing,
        instrumented: stateReaders.size,
        functions: wasm.bodies.length,
    };
}

// A name as a pattern of Emscripten's Asyncify lists, which are joined with
// commas, in which "." stands for a space and whose parentheses must pair:
// the function's own parameters, and every comma or dot, become wildcards
// (a pattern that also matches an overload only instruments one function
// more).
export function pattern(name) {
    let end = name.length, tail = "";
    if (name.endsWith(" const")) (end -= 6, tail = " const");
    if (name[end - 1] === ")") {
        let depth = 0;
        for (let i = end - 1; i >= 0; --i) {
            if (name[i] === ")") ++depth;
            else if (name[i] === "(" && --depth === 0) {
                name = name.slice(0, i);
                tail = "(*)" + tail;
                break;
            }
        }
    }
    return (name.replace(/[,.] ?/g, "*") + tail).replace(/\*+/g, "*");
}

function main() {
    const [mode, site, symbols, list] = process.argv.slice(2);
    if (!["check", "write"].includes(mode) || !site || !symbols || !list) {
        console.error("usage: node waits.mjs check|write SITE SYMBOLS LIST");
        process.exit(2);
    }
    const result = analyse(site, symbols);
    // The waiting paths depend on the sources alone (Asyncify runs after
    // every other change of the code, and the list changes nothing before
    // it), so the list made from one link holds for the next.
    const patterns = [...new Set(result.waiting.map(pattern))].sort();
    const text = "[\n" + patterns.map((p) => "  " + JSON.stringify(p)).join(",\n") + "\n]\n";
    if (mode === "write") {
        fs.writeFileSync(list, text);
        console.log(`${patterns.length} patterns for ${result.waiting.length} functions on waiting paths in ${list}`);
        return;
    }
    const wanted = path.join(path.dirname(symbols), "asyncify_only.json");
    fs.writeFileSync(wanted, text);
    console.log(`waiting paths: ${result.waiting.length} functions; ${result.instrumented} of ` +
                `${result.functions} instrumented`);
    const listed = fs.existsSync(list) ? JSON.parse(fs.readFileSync(list, "utf8")) : [];
    const unneeded = listed.filter((p) => !patterns.includes(p));
    if (unneeded.length && !result.missing.length)
        console.log(`${unneeded.length} patterns of ${list} are no longer needed (they only make the page larger): ` +
                    `copy ${wanted} over it`);
    if (result.missing.length) {
        console.error(`These functions can be on the stack at a wait but are not instrumented:\n  ` +
                      result.missing.join("\n  ") +
                      `\nThe list for this program is ${wanted}: copy it over ${list} and build again.`);
        process.exit(1);
    }
}

if (process.argv[1] && path.resolve(process.argv[1]) === path.resolve(new URL(import.meta.url).pathname)) main();
