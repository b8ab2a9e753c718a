// cutload.mjs under Node, both builds: every way to load it, every function
// and refusal, and the decode against the reference decoder on generated
// pictures, on damaged ones, on the benchmark pictures and on the fuzz corpus.
import assert from 'node:assert/strict';
import { readdirSync, readFileSync } from 'node:fs';
import { join } from 'node:path';
import { describe, test } from 'node:test';
import { pathToFileURL } from 'node:url';

import { builds, cutloadModule, fixtures, isWhite, randomPicture, root, seededRandom } from './support.mjs';

const { loadCutload, CutError, MAX_DATA_SIZE, wasmSimdSupported } = await cutloadModule();
const sample = (name) => new Uint8Array(readFileSync(join(root, 'samples', name)));

// "CUT_V", filler, width and height, then the records as given, at least 64 bytes.
function cutData(width, height, records = [], size = 64) {
    const data = new Uint8Array(Math.max(size, 52 + records.length));
    data.set([...'CUT_V'].map((c) => c.charCodeAt(0)));
    data.set([width >> 8, width & 255, height >> 8, height & 255], 48);
    data.set(records, 52);
    return data;
}

function assertRefused(call, status, message) {
    assert.throws(call, (error) => {
        assert.ok(error instanceof CutError && error instanceof Error);
        assert.equal(error.name, 'CutError');
        assert.equal(error.status, status);
        assert.equal(error.row, null);
        assert.equal(error.picture, null);
        assert.equal(error.message, message);
        return true;
    });
}

// The module's decode must give what the reference decoder gives: the status,
// the rows (those above a broken one), and the broken record.
function assertLikeReference(api, data, label) {
    const expected = fixtures.reference(data);
    let decoded;
    try {
        decoded = api.decode(data);
    } catch (error) {
        assert.ok(error instanceof CutError, `${label}: ${error}`);
        assert.equal(error.status, expected.status, label);
        if (expected.status !== 'BROKEN') return;
        assert.equal(error.row, expected.brokenRow, label);
        assert.ok(error.message.startsWith(`row ${expected.brokenRow}: `), `${label}: ${error.message}`);
        assert.ok(error.message.endsWith(`the record starts at byte ${expected.brokenOffset}`), `${label}: ${error.message}`);
        assert.equal(error.picture.height, expected.brokenRow, label);
        assert.deepEqual(error.picture.rows, expected.rows, label);
        return;
    }
    assert.equal(expected.status, 'OK', label);
    assert.deepEqual([decoded.width, decoded.height, decoded.rowBytes], [expected.width, expected.height, Math.ceil(expected.width / 8)], label);
    assert.deepEqual(decoded.rows, expected.rows, label);
}

describe('loading', () => {
    test('without a source the SIMD build loads where the engine runs it', async () => {
        assert.equal(wasmSimdSupported(), true, 'Node 18 and later run WebAssembly SIMD');
        const api = await loadCutload();
        assert.equal(api.simd, true);
        assert.match(api.version, /^\d+\.\d+\.\d+$/);
    });

    test('without SIMD in the engine the baseline build loads', async () => {
        const validate = WebAssembly.validate;
        WebAssembly.validate = () => false;
        try {
            assert.equal(wasmSimdSupported(), false);
            assert.equal((await loadCutload()).simd, false);
        } finally {
            WebAssembly.validate = validate;
        }
    });

    for (const build of builds) {
        const bytes = readFileSync(build.wasm);
        const sources = {
            'a file: URL': () => pathToFileURL(build.wasm),
            'a URL string': () => pathToFileURL(build.wasm).href,
            'a Uint8Array': () => new Uint8Array(bytes),
            'an ArrayBuffer': () => bytes.buffer.slice(bytes.byteOffset, bytes.byteOffset + bytes.length),
            'a Response': () => new Response(bytes),
            'a WebAssembly.Module': () => new WebAssembly.Module(bytes),
        };
        for (const [kind, source] of Object.entries(sources)) {
            test(`the ${build.name} build from ${kind}`, async () => {
                const api = await loadCutload(source());
                assert.equal(api.simd, build.simd);
                assert.equal(api.decode(sample('rings.cut')).width, 320);
            });
        }

        test(`the ${build.name} build imports only the three WASI functions it never calls`, () => {
            const imports = WebAssembly.Module.imports(new WebAssembly.Module(bytes));
            assert.deepEqual(imports.map(({ module, name }) => `${module}.${name}`).sort(),
                ['wasi_snapshot_preview1.fd_close', 'wasi_snapshot_preview1.fd_seek', 'wasi_snapshot_preview1.fd_write']);
        });
    }

    test('a source that is no module is refused', async () => {
        await assert.rejects(loadCutload(42), TypeError);
        await assert.rejects(loadCutload(new Uint8Array([0, 97, 115, 109])), WebAssembly.CompileError);
        await assert.rejects(loadCutload(new Response('', { status: 404 })), /HTTP status 404/);
        await assert.rejects(loadCutload(pathToFileURL(join(root, 'no-such.wasm'))), /ENOENT/);
    });
});

