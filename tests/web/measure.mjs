// The web page's start time in headless Chromium: from the navigation's
// start to the first frame drawn (`tandrel.firstFrameAt`, which is
// performance.now() and so counts from the navigation's start), in fresh
// contexts (nothing cached), the median of several loads.
//
//   node tests/web/measure.mjs SITE_DIR [LOADS]
import path from "node:path";
import { launchChromium } from "./chromium.mjs";
import { serve } from "./serve.mjs";
import { within } from "./page_events.mjs";

const [site, loadsArg = "5"] = process.argv.slice(2);
if (!site) {
    console.error("usage: node tests/web/measure.mjs SITE_DIR [LOADS]");
    process.exit(2);
}
const loads = Math.max(1, Number(loadsArg) || 5);
const server = await serve(path.resolve(site));
const browser = await launchChromium();
const times = [];
try {
    for (let i = 0; i < loads; ++i) {
        const context = await browser.newContext();
        const page = await context.newPage();
        await page.goto(`${server.url}/index.html`);
        await within(30000, "tandrel.ready", page.evaluate(() => window.tandrel.ready));
        times.push(await page.evaluate(() => window.tandrel.firstFrameAt));
        await context.close();
    }
} finally {
    await browser.close();
    await server.stop();
}
const sorted = [...times].sort((a, b) => a - b);
const median = sorted.length % 2 ? sorted[(sorted.length - 1) / 2] : (sorted[sorted.length / 2 - 1] + sorted[sorted.length / 2]) / 2;
console.log(`start to first frame: ${median.toFixed(0)} ms, the median of ${loads} fresh loads ` +
            `(${times.map((t) => t.toFixed(0)).join(", ")} ms)`);
