// cutload: CUT pictures decoded by libcutload compiled to WebAssembly. One ES
// module for browsers, workers and Node; it calls the library and turns its
// statuses into CutError, and does nothing the library does.
//
//   import { loadCutload } from 'cutload';
//   const cutload = await loadCutload();
//   const { width, height, rowBytes, rows } = cutload.decode(bytes);
//
// Rows are top-down, rowBytes apart, the leftmost pixel in the most
// significant bit; a set bit is white, a clear bit black.

// The library's statuses (cutload_status in cutload.h), by number; the last
// two come from its encoder only.
const STATUS_NAMES = ['OK', 'TOO_SHORT', 'NOT_CUT', 'TOO_WIDE', 'EMPTY', 'BROKEN', 'INVALID_ARGUMENT', 'RECORD_TOO_LONG', 'TOO_TALL'];
const OK = 0;
const BROKEN = 5;

// From cutload.h: the bytes the header check reads, and where the records begin.
const MIN_DATA_SIZE = 64;
const RECORDS_OFFSET = 52;

/** The most bytes a picture can take (CUTLOAD_MAX_DATA_SIZE): bytes after
 * that never matter, so a reader of big files need not read further. */
export const MAX_DATA_SIZE = RECORDS_OFFSET + 65535 * 255;

// cutload_info and cutload_failure on wasm32 (pinned by static_asserts in
// cutload_web.cpp), and room for one line about a failure.
const INFO_SIZE = 12;
const FAILURE_SIZE = 24;
const LINE_SIZE = 256;

// RGBA strips of at most this many pixels (4 MiB) unless the caller asks.
const STRIP_PIXELS = 1 << 20;

// The smallest module with a SIMD instruction (i8x16.splat): it validates
// exactly where WebAssembly SIMD runs.
const SIMD_PROBE = new Uint8Array([
    0, 97, 115, 109, 1, 0, 0, 0, 1, 5, 1, 96, 0, 1, 123, 3, 2, 1, 0, 10, 8, 1, 6, 0, 65, 0, 253, 15, 11,
]);

// The C library's printf brings three WASI imports that the library never
// calls (it prints into buffers only); each answers ENOSYS.
const ENOSYS = 52;
const IMPORTS = {
    wasi_snapshot_preview1: { fd_close: () => ENOSYS, fd_seek: () => ENOSYS, fd_write: () => ENOSYS },
};

/** A picture the library refused or found broken. */
export class CutError extends Error {
    constructor(status, message, row = null, picture = null) {
        super(message);
        this.name = 'CutError';
        this.status = status;
        this.row = row;
        this.picture = picture;
    }
}

/** True where this engine runs WebAssembly SIMD, and so the SIMD build. */
export function wasmSimdSupported() {
    return WebAssembly.validate(SIMD_PROBE);
}

/**
 * Loads the module. Without a source, the SIMD build where the engine runs it
 * (cutload-simd.wasm beside this file), else the baseline build (cutload.wasm).
 * A source is a URL, the .wasm bytes, a Response or a compiled WebAssembly.Module.
 */
export async function loadCutload(source) {
    const module = await compile(source === undefined ? defaultModuleUrl() : source);
    const instance = await WebAssembly.instantiate(module, IMPORTS);
    instance.exports._initialize();
    return makeApi(instance.exports);
}

function defaultModuleUrl() {
    // Each URL written out whole, so that bundlers see and copy both files.
    return wasmSimdSupported()
        ? new URL('./cutload-simd.wasm', import.meta.url)
        : new URL('./cutload.wasm', import.meta.url);
}

async function compile(source) {
    if (source instanceof WebAssembly.Module) return source;
    if (typeof Response !== 'undefined' && source instanceof Response) {
        if (!source.ok) throw new Error(`cutload: ${source.url || 'the response'}: HTTP status ${source.status}`);
        return WebAssembly.compile(await source.arrayBuffer());
    }
    if (typeof source === 'string' || source instanceof URL) {
        return WebAssembly.compile(await fetchBytes(new URL(source, globalThis.location?.href)));
    }
    return WebAssembly.compile(asBytes(source));
}

async function fetchBytes(url) {
    // Node's fetch takes no file: URLs; only there is its file system asked.
    if (url.protocol === 'file:' && globalThis.process?.versions?.node) {
        const { readFile } = await import(/* webpackIgnore: true */ /* @vite-ignore */ 'node:fs/promises');
        return readFile(url);
    }
    const response = await fetch(url);
    if (!response.ok) throw new Error(`cutload: ${url}: HTTP status ${response.status}`);
    return response.arrayBuffer();
}

function asBytes(bytes) {
    if (bytes instanceof Uint8Array) return bytes;
    if (ArrayBuffer.isView(bytes)) return new Uint8Array(bytes.buffer, bytes.byteOffset, bytes.byteLength);
    if (bytes instanceof ArrayBuffer || Object.prototype.toString.call(bytes) === '[object SharedArrayBuffer]') {
        return new Uint8Array(bytes);
    }
    throw new TypeError('cutload: expected bytes: an ArrayBuffer or a typed array');
}

