// The npm package as `npm pack` writes it: its files, its use by name from a
// project's node_modules, and its types under `tsc --strict`.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { test } from 'node:test';

import { dist, root, scratch, tools } from './support.mjs';

const { version } = JSON.parse(readFileSync(join(dist, 'npm', 'package.json'), 'utf8'));
const tarball = join(dist, `cutload-${version}.tgz`);
const consumer = scratch('package-consumer');
const installed = join(consumer, 'node_modules', 'cutload');
mkdirSync(installed, { recursive: true });
execFileSync('tar', ['-xzf', tarball, '-C', installed, '--strip-components=1']);

test('the tarball holds the module, both builds, the types and the manifest', () => {
    const files = execFileSync('tar', ['-tzf', tarball], { encoding: 'utf8' }).trim().split('\n').sort();
    assert.deepEqual(files, ['LICENSE', 'README.md', 'cutload-simd.wasm', 'cutload.d.ts', 'cutload.mjs', 'cutload.wasm', 'package.json']
        .map((name) => `package/${name}`));
    const manifest = JSON.parse(readFileSync(join(installed, 'package.json'), 'utf8'));
    assert.equal(manifest.name, 'cutload');
    assert.equal(manifest.private, undefined);
    assert.equal(manifest.devDependencies, undefined);
    const cmake = readFileSync(join(root, 'CMakeLists.txt'), 'utf8');
    assert.equal(manifest.version, cmake.match(/project\(cutload VERSION ([\d.]+)/)[1], "the project's one version");
});

test('a project imports it by its name and decodes with it', () => {
    const script = join(consumer, 'decode.mjs');
    writeFileSync(script, `import { loadCutload } from 'cutload';
import { readFileSync } from 'node:fs';
const cutload = await loadCutload();
const { width, height, rows } = cutload.decode(readFileSync(process.argv[2]));
console.log(JSON.stringify({ simd: cutload.simd, width, height, bytes: rows.length }));
`);
    const output = execFileSync(process.execPath, [script, join(root, 'samples', 'rings.cut')], { encoding: 'utf8' });
    assert.deepEqual(JSON.parse(output), { simd: true, width: 320, height: 200, bytes: 8000 });
});

test('its types check under tsc --strict, and catch a wrong use', () => {
    writeFileSync(join(consumer, 'tsconfig.json'), JSON.stringify({
        compilerOptions: { strict: true, noEmit: true, module: 'nodenext', moduleResolution: 'nodenext', target: 'es2022', lib: ['es2022', 'dom'], types: [] },
        files: ['uses.ts'],
    }));
    writeFileSync(join(consumer, 'uses.ts'), `import { CutError, MAX_DATA_SIZE, loadCutload, wasmSimdSupported } from 'cutload';
import type { CutInfo, CutPicture, CutRgbaStrip, CutStatus, Cutload } from 'cutload';

export async function use(bytes: Uint8Array<ArrayBuffer>, url: URL, module: WebAssembly.Module): Promise<number> {
    const sources = [loadCutload(), loadCutload(url), loadCutload(url.href), loadCutload(bytes), loadCutload(new Response(bytes)), loadCutload(module)];
    const cutload: Cutload = await sources[0];
    const info: CutInfo = cutload.readInfo(bytes.buffer);
    const picture: CutPicture = cutload.decode(new DataView(bytes.buffer));
    const rows: Uint8Array<ArrayBuffer> = picture.rows;
    cutload.decodeRGBA(bytes, (strip: CutRgbaStrip) => new ImageData(strip.data, strip.width, strip.height), 64);
    try {
        cutload.decode(bytes.subarray(0, MAX_DATA_SIZE));
    } catch (error) {
        if (error instanceof CutError) {
            const status: CutStatus = error.status;
            const row: number | null = error.row;
            const above: Uint8Array | undefined = error.picture?.rows;
            console.log(status, row, above, error.message);
        }
    }
    const made = new CutError('BROKEN', 'row 3: the record is too short', 3, picture);
    // @ts-expect-error a status is a name, not a number
    const wrong: number = made.status;
    // @ts-expect-error no such status
    new CutError('BROKE', 'a typo');
    // @ts-expect-error the API is read by its own functions, not written
    cutload.simd = true;
    return info.width + rows.length + (wasmSimdSupported() ? 1 : 0) + cutload.version.length + wrong;
}
`);
    const tsc = tools.resolve('typescript/bin/tsc');
    execFileSync(process.execPath, [tsc, '-p', join(consumer, 'tsconfig.json')], { encoding: 'utf8' });
});
