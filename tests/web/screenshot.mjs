// The README's picture of the web page: the site served, the scene of
// docs/editor-screenshot.play drawn in it through page events, and the page
// as Chromium shows it written to a PNG.
//
//   node tests/web/screenshot.mjs SITE_DIR [OUT]     (OUT: docs/web.png)
import fs from "node:fs";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { launchChromium } from "./chromium.mjs";
import { serve } from "./serve.mjs";
import { Failure, within, idle, sendStep, viewPoint } from "./page_events.mjs";

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), "../..");
const [site, out = path.join(root, "docs/web.png")] = process.argv.slice(2);
if (!site) {
    console.error("usage: node tests/web/screenshot.mjs SITE_DIR [OUT]");
    process.exit(2);
}
const scene = fs.readFileSync(path.join(root, "docs/editor-screenshot.play"), "utf8").split("\n")
    .filter((line) => line.trim() && !line.trim().startsWith("#"));

const server = await serve(path.resolve(site));
const browser = await launchChromium();
try {
    const context = await browser.newContext({ viewport: { width: 1024, height: 720 } });
    const page = await context.newPage();
    await page.goto(`${server.url}/index.html`);
    await within(30000, "tandrel.ready", page.evaluate(() => window.tandrel.ready));
    for (const step of scene) {
        await sendStep(page, step);
        await idle(page, step);
    }
    // The pointer rests on the picture, away from the scene's middle.
    await page.mouse.move(...(await viewPoint(page, 290, 150)));
    await idle(page, "the last move");
    await page.screenshot({ path: out });
    console.log(`wrote ${path.relative(process.cwd(), out)}`);
} catch (e) {
    console.log(e instanceof Failure ? `FAIL: ${e.message}` : `FAIL: ${e.stack ?? e}`);
    process.exitCode = 1;
} finally {
    await browser.close();
    await server.stop();
}
