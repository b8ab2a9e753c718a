// The CUT viewer page: pictures chosen or dropped are read by a worker
// (viewer-worker.mjs), which decodes them with libcutload in WebAssembly and
// sends back RGBA strips; this page only lays them out and draws them.
//
// Every file is checked as soon as it is added (its size, or why it is
// refused); it is drawn when it comes near the screen, and its canvases are
// let go when it is far away again, so that a folder of thousands of
// pictures needs the memory of the few in view.

import { canvasRowsFor } from './layout.mjs';

const FIT_BOX = 256;  // CSS pixels: "fit" zooms every picture into a box this size
const NEAR = '200% 0px';  // "near the screen": two screens above or below

const pictures = document.getElementById('pictures');
const worker = startWorker();

function startWorker() {
    // cut-viewer.html carries the worker's code inside the page, as a plain
    // script: a page opened from disk may start no worker from a file, and
    // Chromium starts none of type module from a blob there.
    const inlined = document.getElementById('viewer-worker-source');
    if (inlined) return new Worker(URL.createObjectURL(new Blob([inlined.textContent], { type: 'text/javascript' })));
    return new Worker(new URL('./viewer-worker.mjs', import.meta.url), { type: 'module' });
}

// --- The worker, one job at a time: saves first, then pictures in view, then checks.

const waiting = { png: [], draw: [], check: [] };
let running = null;
let nextJobId = 1;

function queue(kind, entry) {
    entry.queued = kind;
    waiting[kind].push(entry);
    pump();
}

function pump() {
    if (running) return;
    for (const kind of ['png', 'draw', 'check']) {
        while (waiting[kind].length > 0) {
            const entry = waiting[kind].shift();
            if (entry.queued !== kind || !entry.figure.isConnected) continue;
            entry.queued = null;
            // A picture in view when its turn comes is checked by drawing it.
            const job = kind === 'check' && isNear(entry) ? 'draw' : kind;
            if (kind === 'draw' && (entry.drawn || !entry.drawable())) continue;
            start(job, entry);
            return;
        }
    }
}

function start(job, entry) {
    const id = nextJobId++;
    running = { id, job, entry };
    if (job === 'draw') entry.clearCanvases();
    worker.postMessage({ id, job, file: entry.file });
}

worker.onmessage = ({ data }) => {
    if (!running || data.id !== running.id) return;
    const { job, entry } = running;
    if (data.strip) {
        if (entry.figure.isConnected) entry.drawStrip(data.strip);
        return;
    }
    running = null;
    if (entry.figure.isConnected) {
        if (data.result) entry.showResult(data.result);
        if (job === 'draw' && entry.drawable()) {
            // From the file given to the page to the picture on it, the first time.
            if (!entry.drawnOnce) performance.measure(`draw ${entry.path}`, { start: entry.added });
            entry.drawn = entry.drawnOnce = true;
            entry.figure.dataset.drawn = '';
            // Scrolled away while it was drawn.
            if (entry.near === false) entry.release();
        }
        if (data.png) savePng(entry, data.png);
    }
    pump();
};

// --- Pictures near the screen are drawn; far ones let their canvases go.

// Until the observer has reported on a new picture, its place tells.
function isNear(entry) {
    if (entry.near === undefined) {
        const { top, bottom } = entry.figure.getBoundingClientRect();
        entry.near = bottom >= -2 * innerHeight && top <= 3 * innerHeight;
    }
    return entry.near;
}

const nearScreen = new IntersectionObserver((changes) => {
    for (const change of changes) {
        const entry = change.target.entry;
        entry.near = change.isIntersecting;
        if (entry.near && entry.checked && !entry.drawn && entry.drawable()) queue('draw', entry);
        if (!entry.near && entry.drawn) entry.release();
    }
    pump();
}, { rootMargin: NEAR });

// --- One element per file.

