// Serves a folder on a free port of 127.0.0.1 with python's http.server,
// for the browser test, the screenshot and the measurements.
import net from "node:net";
import http from "node:http";
import { spawn } from "node:child_process";

const freePort = () => new Promise((resolve, reject) => {
    const server = net.createServer();
    server.once("error", reject);
    server.listen(0, "127.0.0.1", () => {
        const { port } = server.address();
        server.close(() => resolve(port));
    });
});

const answers = (url) => new Promise((resolve) => {
    const request = http.get(url, (response) => { response.resume(); resolve(true); });
    request.on("error", () => resolve(false));
    request.setTimeout(1000, () => { request.destroy(); resolve(false); });
});

// Returns {url, stop}.
export async function serve(folder) {
    for (let attempt = 0; attempt < 5; ++attempt) {
        const port = await freePort();
        const server = spawn("python3", ["-m", "http.server", "--bind", "127.0.0.1", String(port), "--directory", folder],
                             { stdio: "ignore" });
        let ended = false;
        server.on("exit", () => (ended = true));
        const url = `http://127.0.0.1:${port}`;
        for (let i = 0; i < 100 && !ended; ++i) {
            if (await answers(`${url}/`)) {
                const stop = () => new Promise((resolve) => {
                    if (ended) return resolve();
                    server.on("exit", resolve);
                    server.kill();
                });
                return { url, stop };
            }
            await new Promise((resolve) => setTimeout(resolve, 100));
        }
        if (!ended) server.kill();
    }
    throw new Error(`cannot serve ${folder} on 127.0.0.1`);
}
