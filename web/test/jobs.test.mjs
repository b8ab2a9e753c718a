// The viewer's job order (jobs.mjs, as `make web` delivers it) without a
// browser: pictures are plain objects that record what the page would show,
// and the worker answers as the real one does: a draw's strips then its
// verdict, a check's verdict, a save's PNG. Each test says which jobs the
// worker was given, file by file, and what each picture ends up showing.
import assert from 'node:assert/strict';
import { join } from 'node:path';
import { describe, test } from 'node:test';
import { pathToFileURL } from 'node:url';

import { site } from './support.mjs';

const { Jobs } = await import(pathToFileURL(join(site, 'jobs.mjs')).href);

// A file is { name, status }: the verdict the worker gives when it reads it
// now (a test changes it to make a file unreadable after its check).
function fakeWorker() {
    const worker = {
        jobs: null,
        given: [],  // "job name", in the order the worker got them
        current: null,
        postMessage(message) {
            assert.equal(worker.current, null, 'a job was given while another ran');
            worker.current = message;
            worker.given.push(`${message.job} ${message.file.name}`);
        },
        // Answers the running job; returns whether there was one.
        answer() {
            const message = worker.current;
            if (!message) return false;
            worker.current = null;
            const { id, job, file } = message;
            const { jobs } = worker;
            const result = { status: file.status, width: 9, height: 3, row: null, message: file.status };
            if (job === 'png' && file.status === 'OK') {
                jobs.received({ id, png: `${file.name}.png` });
                return true;
            }
            // A worker out of memory fails after the first strip.
            if (job === 'draw' && ['OK', 'FAILED'].includes(file.status)) jobs.received({ id, strip: { top: 0 } });
            jobs.received({ id, result });
            return true;
        },
        // Answers until the worker has nothing left to do.
        settle() {
            for (let answers = 0; worker.answer(); ++answers) assert.ok(answers < 100, 'the jobs never end');
        },
    };
    return worker;
}

function fakePicture(name) {
    const picture = {
        file: { name, status: 'OK' },
        near: false,
        connected: true,
        status: null,     // the last verdict shown
        strips: 0,        // strips on its canvases
        marked: false,    // data-drawn
        saved: [],
        isConnected: () => picture.connected,
        isNear: () => picture.near,
        show: (result) => { picture.status = result.status; },
        clearCanvases: () => { picture.strips = 0; picture.marked = false; },
        drawStrip: () => { ++picture.strips; },
        markDrawn: () => { picture.marked = true; },
        savePng: (png) => { picture.saved.push(png); },
    };
    return picture;
}

// Pictures added to the page, far from the screen unless `near` names them;
// the observer then reports each, as it does after the page observes them.
function pageWith(names, near = []) {
    const worker = fakeWorker();
    const jobs = new Jobs(worker);
    worker.jobs = jobs;
    const pictures = Object.fromEntries(names.map((name) => [name, fakePicture(name)]));
    for (const name of near) pictures[name].near = true;
    for (const picture of Object.values(pictures)) jobs.add(picture);
    for (const picture of Object.values(pictures)) jobs.moved(picture);
    const move = (near, ...moved) => {
        for (const name of moved) {
            pictures[name].near = near;
            jobs.moved(pictures[name]);
        }
    };
    return { jobs, worker, pictures, come: (...moved) => move(true, ...moved), leave: (...moved) => move(false, ...moved) };
}

const drawn = (picture) => picture.marked && picture.strips > 0;

