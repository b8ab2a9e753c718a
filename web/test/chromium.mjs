// Headless Chromium for the page's tests and benchmark, driven by
// puppeteer-core (which downloads no browser): the chromium on the PATH, or
// the one CHROMIUM names, with a fresh profile under the build folder; and a
// small server for dist/web on the loopback address.
import { accessSync, constants, readFileSync } from 'node:fs';
import http from 'node:http';
import { delimiter, extname, join, normalize } from 'node:path';

import { tools } from './support.mjs';

function findChromium() {
    if (process.env.CHROMIUM) return process.env.CHROMIUM;
    for (const dir of (process.env.PATH ?? '').split(delimiter)) {
        for (const name of ['chromium', 'chromium-browser']) {
            try {
                accessSync(join(dir, name), constants.X_OK);
                return join(dir, name);
            } catch {
                // not in this folder
            }
        }
    }
    throw new Error('no chromium on the PATH (scripts/setup installs it; CHROMIUM=... names another)');
}

export async function launchChromium(profile) {
    const puppeteer = tools('puppeteer-core');
    const args = [
        '--disable-gpu', '--no-first-run', '--disable-background-networking', '--disable-component-update',
        '--disable-sync', '--disable-quic',
    ];
    // Chromium will not start as root inside its sandbox; our users are not root.
    if (process.getuid?.() === 0) args.push('--no-sandbox');
    return puppeteer.launch({ executablePath: findChromium(), headless: true, userDataDir: profile, args });
}

const TYPES = { '.html': 'text/html', '.mjs': 'text/javascript', '.css': 'text/css', '.wasm': 'application/wasm' };

// Serves the files of `dir` on 127.0.0.1; resolves to { origin, close() }.
export async function serve(dir) {
    const server = http.createServer((request, response) => {
        const path = normalize(decodeURIComponent(new URL(request.url, 'http://localhost').pathname));
        try {
            const body = readFileSync(join(dir, path));
            response.writeHead(200, { 'content-type': TYPES[extname(path)] ?? 'application/octet-stream' });
            response.end(body);
        } catch {
            response.writeHead(404);
            response.end();
        }
    });
    await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
    return { origin: `http://127.0.0.1:${server.address().port}`, close: () => new Promise((resolve) => server.close(resolve)) };
}

// Drops files and folders on the page as a person would, through
// Chromium's own drag and drop.
export async function dropFiles(page, paths) {
    const session = await page.createCDPSession();
    const data = { items: [], files: paths, dragOperationsMask: 1 };
    for (const type of ['dragEnter', 'dragOver', 'drop']) {
        await session.send('Input.dispatchDragEvent', { type, x: 200, y: 300, data });
    }
    await session.detach();
}
