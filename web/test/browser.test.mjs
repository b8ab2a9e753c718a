// The viewer page in real headless Chromium: files chosen, a folder chosen
// and a folder dropped (more than 100 entries, read batch by batch), every
// canvas read back against the reference decoder, the refusals' statuses,
// zoom, a PNG saved and compared with cutconv's, and cut-viewer.html opened
// from disk with nothing fetched from anywhere.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { copyFileSync, existsSync, mkdirSync, readdirSync, readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, describe, test } from 'node:test';
import { pathToFileURL } from 'node:url';
import { inflateSync } from 'node:zlib';

import { dropFiles, launchChromium, serve } from './chromium.mjs';
import { fixtures, randomPicture, root, scratch, seededRandom, site } from './support.mjs';

const work = scratch('browser');
const files = join(work, 'files');
const folder = join(work, 'folder');
const downloads = join(work, 'downloads');
for (const dir of [files, join(folder, 'sub'), downloads]) mkdirSync(dir, { recursive: true });

// --- The pictures: what each must show, from the reference decoder.
const expected = new Map();  // data-file -> { status, rows drawn, message }
function write(dir, path, bytes) {
    writeFileSync(join(dir, path), bytes);
    const reference = fixtures.reference(bytes);
    expected.set(path, reference);
    return join(dir, path);
}
const random = seededRandom(2104);
const chosen = ['rings.cut', 'checker.cut', 'gradient.cut'].map((name) => write(files, name, readFileSync(join(root, 'samples', name))));
for (const [width, height] of [[1, 30], [9, 17], [2048, 40], [777, 64]]) {
    const picture = randomPicture(random, width, height, 0.3);
    chosen.push(write(files, `random-${width}x${height}.cut`, fixtures.encode(width, height, picture.rows)));
}
// Taller than one canvas holds at this width: the picture takes two.
const tall = randomPicture(random, 2048, 8200, 0.01);
chosen.push(write(files, 'tall.cut', fixtures.encode(2048, 8200, tall.rows)));
const cutData = (width, height, size = 64) => {
    const data = new Uint8Array(size);
    data.set([...'CUT_V'].map((c) => c.charCodeAt(0)));
    data.set([width >> 8, width & 255, height >> 8, height & 255], 48);
    return data;
};
const rings = readFileSync(join(root, 'samples', 'rings.cut'));
const refused = {
    'broken.cut': ['BROKEN', rings.subarray(0, 300), 'row 21: the record runs past the end of the data (needs 11 bytes, 5 left); the record starts at byte 295'],
    'broken-at-the-top.cut': ['BROKEN', cutData(8, 2), "row 0: the record's length byte is 0; the record starts at byte 52"],
    'short.cut': ['TOO_SHORT', rings.subarray(0, 63), 'too short for a CUT picture (fewer than 64 bytes)'],
    'rings.png': ['NOT_CUT', readFileSync(join(root, 'docs', 'rings.png')), 'not a CUT picture (the data does not begin with "CUT_V")'],
    'wide.cut': ['TOO_WIDE', cutData(2049, 1), 'wider than the 2048 pixels the decoder reads'],
    'empty.cut': ['EMPTY', cutData(5, 0), 'a picture without pixels (width or height 0)'],
};
for (const [name, [, bytes]] of Object.entries(refused)) chosen.push(write(files, name, bytes));

// A folder of more than 100 entries, a sub-folder, and a file that is no CUT picture by its name.
const folderPaths = [];
for (let i = 0; i < 120; ++i) {
    const width = 1 + ((i * 37) % 300);
    const path = `picture-${i}.cut`;
    write(folder, path, fixtures.encode(width, 12, randomPicture(random, width, 12, 0.2).rows));
    folderPaths.push(path);
}
write(folder, 'sub/inner.CUT', fixtures.encode(64, 8, randomPicture(random, 64, 8, 0.5).rows));
folderPaths.push('sub/inner.CUT');
writeFileSync(join(folder, 'notes.txt'), 'not a picture');
const byNumber = (a, b) => a.localeCompare(b, undefined, { numeric: true });
folderPaths.sort(byNumber);

// --- In the page.

