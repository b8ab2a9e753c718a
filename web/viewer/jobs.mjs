// The viewer's jobs for its one worker, one at a time, and what the page
// knows of each picture: whether it is checked, how many rows it can draw,
// whether it is drawn. Nothing here touches the page: each picture comes as
// an object that shows itself (see add()), so that Node can test the order
// of the jobs on its own.
//
// The order: saves asked for; then pictures near the screen that are not
// drawn yet, one not checked yet being checked by drawing it; then checks of
// the others, in the order they came. A picture that has left the screen
// before its turn is not drawn, and one whose draw fails is not drawn again.

// The rows a verdict lets the page draw: all of a good picture's, those
// above a broken row, none of a refused or unreadable file's.
export function rowsToDraw(result) {
    if (result.status === 'OK') return result.height;
    if (result.status === 'BROKEN') return result.row;
    return 0;
}

export class Jobs {
    // worker: anything with postMessage({ id, job: 'check' | 'draw' | 'png', file });
    // its answers come back through received().
    constructor(worker) {
        this.worker = worker;
        this.running = null;
        this.nextId = 1;
        // A Set keeps the order pictures were added in, each at most once.
        this.waiting = { png: new Set(), draw: new Set(), check: new Set() };
        this.known = new WeakMap();  // picture -> { checked, rows, drawn }
    }

    // picture: { file, isConnected(), isNear(), show(result), clearCanvases(),
    // drawStrip(strip), markDrawn(), savePng(png) }. isConnected() is false
    // once the page has let the picture go; isNear() says whether it is
    // within reach of the screen now.
    add(picture) {
        this.known.set(picture, { checked: false, rows: 0, drawn: false });
        this.waiting.check.add(picture);
        this.pump();
    }

    // The picture came near the screen or left it.
    moved(picture) {
        if (picture.isNear()) {
            if (this.wantsDrawing(picture)) this.waiting.draw.add(picture);
        } else {
            this.waiting.draw.delete(picture);
            if (this.known.get(picture).drawn) this.release(picture);
        }
        this.pump();
    }

    save(picture) {
        this.waiting.png.add(picture);
        this.pump();
    }

    // A message from the worker: a strip of the running draw, or the end of the running job.
    received({ id, strip, result, png }) {
        if (!this.running || id !== this.running.id) return;
        const { job, picture } = this.running;
        if (strip) {
            if (picture.isConnected()) picture.drawStrip(strip);
            return;
        }
        this.running = null;
        if (picture.isConnected()) this.finish(job, picture, result, png);
        this.pump();
    }

    finish(job, picture, result, png) {
        const known = this.known.get(picture);
        if (result) {
            known.checked = true;
            known.rows = rowsToDraw(result);
            picture.show(result);
        }
        // Set before anything below can ask for the picture again; a draw
        // that failed leaves nothing drawn.
        if (job === 'draw') {
            known.drawn = known.rows > 0;
            if (known.drawn) picture.markDrawn();
            else picture.clearCanvases();
        }
        if (png) picture.savePng(png);
        // Let go when it was scrolled away meanwhile, or its file reads no more.
        if (known.drawn && (known.rows === 0 || !picture.isNear())) this.release(picture);
        // Near the screen and not drawn yet (checked just now, say): drawn next.
        if (this.wantsDrawing(picture)) this.waiting.draw.add(picture);
    }

    release(picture) {
        this.known.get(picture).drawn = false;
        picture.clearCanvases();
    }

    wantsDrawing(picture) {
        const known = this.known.get(picture);
        return picture.isConnected() && !known.drawn && (!known.checked || known.rows > 0) && picture.isNear();
    }

    pump() {
        if (this.running) return;
        const next = this.next();
        if (!next) return;
        this.running = { id: this.nextId++, ...next };
        if (next.job === 'draw') next.picture.clearCanvases();
        this.worker.postMessage({ id: this.running.id, job: next.job, file: next.picture.file });
    }

    next() {
        const { png, draw, check } = this.waiting;
        for (const picture of png) {
            png.delete(picture);
            if (picture.isConnected()) return { job: 'png', picture };
        }
        for (const picture of draw) {
            draw.delete(picture);
            if (this.wantsDrawing(picture)) return { job: 'draw', picture };
        }
        for (const picture of check) {
            check.delete(picture);
            if (!picture.isConnected() || this.known.get(picture).checked) continue;
            // Near the screen when its turn comes: checked by drawing it.
            return { job: this.wantsDrawing(picture) ? 'draw' : 'check', picture };
        }
        return null;
    }
}
