// Writes what `make web` delivers from the two WebAssembly builds:
//   OUT/web/  index.html and its files, the module and both .wasm files, and
//             cut-viewer.html: the same page in one file, for opening from disk;
//   OUT/npm/  the npm package `cutload`, ready for `npm pack`.
//
//   node web/tools/make-dist.mjs OUT VERSION SIMD.wasm BASELINE.wasm
import { copyFileSync, mkdirSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';

const web = dirname(dirname(fileURLToPath(import.meta.url)));
const root = dirname(web);
const [out, version, simdWasm, baselineWasm] = process.argv.slice(2);
if (!baselineWasm) {
    console.error('usage: make-dist.mjs OUT VERSION SIMD.wasm BASELINE.wasm');
    process.exit(2);
}

const moduleFiles = { 'cutload.mjs': join(web, 'cutload.mjs'), 'cutload.d.ts': join(web, 'cutload.d.ts'),
    'cutload-simd.wasm': simdWasm, 'cutload.wasm': baselineWasm };
const viewerFiles = ['index.html', 'viewer.css', 'viewer.mjs', 'viewer-worker.mjs', 'jobs.mjs', 'layout.mjs', 'png.mjs'];
const source = (name) => readFileSync(name in moduleFiles ? moduleFiles[name] : join(web, 'viewer', name), 'utf8');

function fresh(dir) {
    rmSync(dir, { recursive: true, force: true });
    mkdirSync(dir, { recursive: true });
    return dir;
}

// --- dist/web
const site = fresh(join(out, 'web'));
for (const [name, path] of Object.entries(moduleFiles)) copyFileSync(path, join(site, name));
for (const name of viewerFiles) copyFileSync(join(web, 'viewer', name), join(site, name));

// Modules joined into one script: their imports of each other dropped, their
// exports made plain declarations. Their top-level names must not clash,
// which the page test would catch as a syntax error.
// The worker runs as a plain script, which has no import.meta: there the
// module's builds come inline, so its default URL is never asked for.
function linked(names) {
    return names.map((name) => {
        const text = source(name)
            .replace(/^import \{[^}]*\} from '\.\/[\w-]+\.mjs';\n/gm, '')
            .replace(/^export (?=(async )?(function|const|class) )/gm, '')
            .replaceAll('import.meta.url', 'location.href');
        if (/^\s*(import|export)\b/m.test(text)) throw new Error(`${name}: an import or export the joining does not handle`);
        return `// ${name}\n${text}`;
    }).join('\n');
}
const base64 = (path) => readFileSync(path).toString('base64');
const workerCode = `globalThis.cutViewerWasm = (simd) =>
    Uint8Array.from(atob(simd ? '${base64(simdWasm)}' : '${base64(baselineWasm)}'), (c) => c.charCodeAt(0));
${linked(['cutload.mjs', 'layout.mjs', 'png.mjs', 'viewer-worker.mjs'])}`;
const pageCode = linked(['layout.mjs', 'jobs.mjs', 'viewer.mjs']);
for (const code of [workerCode, pageCode, source('viewer.css')]) {
    if (/<\/(script|style)/i.test(code)) throw new Error('inlined code would end its element early');
}
let page = source('index.html');
const inline = (tag, text) => {
    if (!page.includes(tag)) throw new Error(`index.html has no ${tag}`);
    page = page.replace(tag, () => text);
};
inline('<link rel="stylesheet" href="viewer.css">', `<style>\n${source('viewer.css')}</style>`);
inline('<script type="module" src="viewer.mjs"></script>',
    `<script type="text/plain" id="viewer-worker-source">\n${workerCode}</script>\n<script type="module">\n${pageCode}</script>`);
writeFileSync(join(site, 'cut-viewer.html'), page);

// --- dist/npm: the package manifest with the project's version, without
// what only building and testing it needs.
const npm = fresh(join(out, 'npm'));
const manifest = JSON.parse(readFileSync(join(web, 'package.json'), 'utf8'));
delete manifest.private;
delete manifest.devDependencies;
const { name, description, ...rest } = manifest;
writeFileSync(join(npm, 'package.json'), `${JSON.stringify({ name, version, description, ...rest }, null, 2)}\n`);
for (const [file, path] of Object.entries(moduleFiles)) copyFileSync(path, join(npm, file));
copyFileSync(join(web, 'package-readme.md'), join(npm, 'README.md'));
copyFileSync(join(root, 'LICENSE'), join(npm, 'LICENSE'));