// Scrolls each figure into view, waits until it is drawn, and reads its
// canvases back as 1-bit rows (a set bit white), checking that every pixel
// is opaque black or white on the way.
async function readPictures(page, section) {
    await page.waitForSelector(`section:nth-of-type(${section}) figure`, { timeout: 20_000 });
    const figures = await page.$$(`section:nth-of-type(${section}) figure`);
    const read = new Map();
    for (const figure of figures) {
        const path = await figure.evaluate((f) => f.dataset.file);
        const status = await figure.evaluate((f) => f.dataset.status ?? 'OK');
        const reason = await figure.evaluate((f) => f.querySelector('.reason').textContent);
        const drawable = expected.get(path)?.rows.length > 0;
        if (drawable) {
            await figure.evaluate((f) => f.scrollIntoView());
            await page.waitForFunction((f) => f.hasAttribute('data-drawn'), { timeout: 20_000 }, figure);
        } else {
            await page.waitForFunction((f) => f.hasAttribute('data-status'), { timeout: 20_000 }, figure);
        }
        const canvases = await figure.evaluate((f) => [...f.querySelectorAll('canvas')].map((canvas) => {
            const { width, height } = canvas;
            const pixels = canvas.getContext('2d').getImageData(0, 0, width, height).data;
            const rowBytes = Math.ceil(width / 8);
            const rows = new Uint8Array(rowBytes * height);
            let foreign = 0;
            for (let y = 0; y < height; ++y) {
                for (let x = 0; x < width; ++x) {
                    const at = (y * width + x) * 4;
                    const [r, g, b, a] = pixels.subarray(at, at + 4);
                    if (a !== 255 || r !== g || g !== b || (r !== 0 && r !== 255)) ++foreign;
                    if (r === 255) rows[y * rowBytes + (x >> 3)] |= 0x80 >> (x & 7);
                }
            }
            let text = '';
            for (let i = 0; i < rows.length; i += 8192) text += String.fromCharCode(...rows.subarray(i, i + 8192));
            return { top: Number(canvas.dataset.top), width, height, foreign, rows: btoa(text) };
        }));
        read.set(path, { status, reason, canvases });
    }
    return read;
}

// The rows the reference gives, with the bits past the width cleared, as the canvas shows them.
function visibleRows({ width, rows }) {
    const rowBytes = Math.ceil(width / 8);
    const out = Uint8Array.from(rows);
    const mask = (0xff00 >> (width % 8 || 8)) & 0xff;
    for (let at = rowBytes - 1; at < out.length; at += rowBytes) out[at] &= mask;
    return out;
}

function assertShown(read, paths) {
    assert.deepEqual([...read.keys()], paths);
    for (const path of paths) {
        const want = expected.get(path);
        const got = read.get(path);
        assert.equal(got.status, want.status, path);
        if (want.status !== 'OK') assert.notEqual(got.reason, '', path);
        const rowBytes = Math.ceil(want.width / 8);
        let top = 0;
        const rows = [];
        for (const canvas of got.canvases) {
            assert.equal(canvas.top, top, path);
            assert.equal(canvas.width, want.width, path);
            assert.equal(canvas.foreign, 0, `${path}: pixels other than opaque black and white`);
            rows.push(Buffer.from(canvas.rows, 'base64'));
            top += canvas.height;
        }
        assert.equal(top * rowBytes, want.rows.length, `${path}: the rows drawn`);
        if (top > 0) assert.deepEqual(new Uint8Array(Buffer.concat(rows)), visibleRows(want), path);
    }
}

