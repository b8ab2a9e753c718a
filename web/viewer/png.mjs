// A decoded picture as the PNG cutconv writes of it: 1 bit a pixel, a
// palette of black (entry 0) and white (entry 1), so the decoded rows go in
// as they are, one filter byte (none) before each, the bits past the width
// cleared. The browser's own CompressionStream writes the zlib stream.
const SIGNATURE = [137, 80, 78, 71, 13, 10, 26, 10];
const PALETTE = [0, 0, 0, 255, 255, 255];

const CRC_TABLE = Array.from({ length: 256 }, (_, n) => {
    let c = n;
    for (let k = 0; k < 8; ++k) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
    return c >>> 0;
});

function chunk(type, data) {
    const bytes = new Uint8Array(12 + data.length);
    const view = new DataView(bytes.buffer);
    view.setUint32(0, data.length);
    for (let i = 0; i < 4; ++i) bytes[4 + i] = type.charCodeAt(i);
    bytes.set(data, 8);
    let crc = 0xffffffff;
    for (let i = 4; i < 8 + data.length; ++i) crc = CRC_TABLE[(crc ^ bytes[i]) & 0xff] ^ (crc >>> 8);
    view.setUint32(8 + data.length, (crc ^ 0xffffffff) >>> 0);
    return bytes;
}

export async function encodePng({ width, height, rowBytes, rows }) {
    const header = new Uint8Array(13);
    const view = new DataView(header.buffer);
    view.setUint32(0, width);
    view.setUint32(4, height);
    header.set([1, 3, 0, 0, 0], 8);  // bit depth 1, a palette, deflate, adaptive filters, not interlaced

    const lastByteMask = (0xff00 >> (width % 8 || 8)) & 0xff;
    const raw = new Uint8Array(height * (rowBytes + 1));
    for (let r = 0; r < height; ++r) {
        const at = r * (rowBytes + 1) + 1;
        raw.set(rows.subarray(r * rowBytes, (r + 1) * rowBytes), at);
        raw[at + rowBytes - 1] &= lastByteMask;
    }
    const compressed = new Blob([raw]).stream().pipeThrough(new CompressionStream('deflate'));
    const zlib = new Uint8Array(await new Response(compressed).arrayBuffer());
    const chunks = [chunk('IHDR', header), chunk('PLTE', new Uint8Array(PALETTE)), chunk('IDAT', zlib), chunk('IEND', new Uint8Array(0))];
    return new Blob([new Uint8Array(SIGNATURE), ...chunks], { type: 'image/png' });
}
