// The page's weight: tandrel.wasm, which every visit loads, and
// tandrel-trace.wasm, the tracer's module, which the page loads the first
// time an image is traced, each as it lies in the site and as a static host
// sends it compressed (gzip -9), must stay within its limits. The sizes are
// printed on every run, so that a change's cost shows in the log.
import fs from "node:fs";
import path from "node:path";
import zlib from "node:zlib";

// Bytes (1 KB = 1,000 bytes). The README's performance table keeps the
// figures measured with scripts/web-measure. The page's limits are its
// goal; the tracer's hold the size reached, so that it grows only seen.
export const limits = {
    "tandrel.wasm": { bytes: 450_000, gzip: 170_000 },
    "tandrel-trace.wasm": { bytes: 95_000, gzip: 39_000 },
};

// The sizes, and a message naming each limit passed (null when within them).
export function checkSize(site) {
    const reports = [], failures = [];
    for (const [name, limit] of Object.entries(limits)) {
        const file = path.join(site, name);
        if (!fs.existsSync(file)) {
            failures.push(`no ${name} in ${site}`);
            continue;
        }
        const bytes = fs.readFileSync(file);
        const gzip = zlib.gzipSync(bytes, { level: 9 }).length;
        reports.push(`${name} is ${bytes.length} bytes, ${gzip} gzipped (limits ${limit.bytes} and ${limit.gzip})`);
        const passed = [];
        if (bytes.length > limit.bytes) passed.push(`${bytes.length} bytes, over the limit of ${limit.bytes}`);
        if (gzip > limit.gzip) passed.push(`${gzip} bytes gzipped, over the limit of ${limit.gzip}`);
        if (passed.length) failures.push(`${name} is too large: ${passed.join("; ")}`);
    }
    return { report: reports.join("; "), failure: failures.length ? failures.join("; ") : null };
}