// --- A 1-bit PNG: its header and palette, and its pixels as rows of bits,
// a set bit white, for comparing ours with cutconv's.
function readPng(path) {
    const bytes = readFileSync(path);
    let at = 8;
    let header;
    let palette = null;
    const data = [];
    while (at < bytes.length) {
        const length = bytes.readUInt32BE(at);
        const type = bytes.toString('latin1', at + 4, at + 8);
        const body = bytes.subarray(at + 8, at + 8 + length);
        if (type === 'IHDR') header = { width: body.readUInt32BE(0), height: body.readUInt32BE(4), depth: body[8], colour: body[9], interlace: body[12] };
        if (type === 'PLTE') palette = [...body];
        if (type === 'IDAT') data.push(body);
        at += 12 + length;
    }
    assert.equal(header.depth, 1, `${path}: 1 bit a pixel`);
    assert.equal(header.interlace, 0, path);
    // Entry or grey level 1 is white exactly when the file says so.
    const oneIsWhite = header.colour === 0 || (palette[3] === 255 && palette[4] === 255 && palette[5] === 255);
    const zeroIsBlack = header.colour === 0 || (palette[0] === 0 && palette[1] === 0 && palette[2] === 0);
    assert.ok(oneIsWhite && zeroIsBlack, `${path}: black and white`);
    const raw = inflateSync(Buffer.concat(data));
    const stride = Math.ceil(header.width / 8);
    const rows = new Uint8Array(stride * header.height);
    for (let y = 0; y < header.height; ++y) {
        const filter = raw[y * (stride + 1)];
        for (let i = 0; i < stride; ++i) {
            const x = raw[y * (stride + 1) + 1 + i];
            const left = i > 0 ? rows[y * stride + i - 1] : 0;
            const up = y > 0 ? rows[(y - 1) * stride + i] : 0;
            const upLeft = i > 0 && y > 0 ? rows[(y - 1) * stride + i - 1] : 0;
            const paeth = () => {
                const p = left + up - upLeft;
                const [pa, pb, pc] = [Math.abs(p - left), Math.abs(p - up), Math.abs(p - upLeft)];
                return pa <= pb && pa <= pc ? left : pb <= pc ? up : upLeft;
            };
            const predictor = [0, left, up, (left + up) >> 1, filter === 4 ? paeth() : 0][filter];
            rows[y * stride + i] = (x + predictor) & 0xff;
        }
    }
    return { header, palette, pixels: visibleRows({ width: header.width, rows }) };
}