describe('the viewer\'s jobs', () => {
    test('each picture in view is drawn once, its check and its draw one job', () => {
        const { worker, pictures } = pageWith(['a', 'b'], ['a', 'b']);
        worker.settle();
        assert.deepEqual(worker.given, ['draw a', 'draw b']);
        assert.ok(drawn(pictures.a) && drawn(pictures.b));
    });

    test('a picture that comes into view is drawn before the checks of the pictures above it', () => {
        const names = ['p0', 'p1', 'p2', 'p3', 'p4'];
        const { worker, pictures, come } = pageWith(names);
        come('p4');
        worker.settle();
        assert.deepEqual(worker.given, ['check p0', 'draw p4', 'check p1', 'check p2', 'check p3']);
        assert.ok(drawn(pictures.p4));
    });

    test('pictures that left the screen before their turn are not drawn; a drawn one far away is let go, then drawn again', () => {
        const { worker, pictures, come, leave } = pageWith(['a', 'b', 'c', 'd']);
        worker.settle();
        worker.given.length = 0;
        come('a', 'b', 'c', 'd');
        leave('b', 'd');
        worker.settle();
        assert.deepEqual(worker.given, ['draw a', 'draw c']);
        assert.ok(drawn(pictures.a) && drawn(pictures.c));
        assert.equal(pictures.b.strips + pictures.d.strips, 0);

        leave('a');
        assert.ok(!pictures.a.marked && pictures.a.strips === 0, 'let go');
        come('a');
        worker.settle();
        assert.deepEqual(worker.given, ['draw a', 'draw c', 'draw a']);
        assert.ok(drawn(pictures.a));
    });

    test('a picture scrolled away while it is drawn is let go when its draw ends', () => {
        const { worker, pictures, leave } = pageWith(['a'], ['a']);
        leave('a');
        worker.settle();
        assert.deepEqual(worker.given, ['draw a']);
        assert.equal(pictures.a.status, 'OK');
        assert.ok(!pictures.a.marked && pictures.a.strips === 0);
    });

    // Save PNG clicked while the picture waits behind another's draw, or while it is being drawn.
    for (const [when, before, given] of [
        ['waits for its draw', ['a', 'b'], ['draw a', 'png b', 'draw b']],
        ['is being drawn', ['b'], ['draw b', 'png b']],
    ]) {
        test(`a Save clicked while the picture ${when} saves it, and the picture is drawn`, () => {
            const { jobs, worker, pictures, come } = pageWith(['a', 'b']);
            worker.settle();
            worker.given.length = 0;
            come(...before);
            jobs.save(pictures.b);
            worker.settle();
            assert.deepEqual(worker.given, given);
            assert.deepEqual(pictures.b.saved, ['b.png']);
            assert.ok(drawn(pictures.b));
        });
    }

    // The file was good when checked; when it comes into view it can no longer be read.
    for (const status of ['UNREADABLE', 'FAILED', 'NOT_CUT']) {
        test(`a draw that ends ${status} shows it, leaves nothing drawn, and is not tried again`, () => {
            const { worker, pictures, come, leave } = pageWith(['a']);
            worker.settle();
            pictures.a.file.status = status;
            come('a');
            worker.settle();
            assert.equal(pictures.a.status, status);
            assert.ok(!pictures.a.marked && pictures.a.strips === 0);
            leave('a');
            come('a');
            worker.settle();
            assert.deepEqual(worker.given, ['check a', 'draw a']);
        });
    }

    test('a save of a file that can no longer be read shows why, and lets go of what was drawn', () => {
        const { jobs, worker, pictures } = pageWith(['a'], ['a']);
        worker.settle();
        pictures.a.file.status = 'UNREADABLE';
        jobs.save(pictures.a);
        worker.settle();
        assert.deepEqual(worker.given, ['draw a', 'png a']);
        assert.equal(pictures.a.status, 'UNREADABLE');
        assert.deepEqual(pictures.a.saved, []);
        assert.ok(!pictures.a.marked && pictures.a.strips === 0);
    });

    test('pictures let go by the page get no jobs, and the answer of a running one is dropped', () => {
        const { worker, pictures } = pageWith(['a', 'b', 'c'], ['a', 'b', 'c']);
        for (const picture of Object.values(pictures)) picture.connected = false;
        worker.settle();
        assert.deepEqual(worker.given, ['draw a']);
        assert.equal(pictures.a.status, null);
        assert.equal(pictures.a.strips, 0);
    });
});
