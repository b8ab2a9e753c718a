// The CUT viewer page: pictures chosen or dropped are read by a worker
// (viewer-worker.mjs), which decodes them with libcutload in WebAssembly and
// sends back RGBA strips; this page only lays them out and draws them.
//
// Every file is checked as soon as it is added (its size, or why it is
// refused); it is drawn when it comes near the screen, and its canvases are
// let go when it is far away again, so that a folder of thousands of
// pictures needs the memory of the few in view.

import { Jobs } from './jobs.mjs';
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

// --- The worker's jobs, one at a time, in the order jobs.mjs gives.

const jobs = new Jobs(worker);
worker.onmessage = ({ data }) => jobs.received(data);

// --- Pictures near the screen are drawn; far ones let their canvases go.

const nearScreen = new IntersectionObserver((changes) => {
    for (const change of changes) {
        const entry = change.target.entry;
        entry.near = change.isIntersecting;
        jobs.moved(entry);
    }
}, { rootMargin: NEAR });

// --- One element per file: what jobs.mjs asks of a picture.

class Entry {
    constructor(file, path, list) {
        this.file = file;
        this.path = path;
        this.near = undefined;
        this.drawnOnce = false;
        this.added = performance.now();
        this.canvases = [];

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
        this.saveButton = null;
        caption.append(name, ' ', this.size, this.reason);
        figure.append(this.picture, caption);
        list.append(figure);
        this.figure = figure;
        this.caption = caption;
        nearScreen.observe(figure);
    }

    isConnected() {
        return this.figure.isConnected;
    }

    // Until the observer has reported on a new picture, its place tells.
    isNear() {
        if (this.near === undefined) {
            const { top, bottom } = this.figure.getBoundingClientRect();
            this.near = bottom >= -2 * innerHeight && top <= 3 * innerHeight;
        }
        return this.near;
    }

    // The last verdict on the file: its size, or why it is refused or
    // cannot be drawn; Save PNG only for a good picture.
    show(result) {
        const ok = result.status === 'OK';
        if (ok || result.status === 'BROKEN') {
            this.setSize(result.width, ok ? result.height : result.row);
            this.size.textContent = `${result.width} x ${result.height}`;
        }
        if (ok) {
            delete this.figure.dataset.status;
            this.reason.textContent = '';
        } else {
            this.figure.dataset.status = result.status;
            this.reason.textContent = result.message;
        }
        if (ok && !this.saveButton) {
            this.saveButton = document.createElement('button');
            this.saveButton.type = 'button';
            this.saveButton.className = 'save';
            this.saveButton.textContent = 'Save PNG';
            this.saveButton.addEventListener('click', () => jobs.save(this));
            this.caption.append(this.saveButton);
        } else if (!ok && this.saveButton) {
            this.saveButton.remove();
            this.saveButton = null;
        }
    }

    // The rows drawn: the picture's, or those above a broken row.
    setSize(width, height) {
        const style = this.figure.style;
        style.setProperty('--w', width);
        style.setProperty('--h', height);
        style.setProperty('--fit', Math.min(FIT_BOX / width, FIT_BOX / Math.max(1, height)));
    }

    clearCanvases() {
        this.picture.replaceChildren();
        this.canvases = [];
        delete this.figure.dataset.drawn;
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

    markDrawn() {
        // From the file given to the page to the picture on it, the first time.
        if (!this.drawnOnce) performance.measure(`draw ${this.path}`, { start: this.added });
        this.drawnOnce = true;
        this.figure.dataset.drawn = '';
    }

    savePng(png) {
        const link = document.createElement('a');
        link.href = URL.createObjectURL(png);
        const name = this.path.split('/').pop();
        link.download = `${name.replace(/\.cut$/i, '')}.png`;
        document.body.append(link);
        link.click();
        link.remove();
        setTimeout(() => URL.revokeObjectURL(link.href), 60_000);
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
    for (const { file, path } of files) jobs.add(new Entry(file, path, list));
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
