// Debian's Chromium, headless, for the browser tests and the measurements.
// Where it cannot start the caller is told in one line and the process ends
// with 77 (skipped), except in CI when Chromium is installed: there a
// browser that does not start is a failure.
import fs from "node:fs";

export const chromiumPath = process.env.TANDREL_CHROMIUM ?? "/usr/bin/chromium";

export async function launchChromium() {
    let chromium;
    try {
        ({ chromium } = await import("playwright-core"));
    } catch (e) {
        return cannotStart(`playwright-core is not installed (${e.message.split("\n")[0]})`);
    }
    try {
        return await chromium.launch({
            executablePath: chromiumPath,
            args: ["--no-sandbox", "--disable-gpu", "--disable-quic", "--no-first-run", "--disable-background-networking",
                   "--disable-component-update", "--disable-sync"],
        });
    } catch (e) {
        return cannotStart(e.message.split("\n")[0]);
    }
}

function cannotStart(why) {
    if (process.env.CI && fs.existsSync(chromiumPath)) {
        console.log(`FAIL: Chromium (${chromiumPath}) does not start: ${why}`);
        process.exit(1);
    }
    console.log(`SKIP: headless Chromium (${chromiumPath}) cannot start here: ${why}`);
    process.exit(77);
}
