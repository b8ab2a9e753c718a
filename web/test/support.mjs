// What the module's tests and benchmarks share: where the builds are, the
// reference decoder, the encoder and the benchmark pictures (the native
// tests' own code, compiled to the tests' wasm module), and random pictures.
import { mkdirSync, readFileSync, rmSync } from 'node:fs';
import { createRequire } from 'node:module';
import { join } from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';

export const root = fileURLToPath(new URL('../../', import.meta.url));
export const dist = join(root, 'dist');
export const site = join(dist, 'web');
export const webBuild = join(root, 'build', 'web');
export const builds = [
    { name: 'simd', wasm: join(site, 'cutload-simd.wasm'), simd: true },
    { name: 'baseline', wasm: join(site, 'cutload.wasm'), simd: false },
];

// The module as `make web` delivers it.
export const cutloadModule = () => import(pathToFileURL(join(site, 'cutload.mjs')).href);

// npm packages of the tests (`npm ci` in build/web/tools), never the machine's.
export const tools = createRequire(join(webBuild, 'tools', 'package.json'));

// A fresh folder for one test's files, under the build folder.
export function scratch(name) {
    const dir = join(webBuild, 'test-output', name);
    rmSync(dir, { recursive: true, force: true });
    mkdirSync(dir, { recursive: true });
    return dir;
}

const STATUS_NAMES = ['OK', 'TOO_SHORT', 'NOT_CUT', 'TOO_WIDE', 'EMPTY', 'BROKEN', 'INVALID_ARGUMENT', 'RECORD_TOO_LONG', 'TOO_TALL'];

async function loadFixtures() {
    const bytes = readFileSync(join(webBuild, 'baseline', 'web', 'cutload-test-fixtures.wasm'));
    const { instance } = await WebAssembly.instantiate(bytes, {});
    instance.exports._initialize();
    const wasm = instance.exports;
    const numbers = (at, count) => [...new Uint32Array(wasm.memory.buffer, at, count)];
    const copyOut = (at, size) => new Uint8Array(wasm.memory.buffer, at, size).slice();
    function copyIn(bytes) {
        const at = wasm.fixture_alloc(bytes.length);
        new Uint8Array(wasm.memory.buffer, at, bytes.length).set(bytes);
        return at;
    }
    return {
        // The benchmark pictures of bench/bench_pictures.h, 2048 x 8192.
        benchPicture(kind) {
            const [width, height, cut, cutSize, rows, rowsSize] = numbers(wasm.fixture_bench_picture(kind === 'dense' ? 0 : 1), 6);
            return { name: kind, width, height, cut: copyOut(cut, cutSize), rows: copyOut(rows, rowsSize) };
        },
        // Top-down rows of (width + 7) / 8 bytes as CUT data, by the library's encoder.
        encode(width, height, rows) {
            const at = copyIn(rows);
            const [status, cut, size] = numbers(wasm.fixture_encode(width, height, at), 3);
            wasm.fixture_free(at);
            if (status !== 0) throw new Error(`the encoder refused a ${width} x ${height} picture (${STATUS_NAMES[status]})`);
            return copyOut(cut, size);
        },
        // What the library's decode must give, from the plain reference decoder.
        reference(data) {
            const at = copyIn(data);
            const [status, width, height, rows, rowsSize, brokenRow, brokenOffset] =
                numbers(wasm.fixture_reference_decode(at, data.length), 7);
            wasm.fixture_free(at);
            return { status: STATUS_NAMES[status], width, height, rows: copyOut(rows, rowsSize), brokenRow, brokenOffset };
        },
    };
}
export const fixtures = await loadFixtures();

// splitmix32-like numbers from a seed: the same pictures on every run.
export function seededRandom(seed) {
    let state = seed >>> 0;
    return () => {
        state = (state + 0x9e3779b9) >>> 0;
        let z = state;
        z = Math.imul(z ^ (z >>> 16), 0x85ebca6b) >>> 0;
        z = Math.imul(z ^ (z >>> 13), 0xc2b2ae35) >>> 0;
        return ((z ^ (z >>> 16)) >>> 0) / 2 ** 32;
    };
}

// A picture whose rows differ from the row above in each byte with the
// chance `odds`, but never in more bytes than one record holds.
export function randomPicture(random, width, height, odds) {
    const rowBytes = Math.ceil(width / 8);
    const flagBytes = Math.ceil(rowBytes / 8);
    const mostChanges = Math.min(rowBytes, 255 - 1 - flagBytes);
    const rows = new Uint8Array(rowBytes * height);
    for (let r = 0; r < height; ++r) {
        const row = rows.subarray(r * rowBytes, (r + 1) * rowBytes);
        if (r > 0) row.set(rows.subarray((r - 1) * rowBytes, r * rowBytes));
        let changes = 0;
        for (let i = 0; i < rowBytes && changes < mostChanges; ++i) {
            if (random() >= odds) continue;
            row[i] ^= 1 + Math.floor(random() * 255);
            ++changes;
        }
    }
    return { width, height, rowBytes, rows };
}

// Pixel (x, y) of top-down 1-bit rows: true for white.
export const isWhite = (rows, rowBytes, x, y) => ((rows[y * rowBytes + (x >> 3)] >> (7 - (x & 7))) & 1) === 1;