describe('the viewer page in Chromium', () => {
    let browser;
    let server;
    const outside = [];  // requests to anywhere but the page's own files

    before(async () => {
        browser = await launchChromium(join(work, 'profile'));
        server = await serve(site);
    });
    after(async () => {
        await browser?.close();
        await server?.close();
    });

    async function open(url) {
        const page = await browser.newPage();
        await page.setViewport({ width: 1280, height: 900 });
        const errors = [];
        page.on('pageerror', (error) => errors.push(error.message));
        page.on('request', (request) => {
            const { origin, protocol } = new URL(request.url());
            if (origin !== server.origin && !['file:', 'blob:', 'data:'].includes(protocol)) outside.push(request.url());
        });
        // The jobs the page gives its worker, as "job file".
        await page.evaluateOnNewDocument(() => {
            window.workerJobs = [];
            const post = Worker.prototype.postMessage;
            Worker.prototype.postMessage = function (message, ...rest) {
                if (message?.job) window.workerJobs.push(`${message.job} ${message.file.name}`);
                return post.call(this, message, ...rest);
            };
        });
        await page.goto(url);
        return { page, errors };
    }

    test('chosen files, a chosen folder and a dropped folder, every canvas against the reference', async () => {
        const { page, errors } = await open(`${server.origin}/index.html`);
        await (await page.$('#choose-files')).uploadFile(...chosen);
        const chosenPaths = chosen.map((path) => path.slice(files.length + 1));
        assertShown(await readPictures(page, 1), chosenPaths);

        await (await page.$('#choose-folder')).uploadFile(folder);
        assertShown(await readPictures(page, 2), folderPaths);
        assert.equal(await page.$eval('section:nth-of-type(2) h2', (h) => h.textContent), 'folder/');

        await dropFiles(page, [folder, chosen[0]]);
        await page.waitForFunction(() => document.querySelectorAll('section').length === 4, { timeout: 20_000 });
        assertShown(await readPictures(page, 3), ['rings.cut']);
        assertShown(await readPictures(page, 4), folderPaths);
        assert.deepEqual(errors, []);
    });

    test('refusals carry the status name and show the reason; a broken picture its rows above', async () => {
        const { page } = await open(`${server.origin}/index.html`);
        await (await page.$('#choose-files')).uploadFile(...Object.keys(refused).map((name) => join(files, name)));
        const read = await readPictures(page, 1);
        for (const [name, [status, , reason]] of Object.entries(refused)) {
            assert.equal(read.get(name).status, status, name);
            assert.equal(read.get(name).reason, reason, name);
        }
        assertShown(read, Object.keys(refused));
        assert.equal(read.get('broken.cut').canvases[0].height, 21);
        assert.equal(await page.$$eval('figure[data-status] .save', (buttons) => buttons.length), 0, 'nothing to save');
    });

    test('pictures in view are read once each: checked by drawing them, never drawn twice', async () => {
        const { page } = await open(`${server.origin}/index.html`);
        const names = chosen.map((path) => path.slice(files.length + 1));
        await (await page.$('#choose-files')).uploadFile(...chosen);
        await page.waitForFunction((count) => document.querySelectorAll('figure[data-drawn], figure[data-status]').length === count,
            { timeout: 20_000 }, names.length);
        const given = await page.evaluate(() => window.workerJobs);
        assert.deepEqual(given.toSorted(), names.map((name) => `draw ${name}`).toSorted());
    });

    test('zoom is CSS alone: the canvas keeps the picture\'s pixels', async () => {
        const { page } = await open(`${server.origin}/index.html`);
        await (await page.$('#choose-files')).uploadFile(join(files, 'rings.cut'));
        await page.waitForSelector('figure[data-drawn]');
        const size = () => page.$eval('canvas', (c) => [c.width, c.height, c.getBoundingClientRect().width, c.getBoundingClientRect().height]);
        assert.deepEqual(await size(), [320, 200, 256, 160], 'fit: into 256 CSS pixels');
        for (const [zoom, factor] of [['0.25', 0.25], ['1', 1], ['8', 8]]) {
            await page.select('#zoom', zoom);
            assert.deepEqual(await size(), [320, 200, 320 * factor, 200 * factor], `zoom ${zoom}`);
        }
        assert.equal(await page.$eval('canvas', (c) => getComputedStyle(c).imageRendering), 'pixelated');
    });

    test('a picture saved as PNG is cutconv\'s PNG, pixel for pixel', async () => {
        const { page } = await open(`${server.origin}/index.html`);
        const session = await browser.target().createCDPSession();
        await session.send('Browser.setDownloadBehavior', { behavior: 'allow', downloadPath: downloads });
        const names = ['rings.cut', 'random-777x64.cut', 'random-1x30.cut'];
        await (await page.$('#choose-files')).uploadFile(...names.map((name) => join(files, name)));
        const cutconv = join(root, 'build', 'release', 'tools', 'cutconv', 'cutconv');
        for (const name of names) {
            const png = name.replace(/\.cut$/, '.png');
            await page.waitForSelector(`figure[data-file="${name}"] .save`);
            await page.click(`figure[data-file="${name}"] .save`);
            for (let wait = 0; !existsSync(join(downloads, png)) && wait < 200; ++wait) await new Promise((resolve) => setTimeout(resolve, 50));
            execFileSync(cutconv, ['--force', join(files, name), '-o', join(work, `cutconv-${png}`)]);
            assert.deepEqual(readPng(join(downloads, png)), readPng(join(work, `cutconv-${png}`)), name);
        }
        await session.detach();
    });

    test('cut-viewer.html opened from disk shows dropped and chosen pictures, fetching nothing', async () => {
        const { page, errors } = await open(pathToFileURL(join(site, 'cut-viewer.html')).href);
        await dropFiles(page, [folder]);
        await page.waitForSelector('section', { timeout: 20_000 });
        assertShown(await readPictures(page, 1), folderPaths);
        await (await page.$('#choose-files')).uploadFile(...chosen);
        assertShown(await readPictures(page, 2), chosen.map((path) => path.slice(files.length + 1)));
        assert.deepEqual(errors, []);
    });

    test('the page is shown as a person sees it (docs/web-viewer.png is this screenshot)', async () => {
        const { page } = await open(`${server.origin}/index.html`);
        const shown = ['rings.cut', 'checker.cut', 'gradient.cut', 'random-2048x40.cut', 'broken.cut', 'rings.png'];
        await (await page.$('#choose-files')).uploadFile(...shown.map((name) => join(files, name)));
        await page.waitForFunction((count) => document.querySelectorAll('figure[data-drawn], figure[data-status]').length === count, {}, shown.length);
        await page.screenshot({ path: join(work, 'web-viewer.png') });
        assert.deepEqual(outside, [], 'every request went to the page\'s own files');
    });
});