class Entry {
    constructor(file, path, list) {
        this.file = file;
        this.path = path;
        this.info = null;
        this.result = null;
        this.checked = false;
        this.drawn = false;
        this.near = undefined;
        this.queued = null;
        this.added = performance.now();

        const figure = document.createElement('figure');
        figure.dataset.file = path;
        figure.entry = this;
        figure.style.setProperty('--w', FIT_BOX);
        figure.style.setProperty('--h', FIT_BOX);
        figure.style.setProperty('--fit', 1);
        this.picture = document.createElement('div');
        this.picture.className = 'picture';
        const caption = document.createElement('figcaption');
        const name = document.createElement('span');
        name.className = 'name';
        name.textContent = path;
        this.size = document.createElement('span');
        this.size.className = 'size';
        this.reason = document.createElement('span');
        this.reason.className = 'reason';
        caption.append(name, ' ', this.size, this.reason);
        figure.append(this.picture, caption);
        list.append(figure);
        this.figure = figure;
        this.caption = caption;
        nearScreen.observe(figure);
    }

    // The rows to draw: all of them, or those above a broken one.
    drawable() {
        return this.info !== null && this.info.height > 0;
    }

    showResult(result) {
        const first = !this.checked;
        this.checked = true;
        this.result = result;
        const ok = result.status === 'OK';
        if (ok || result.status === 'BROKEN') {
            this.setSize(result.width, ok ? result.height : result.row);
            this.size.textContent = `${result.width} x ${result.height}`;
        }
        if (!ok) {
            this.figure.dataset.status = result.status;
            this.reason.textContent = result.message;
        } else if (first) {
            const save = document.createElement('button');
            save.type = 'button';
            save.className = 'save';
            save.textContent = 'Save PNG';
            save.addEventListener('click', () => queue('png', this));
            this.caption.append(save);
        }
        if (this.near && !this.drawn && this.drawable()) queue('draw', this);
    }

    // The rows drawn: the picture's, or those above a broken row.
    setSize(width, height) {
        this.info = { width, height };
        const style = this.figure.style;
        style.setProperty('--w', width);
        style.setProperty('--h', height);
        style.setProperty('--fit', Math.min(FIT_BOX / width, FIT_BOX / Math.max(1, height)));
    }

    clearCanvases() {
        this.picture.replaceChildren();
        this.canvases = [];
    }

    drawStrip({ top, width, height, totalHeight, data }) {
        if (top === 0) this.setSize(width, totalHeight);
        const canvasRows = canvasRowsFor(width);
        const index = Math.floor(top / canvasRows);
        let canvas = this.canvases[index];
        if (!canvas) {
            canvas = document.createElement('canvas');
            canvas.width = width;
            canvas.height = Math.min(canvasRows, totalHeight - index * canvasRows);
            canvas.dataset.top = index * canvasRows;
            this.canvases[index] = canvas;
            this.picture.append(canvas);
        }
        canvas.getContext('2d').putImageData(new ImageData(data, width, height), 0, top - index * canvasRows);
    }

    release() {
        this.clearCanvases();
        this.drawn = false;
        delete this.figure.dataset.drawn;
    }
}

function addFiles(title, files) {
    if (files.length === 0) return;
    const section = document.createElement('section');
    const heading = document.createElement('h2');
    heading.textContent = title;
    const list = document.createElement('div');
    list.className = 'files';
    section.append(heading, list);
    pictures.append(section);
    for (const { file, path } of files) queue('check', new Entry(file, path, list));
}

function savePng(entry, png) {
    const link = document.createElement('a');
    link.href = URL.createObjectURL(png);
    const name = entry.path.split('/').pop();
    link.download = `${name.replace(/\.cut$/i, '')}.png`;
    document.body.append(link);
    link.click();
    link.remove();
    setTimeout(() => URL.revokeObjectURL(link.href), 60_000);
}

// --- Files and folders in.

const isCutName = (name) => /\.cut$/i.test(name);
const byPath = (a, b) => a.path.localeCompare(b.path, undefined, { numeric: true });

