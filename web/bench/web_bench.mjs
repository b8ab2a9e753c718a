// The WebAssembly figures of `make bench`, on the native benchmark's own
// pictures (bench/bench_pictures.h, 2048 x 8192, dense and sparse):
//   1. under Node, cutload_decode in each build, with the data and the rows
//      already in wasm memory, and the module's decode() and decodeRGBA(),
//      which add the copies in and out, beside the native cutload_decode of
//      the bench build (its Google Benchmark medians, run in between);
//   2. in headless Chromium, the viewer page from the file given to it to the
//      picture drawn on its canvas.
//
//   node web/bench/web_bench.mjs NATIVE_BENCH   (ROUNDS, default 51; PAGE_ROUNDS, default 9)
import { execFileSync } from 'node:child_process';
import { readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';

import { dropFiles, launchChromium, serve } from '../test/chromium.mjs';
import { builds, cutloadModule, fixtures, scratch, site } from '../test/support.mjs';

const nativeBench = process.argv[2];
const rounds = Number(process.env.ROUNDS ?? 51);
const pageRounds = Number(process.env.PAGE_ROUNDS ?? 9);
const { loadCutload } = await cutloadModule();
const pictures = ['dense', 'sparse'].map((kind) => fixtures.benchPicture(kind));
const work = scratch('bench');

const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
// Microseconds: the median of `rounds` runs.
function time(run) {
    for (let i = 0; i < 5; ++i) run();
    const times = [];
    for (let i = 0; i < rounds; ++i) {
        const start = process.hrtime.bigint();
        run();
        times.push(Number(process.hrtime.bigint() - start) / 1000);
    }
    return median(times);
}

// The bare decode: the library's export called on data and rows in wasm memory.
async function bareDecode(wasmPath, picture) {
    const imports = { wasi_snapshot_preview1: { fd_close: () => 52, fd_seek: () => 52, fd_write: () => 52 } };
    const { instance } = await WebAssembly.instantiate(readFileSync(wasmPath), imports);
    const wasm = instance.exports;
    wasm._initialize();
    const data = wasm.cutload_web_alloc(picture.cut.length);
    const rows = wasm.cutload_web_alloc(picture.rows.length);
    const failure = wasm.cutload_web_alloc(24);
    new Uint8Array(wasm.memory.buffer, data, picture.cut.length).set(picture.cut);
    const run = () => {
        if (wasm.cutload_decode(data, picture.cut.length, rows, picture.width / 8, failure) !== 0) throw new Error('decode failed');
    };
    run();
    if (Buffer.compare(new Uint8Array(wasm.memory.buffer, rows, picture.rows.length), picture.rows) !== 0) {
        throw new Error(`${wasmPath}: the ${picture.name} picture decodes wrong`);
    }
    return time(run);
}

// Medians of the native cutload_decode, microseconds, by picture.
function nativeDecode() {
    const out = join(work, 'native.json');
    execFileSync(nativeBench, ['--benchmark_filter=cutload_decode', `--benchmark_out=${out}`, '--benchmark_out_format=json'],
        { stdio: 'ignore' });
    const report = JSON.parse(readFileSync(out, 'utf8'));
    const medians = {};
    for (const run of report.benchmarks) {
        if (run.aggregate_name === 'median') medians[run.run_name.split('/')[0]] = run.real_time;
    }
    return medians;
}

// Native and wasm in turn, three passes, so that a busy spell of the shared
// machine falls on both. Each figure is the median of the three passes'
// medians, and beside it the best pass, the one least disturbed.
const passes = pictures.map(() => ({ native: [], simd: [], baseline: [], decode: [], decodeRGBA: [] }));
const api = await loadCutload(readFileSync(builds[0].wasm));
for (let pass = 0; pass < 3; ++pass) {
    const native = nativeDecode();
    for (const [i, picture] of pictures.entries()) {
        passes[i].native.push(native[picture.name]);
        for (const build of builds) passes[i][build.name].push(await bareDecode(build.wasm, picture));
        passes[i].decode.push(time(() => api.decode(picture.cut)));
        passes[i].decodeRGBA.push(time(() => api.decodeRGBA(picture.cut, () => {})));
    }
}
console.log(`WebAssembly under Node ${process.versions.node}, three passes of ${rounds} rounds, the native benchmark in between;`);
console.log('the median of the passes\' medians and the best pass, each beside its ratio to native cutload_decode (bench build):');
for (const [i, picture] of pictures.entries()) {
    const native = passes[i].native;
    const row = (label, us) => console.log(`    ${label.padEnd(48)} ${median(us).toFixed(1).padStart(9)} us ${(median(us) / median(native)).toFixed(2).padStart(5)}x`
        + `   best ${Math.min(...us).toFixed(1).padStart(9)} us ${(Math.min(...us) / Math.min(...native)).toFixed(2).padStart(5)}x`);
    console.log(`  ${picture.name} picture (${picture.cut.length} bytes of CUT data):`);
    row('cutload_decode, native (bench build)', native);
    row('cutload_decode, SIMD build (cutload-simd.wasm)', passes[i].simd);
    row('cutload_decode, baseline build (cutload.wasm)', passes[i].baseline);
    row('api.decode(), SIMD build (copies in and out)', passes[i].decode);
    row('api.decodeRGBA(), SIMD build (4-MiB strips)', passes[i].decodeRGBA);
    console.log(`    (the passes' medians: native ${native.map((us) => us.toFixed(0)).join(', ')} us,`
        + ` SIMD ${passes[i].simd.map((us) => us.toFixed(0)).join(', ')} us)`);
}

// --- The page in Chromium: each picture added anew, PAGE_ROUNDS times.
const files = pictures.map((picture) => {
    const path = join(work, `${picture.name}.cut`);
    writeFileSync(path, picture.cut);
    return path;
});
const browser = await launchChromium(join(work, 'profile'));
const server = await serve(site);
try {
    const page = await browser.newPage();
    await page.setViewport({ width: 1280, height: 900 });
    await page.goto(`${server.origin}/index.html`);
    console.log(`\nThe viewer page in headless Chromium (${await browser.version()}), 2048 x 8192, medians of ${pageRounds}:`);
    console.log('from the file given to the page to the picture drawn (worker: read, decode, RGBA in wasm; page: 16 strips drawn)');
    for (const [i, picture] of pictures.entries()) {
        const times = [];
        for (let round = 0; round < pageRounds; ++round) {
            await page.click('#clear');
            await page.evaluate(() => performance.clearMeasures());
            if (round % 2 === 0) await (await page.$('#choose-files')).uploadFile(files[i]);
            else await dropFiles(page, [files[i]]);
            await page.waitForSelector('figure[data-drawn]', { timeout: 60_000 });
            times.push(await page.evaluate((name) => performance.getEntriesByName(`draw ${name}`)[0].duration, `${picture.name}.cut`));
        }
        console.log(`    ${`${picture.name} picture`.padEnd(20)} ${median(times).toFixed(1).padStart(8)} ms  (fastest ${Math.min(...times).toFixed(1)}, slowest ${Math.max(...times).toFixed(1)})`);
    }
} finally {
    await browser.close();
    await server.close();
}
