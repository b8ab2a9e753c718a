// Types of cutload.mjs: CUT pictures decoded by libcutload in WebAssembly
// (TypeScript 5.7 or later: the arrays it returns are ArrayBuffer-backed).

/** The library's statuses other than success, by name. */
export type CutStatus = 'TOO_SHORT' | 'NOT_CUT' | 'TOO_WIDE' | 'EMPTY' | 'BROKEN' | 'INVALID_ARGUMENT';

/** What the header says. */
export interface CutInfo {
    /** Pixels, 1 to 2048. */
    width: number;
    /** Rows, 1 to 65535. */
    height: number;
    /** Bytes per decoded row: (width + 7) / 8 rounded down. */
    rowBytes: number;
}

/** A decoded picture: rows top-down, rowBytes apart, the leftmost pixel in the
 * most significant bit, a set bit white. */
export interface CutPicture extends CutInfo {
    rows: Uint8Array<ArrayBuffer>;
}

/** One strip of decodeRGBA's output: rows top to top + height - 1. */
export interface CutRgbaStrip {
    top: number;
    width: number;
    height: number;
    /** The rows all strips make: the picture's height, or on BROKEN the rows above the broken one. */
    totalHeight: number;
    /** width x height opaque RGBA pixels, ready for new ImageData(data, width, height). */
    data: Uint8ClampedArray<ArrayBuffer>;
}

/** A picture the library refused or found broken. */
export class CutError extends Error {
    constructor(status: CutStatus, message: string, row?: number | null, picture?: CutPicture | null);
    readonly name: 'CutError';
    /** The library's status name, e.g. "BROKEN". */
    readonly status: CutStatus;
    /** BROKEN: the row whose record is broken (0 = top); else null. */
    readonly row: number | null;
    /** BROKEN: the rows above the broken one (height = row); else null. */
    readonly picture: CutPicture | null;
}

/** The picture data: the bytes of a CUT file, or its first bytes. */
export type CutBytes = ArrayBuffer | SharedArrayBuffer | ArrayBufferView;

export interface Cutload {
    /** The library's version, e.g. "0.1.0". */
    readonly version: string;
    /** True when this instance is the SIMD build. */
    readonly simd: boolean;
    /** Width, height and row bytes from the header. Throws CutError. */
    readInfo(bytes: CutBytes): CutInfo;
    /** The whole picture as 1-bit rows. Throws CutError. */
    decode(bytes: CutBytes): CutPicture;
    /** The picture as RGBA strips of stripRows rows (by default at most 2^20
     * pixels), handed to onStrip in order; on BROKEN the strips above the
     * broken row come first, then the CutError. */
    decodeRGBA(bytes: CutBytes, onStrip: (strip: CutRgbaStrip) => void, stripRows?: number): CutInfo;
}

/** Where the module comes from: a URL, the .wasm bytes, a Response or a
 * compiled module. Without one, the build for this engine beside cutload.mjs. */
export type CutloadSource = string | URL | CutBytes | Response | WebAssembly.Module;

/** The most bytes a picture can take (52 + 65535 x 255): bytes after that
 * never matter, so a reader of big files need not read further. */
export const MAX_DATA_SIZE: number;

export function loadCutload(source?: CutloadSource): Promise<Cutload>;

/** True where this engine runs WebAssembly SIMD, and so the SIMD build. */
export function wasmSimdSupported(): boolean;
