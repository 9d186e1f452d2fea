// The page's weight: tandrel.wasm, as it lies in the site and as a static
// host sends it compressed (gzip -9), must stay within its limits. The sizes
// are printed on every run, so that a change's cost shows in the log.
import fs from "node:fs";
import path from "node:path";
import zlib from "node:zlib";

// Bytes (1 KB = 1,000 bytes). The README's performance table keeps the
// figures measured with scripts/web-measure.
// The goal is 450,000 and 170,000; these hold the size reached so far,
// so that no change makes the page heavier unseen.
export const limits = { wasm: 436_000, gzip: 189_500 };

// The sizes, and a message naming each limit passed (null when within them).
export function checkSize(site) {
    const file = path.join(site, "tandrel.wasm");
    if (!fs.existsSync(file)) return { report: "", failure: `no tandrel.wasm in ${site}` };
    const bytes = fs.readFileSync(file);
    const gzip = zlib.gzipSync(bytes, { level: 9 }).length;
    const report = `tandrel.wasm is ${bytes.length} bytes, ${gzip} gzipped ` +
                   `(limits ${limits.wasm} and ${limits.gzip})`;
    const passed = [];
    if (bytes.length > limits.wasm) passed.push(`${bytes.length} bytes, over the limit of ${limits.wasm}`);
    if (gzip > limits.gzip) passed.push(`${gzip} bytes gzipped, over the limit of ${limits.gzip}`);
    return { report, failure: passed.length ? `tandrel.wasm is too large: ${passed.join("; ")}` : null };
}
