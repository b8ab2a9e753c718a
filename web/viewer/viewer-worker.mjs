// The viewer's worker: reads each file it is given, decodes it with
// libcutload, and answers with RGBA strips, a PNG or the library's verdict,
// so that the page stays responsive whatever it is given.
//
//   { id, job: 'check' | 'draw' | 'png', file }  ->  { id, strip }... then { id, result } or { id, png }
import { CutError, MAX_DATA_SIZE, loadCutload, wasmSimdSupported } from './cutload.mjs';
import { stripRowsFor } from './layout.mjs';
import { encodePng } from './png.mjs';

// cut-viewer.html hands over both builds of the module inline; index.html
// lets the module fetch the one for this engine from beside it.
const cutload = loadCutload(globalThis.cutViewerWasm?.(wasmSimdSupported()));

async function run({ id, job, file }) {
    const api = await cutload;
    let bytes;
    try {
        // Bytes past the most a picture can take never matter.
        bytes = new Uint8Array(await file.slice(0, MAX_DATA_SIZE).arrayBuffer());
    } catch (error) {
        return { id, result: { status: 'UNREADABLE', message: `the file cannot be read (${error.message})`, row: null } };
    }
    let info = null;
    try {
        info = api.readInfo(bytes);
        if (job === 'png') return { id, png: await encodePng(api.decode(bytes)) };
        if (job === 'check') {
            api.decode(bytes);
        } else {
            const sendStrip = (strip) => postMessage({ id, strip }, [strip.data.buffer]);
            api.decodeRGBA(bytes, sendStrip, stripRowsFor(info.width));
        }
        return { id, result: { status: 'OK', ...info, message: '', row: null } };
    } catch (error) {
        if (!(error instanceof CutError)) throw error;
        // A broken picture keeps the size its header gives.
        return { id, result: { status: error.status, message: error.message, row: error.row, ...info } };
    }
}

// Anything else (no room left in memory, say) is named as a failure of its own.
onmessage = async ({ data }) => {
    const failed = (error) => ({ id: data.id, result: { status: 'FAILED', message: String(error.message ?? error), row: null } });
    postMessage(await run(data).catch(failed));
};