function makeApi(wasm) {
    const memory = wasm.memory;

    // Allocates in wasm memory. Memory grows and never shrinks; growing
    // detaches every view of the old buffer, so views are taken anew after
    // each allocation, never kept.
    function allocate(size) {
        const at = wasm.cutload_web_alloc(size);
        if (at === 0) throw new RangeError(`cutload: no room for ${size} bytes in WebAssembly memory`);
        return at;
    }
    const scratch = allocate(INFO_SIZE + FAILURE_SIZE + LINE_SIZE);
    const infoAt = scratch;
    const failureAt = scratch + INFO_SIZE;
    const lineAt = failureAt + FAILURE_SIZE;

    const words = () => new DataView(memory.buffer);
    function cString(at, limit = Infinity) {
        const bytes = new Uint8Array(memory.buffer, at, Math.min(limit, memory.buffer.byteLength - at));
        const end = bytes.indexOf(0);
        return new TextDecoder().decode(bytes.subarray(0, end < 0 ? bytes.length : end));
    }
    function statusText(status) {
        return cString(wasm.cutload_status_text(status));
    }
    function refusal(status) {
        return new CutError(STATUS_NAMES[status] ?? String(status), statusText(status));
    }
    function readInfoAt() {
        const view = words();
        return {
            width: view.getUint32(infoAt, true),
            height: view.getUint32(infoAt + 4, true),
            rowBytes: view.getUint32(infoAt + 8, true),
        };
    }
    function copyIn(bytes, limit) {
        const source = asBytes(bytes);
        const size = Math.min(source.length, limit);
        const at = allocate(size);
        new Uint8Array(memory.buffer, at, size).set(source.subarray(0, size));
        return { at, size };
    }
    function copyOut(at, size) {
        return new Uint8Array(memory.buffer, at, size).slice();
    }

    // Decodes into wasm memory and hands use() the rows there: all of them, or
    // on BROKEN the rows above the broken one, after which it throws.
    function decodeInWasm(bytes, use) {
        const data = copyIn(bytes, MAX_DATA_SIZE);
        let rowsAt = 0;
        try {
            const header = wasm.cutload_read_info(data.at, data.size, infoAt);
            if (header !== OK) throw refusal(header);
            const info = readInfoAt();
            // Every record takes at least a byte, so the data holds no more rows
            // than this: a header that claims more costs no memory.
            const rowsHeld = Math.min(info.height, data.size - RECORDS_OFFSET);
            rowsAt = allocate(rowsHeld * info.rowBytes);
            const status = wasm.cutload_decode(data.at, data.size, rowsAt, info.rowBytes, failureAt);
            if (status === OK) return use(info, rowsAt, info.height);
            if (status !== BROKEN) throw refusal(status);
            const row = words().getUint32(failureAt, true);
            wasm.cutload_describe_failure(failureAt, lineAt, LINE_SIZE);
            const message = cString(lineAt, LINE_SIZE);
            use(info, rowsAt, row);
            const picture = { ...info, height: row, rows: copyOut(rowsAt, row * info.rowBytes) };
            throw new CutError('BROKEN', message, row, picture);
        } finally {
            if (rowsAt !== 0) wasm.cutload_web_free(rowsAt);
            wasm.cutload_web_free(data.at);
        }
    }

    return {
        /** The library's version, e.g. "0.1.0". */
        version: cString(wasm.cutload_version()),
        /** True when this instance is the SIMD build. */
        simd: wasm.cutload_web_simd() === 1,

        /** Width, height and row bytes from the header; a refused header throws. */
        readInfo(bytes) {
            const data = copyIn(bytes, MIN_DATA_SIZE);
            try {
                const status = wasm.cutload_read_info(data.at, data.size, infoAt);
                if (status !== OK) throw refusal(status);
                return readInfoAt();
            } finally {
                wasm.cutload_web_free(data.at);
            }
        },

        /** The picture's rows, top-down, rowBytes apart. */
        decode(bytes) {
            return decodeInWasm(bytes, (info, rowsAt, rowCount) => ({
                ...info,
                rows: copyOut(rowsAt, rowCount * info.rowBytes),
            }));
        },

        /**
         * The picture as opaque RGBA pixels (black 0,0,0, white 255,255,255), in
         * strips of stripRows rows handed to onStrip({ top, width, height,
         * totalHeight, data }) one after the other; data is the caller's own.
         * Returns the header's numbers.
         */
        decodeRGBA(bytes, onStrip, stripRows) {
            if (typeof onStrip !== 'function') throw new TypeError('cutload: decodeRGBA needs an onStrip function');
            if (stripRows !== undefined && !(Number.isInteger(stripRows) && stripRows > 0)) {
                throw new RangeError('cutload: stripRows must be a whole number above 0');
            }
            return decodeInWasm(bytes, (info, rowsAt, rowCount) => {
                const { width, rowBytes } = info;
                const perStrip = Math.min(rowCount, stripRows ?? Math.max(1, Math.floor(STRIP_PIXELS / width)));
                if (perStrip === 0) return info;
                const stripAt = allocate(width * 4 * perStrip);
                try {
                    for (let top = 0; top < rowCount; top += perStrip) {
                        const height = Math.min(perStrip, rowCount - top);
                        wasm.cutload_web_expand_rgba(rowsAt + top * rowBytes, rowBytes, width, height, stripAt);
                        const data = new Uint8ClampedArray(memory.buffer, stripAt, width * 4 * height).slice();
                        onStrip({ top, width, height, totalHeight: rowCount, data });
                    }
                } finally {
                    wasm.cutload_web_free(stripAt);
                }
                return info;
            });
        },
    };
}