document.getElementById('choose-files').addEventListener('change', (event) => {
    const files = [...event.target.files].map((file) => ({ file, path: file.name }));
    addFiles(files.length === 1 ? 'Chosen file' : 'Chosen files', files);
    event.target.value = '';
});

// A chosen folder's files come with paths that begin with its name.
document.getElementById('choose-folder').addEventListener('change', (event) => {
    const folders = new Map();
    for (const file of event.target.files) {
        const [folder, ...inside] = file.webkitRelativePath.split('/');
        const path = inside.join('/');
        if (!isCutName(path)) continue;
        if (!folders.has(folder)) folders.set(folder, []);
        folders.get(folder).push({ file, path });
    }
    for (const [folder, files] of folders) addFiles(`${folder}/`, files.sort(byPath));
    event.target.value = '';
});

// readEntries gives a folder's entries a batch at a time (100 in Chromium)
// until it gives none.
async function entriesOf(folder) {
    const reader = folder.createReader();
    const entries = [];
    for (;;) {
        const batch = await new Promise((resolve, reject) => reader.readEntries(resolve, reject));
        if (batch.length === 0) return entries;
        entries.push(...batch);
    }
}

const fileOf = (entry) => new Promise((resolve, reject) => entry.file(resolve, reject));

async function cutFilesByEntries(folder, prefix, found) {
    for (const entry of await entriesOf(folder)) {
        if (entry.isDirectory) await cutFilesByEntries(entry, `${prefix}${entry.name}/`, found);
        else if (isCutName(entry.name)) found.push({ file: await fileOf(entry), path: prefix + entry.name });
    }
    return found;
}

// Chromium refuses readEntries in a page opened from disk; its file system
// handles read the same folder there.
async function cutFilesByHandles(folder, prefix, found) {
    for await (const [name, handle] of folder.entries()) {
        if (handle.kind === 'directory') await cutFilesByHandles(handle, `${prefix}${name}/`, found);
        else if (isCutName(name)) found.push({ file: await handle.getFile(), path: prefix + name });
    }
    return found;
}

async function cutFilesIn(entry, handle) {
    try {
        return await cutFilesByEntries(entry, '', []);
    } catch (error) {
        const folder = await handle;
        if (folder?.kind !== 'directory') throw error;
        return cutFilesByHandles(folder, '', []);
    }
}

document.addEventListener('dragover', (event) => {
    event.preventDefault();
    document.body.classList.add('dragging');
});
document.addEventListener('dragleave', (event) => {
    if (event.relatedTarget === null) document.body.classList.remove('dragging');
});
document.addEventListener('drop', async (event) => {
    event.preventDefault();
    document.body.classList.remove('dragging');
    // The items can be read during the event only: take what they give now.
    const items = [...event.dataTransfer.items].filter((item) => item.kind === 'file');
    const dropped = items.map((item) => ({
        file: item.getAsFile(),
        entry: item.webkitGetAsEntry?.() ?? null,
        handle: item.getAsFileSystemHandle?.().catch(() => null) ?? null,
    }));
    const files = dropped.filter(({ entry }) => !entry?.isDirectory).map(({ file }) => ({ file, path: file.name }));
    addFiles(files.length === 1 ? 'Dropped file' : 'Dropped files', files);
    for (const { entry, handle } of dropped.filter(({ entry }) => entry?.isDirectory)) {
        addFiles(`${entry.name}/`, (await cutFilesIn(entry, handle)).sort(byPath));
    }
});

// --- Zoom: CSS alone; the canvases keep the picture's own pixels.

document.getElementById('zoom').addEventListener('change', (event) => {
    const zoom = event.target.value;
    document.body.classList.toggle('fit', zoom === 'fit');
    if (zoom !== 'fit') document.body.style.setProperty('--zoom', zoom);
});

document.getElementById('clear').addEventListener('click', () => {
    for (const figure of pictures.querySelectorAll('figure')) nearScreen.unobserve(figure);
    pictures.replaceChildren();
});