for (const build of builds) {
    describe(`the ${build.name} build`, async () => {
        const api = await loadCutload(readFileSync(build.wasm));

        test('readInfo reads the header from any kind of bytes', () => {
            const rings = sample('rings.cut');
            const inside = new Uint8Array(rings.length + 10);
            inside.set(rings, 7);
            const kinds = {
                Uint8Array: rings,
                ArrayBuffer: rings.buffer.slice(rings.byteOffset, rings.byteOffset + rings.length),
                'a view at an offset': inside.subarray(7),
                DataView: new DataView(inside.buffer, 7),
                'the first 64 bytes alone': rings.subarray(0, 64),
            };
            for (const [kind, bytes] of Object.entries(kinds)) {
                assert.deepEqual(api.readInfo(bytes), { width: 320, height: 200, rowBytes: 40 }, kind);
            }
            assert.deepEqual(api.readInfo(sample('checker.cut')), { width: 121, height: 64, rowBytes: 16 });
        });

        test('every refusal throws a CutError with the status and the reason', () => {
            const notCut = cutData(8, 8);
            notCut[4] = 0x57;
            const refusals = [
                ['fewer than 64 bytes', cutData(8, 8).subarray(0, 63), 'TOO_SHORT', 'too short for a CUT picture (fewer than 64 bytes)'],
                ['no bytes at all', new Uint8Array(0), 'TOO_SHORT', 'too short for a CUT picture (fewer than 64 bytes)'],
                ['no signature', notCut, 'NOT_CUT', 'not a CUT picture (the data does not begin with "CUT_V")'],
                ['2049 pixels wide', cutData(2049, 8), 'TOO_WIDE', 'wider than the 2048 pixels the decoder reads'],
                ['0 pixels wide', cutData(0, 8), 'EMPTY', 'a picture without pixels (width or height 0)'],
                ['0 rows', cutData(8, 0), 'EMPTY', 'a picture without pixels (width or height 0)'],
            ];
            for (const [label, data, status, message] of refusals) {
                for (const call of [() => api.readInfo(data), () => api.decode(data), () => api.decodeRGBA(data, () => {})]) {
                    assertRefused(call, status, message);
                }
                assert.equal(fixtures.reference(data).status, status, label);
            }
        });

        test('what is not bytes is a TypeError', () => {
            for (const value of [undefined, null, 'CUT_V', 64, [67, 85, 84], {}]) {
                assert.throws(() => api.readInfo(value), TypeError);
                assert.throws(() => api.decode(value), TypeError);
            }
        });

        test('a broken picture throws BROKEN with the row, the reason and the rows above it', () => {
            const rings = sample('rings.cut');
            const cut = rings.subarray(0, 300);
            assert.throws(() => api.decode(cut), (error) => {
                assert.equal(error.status, 'BROKEN');
                assert.equal(error.row, 21);
                assert.equal(error.message,
                    'row 21: the record runs past the end of the data (needs 11 bytes, 5 left); the record starts at byte 295');
                const whole = api.decode(rings);
                assert.deepEqual(error.picture, { width: 320, height: 21, rowBytes: 40, rows: whole.rows.subarray(0, 21 * 40) });
                return true;
            });
            // Every kind of broken record, each with its own reason.
            const broken = [
                [cutData(8, 13, Array(12).fill(1)), 'row 12: the data ends before the record\'s length byte; the record starts at byte 64'],
                [cutData(8, 2, [1, 0]), 'row 1: the record\'s length byte is 0; the record starts at byte 53'],
                [cutData(8, 1, [20]), 'row 0: the record runs past the end of the data (needs 20 bytes, 12 left); the record starts at byte 52'],
                [cutData(128, 1, [2, 0]), 'row 0: the record is too short for its flag bytes (needs 3 bytes, its length byte says 2); the record starts at byte 52'],
                [cutData(8, 1, [2, 0x80]), 'row 0: the flag bits call for more literal bytes than the record holds (needs 3 bytes, its length byte says 2); the record starts at byte 52'],
            ];
            for (const [data, message] of broken) {
                assert.throws(() => api.decode(data), (error) => error.status === 'BROKEN' && error.message === message, message);
                assertLikeReference(api, data, message);
            }
        });

        test('decode agrees with the reference and the encoded rows on random pictures', () => {
            const random = seededRandom(2101);
            for (const width of [1, 7, 8, 9, 15, 16, 17, 63, 64, 65, 127, 128, 129, 200, 1000, 2047, 2048]) {
                for (const odds of [0.02, 0.3, 1]) {
                    const picture = randomPicture(random, width, 37, odds);
                    const cut = fixtures.encode(width, picture.height, picture.rows);
                    const label = `${width} pixels wide, odds ${odds}`;
                    assert.deepEqual(api.decode(cut).rows, picture.rows, label);
                    assertLikeReference(api, cut, label);
                }
            }
        });

        test('decode agrees with the reference on damaged and cut-short pictures', () => {
            const random = seededRandom(2102);
            for (let trial = 0; trial < 300; ++trial) {
                const width = trial % 2 === 0 ? 2048 : 1 + ((trial * 7) % 400);
                const cut = fixtures.encode(width, 9, randomPicture(random, width, 9, 0.5).rows);
                const anyRecordByte = () => 52 + Math.floor(random() * (cut.length - 52));
                for (let hit = 0; hit <= trial % 3; ++hit) cut[anyRecordByte()] = Math.floor(random() * 256);
                const data = trial % 5 === 0 ? cut.subarray(0, Math.max(64, anyRecordByte())) : cut;
                assertLikeReference(api, data, `trial ${trial}`);
            }
        });

        test('decode agrees with the reference on the fuzz corpus and the kept findings', () => {
            const folders = readdirSync(join(root, 'fuzz', 'corpus')).map((name) => join(root, 'fuzz', 'corpus', name));
            folders.push(join(root, 'fuzz', 'crashers'));
            let count = 0;
            for (const folder of folders) {
                for (const name of readdirSync(folder)) {
                    if (name === 'README.md') continue;
                    assertLikeReference(api, new Uint8Array(readFileSync(join(folder, name))), `${folder}/${name}`);
                    ++count;
                }
            }
            assert.ok(count > 50, `only ${count} inputs`);
        });

        test('the benchmark pictures decode as encoded, after wasm memory has grown', () => {
            for (const kind of ['dense', 'sparse']) {
                const picture = fixtures.benchPicture(kind);
                const decoded = api.decode(picture.cut);
                assert.equal(decoded.height, 8192);
                assert.deepEqual(decoded.rows, picture.rows, kind);
                assert.deepEqual(api.decode(sample('checker.cut')).rows, fixtures.reference(sample('checker.cut')).rows);
            }
        });

        test('bytes past the most a picture can take are not needed', () => {
            const rings = sample('rings.cut');
            const long = new Uint8Array(MAX_DATA_SIZE + 1000);
            long.set(rings);
            assert.deepEqual(api.decode(long).rows, api.decode(rings).rows);
        });

        test('decodeRGBA gives opaque black and white strips of the decoded pixels', () => {
            const random = seededRandom(2103);
            for (const [width, height, stripRows] of [[1, 5, undefined], [13, 40, 7], [320, 200, 64], [2048, 600, undefined], [64, 3, 1000]]) {
                const picture = randomPicture(random, width, height, 0.4);
                const cut = fixtures.encode(width, height, picture.rows);
                const strips = [];
                const info = api.decodeRGBA(cut, (strip) => strips.push(strip), stripRows);
                assert.deepEqual(info, { width, height, rowBytes: picture.rowBytes });
                const perStrip = stripRows ?? Math.floor(2 ** 20 / width);
                assert.equal(strips.length, Math.ceil(height / Math.min(perStrip, height)));
                let top = 0;
                for (const strip of strips) {
                    assert.equal(strip.top, top);
                    assert.equal(strip.width, width);
                    assert.equal(strip.totalHeight, height);
                    assert.ok(strip.data instanceof Uint8ClampedArray);
                    assert.equal(strip.data.buffer.byteLength, width * 4 * strip.height, 'each strip its own buffer');
                    for (let y = 0; y < strip.height; ++y) {
                        for (let x = 0; x < width; ++x) {
                            const at = (y * width + x) * 4;
                            const value = isWhite(picture.rows, picture.rowBytes, x, top + y) ? 255 : 0;
                            assert.deepEqual([...strip.data.subarray(at, at + 4)], [value, value, value, 255], `${width} wide, pixel ${x},${top + y}`);
                        }
                    }
                    top += strip.height;
                }
                assert.equal(top, height);
            }
        });

        test('decodeRGBA hands over the rows above a broken one, then throws', () => {
            const rings = sample('rings.cut');
            const strips = [];
            assert.throws(() => api.decodeRGBA(rings.subarray(0, 300), (strip) => strips.push(strip), 8),
                (error) => error.status === 'BROKEN' && error.row === 21 && error.picture.height === 21);
            assert.deepEqual(strips.map((s) => [s.top, s.height, s.totalHeight]), [[0, 8, 21], [8, 8, 21], [16, 5, 21]]);
            const atTheTop = [];
            assert.throws(() => api.decodeRGBA(cutData(8, 1, [0]), (strip) => atTheTop.push(strip)), (error) => error.row === 0);
            assert.equal(atTheTop.length, 0);
        });

        test('decodeRGBA refuses a missing callback and a strip height that is no whole number above 0', () => {
            const rings = sample('rings.cut');
            assert.throws(() => api.decodeRGBA(rings), TypeError);
            for (const stripRows of [0, -1, 1.5, NaN, '8']) assert.throws(() => api.decodeRGBA(rings, () => {}, stripRows), RangeError);
        });

        test('the tallest picture decodes, its strips a bounded size', () => {
            const rows = new Uint8Array(256 * 65535);
            for (let y = 0; y < 65535; y += 97) rows[y * 256 + (y % 256)] = 0x81;
            const cut = fixtures.encode(2048, 65535, rows);
            assert.deepEqual(api.decode(cut).rows, rows);
            let count = 0;
            api.decodeRGBA(cut, (strip) => {
                assert.ok(strip.data.length <= 4 * 2 ** 20);
                ++count;
            });
            assert.equal(count, Math.ceil(65535 / 512));
        });
    });
}

test("the module's status names are the library's, in its order", () => {
    const header = readFileSync(join(root, 'include', 'cutload.h'), 'utf8');
    const statuses = [...header.matchAll(/^\s*CUTLOAD_([A-Z_]+) = (\d+)/gm)]
        .filter(([, name]) => !name.startsWith('FAULT_'))
        .map(([, name, value]) => [name, Number(value)]);
    assert.deepEqual(statuses.map(([, value]) => value), statuses.map((_, i) => i), 'numbered from 0 in order');
    const module = readFileSync(join(root, 'web', 'cutload.mjs'), 'utf8');
    const names = JSON.parse(module.match(/const STATUS_NAMES = (\[[^\]]*\]);/)[1].replaceAll("'", '"'));
    assert.deepEqual(names, statuses.map(([name]) => name));
});
