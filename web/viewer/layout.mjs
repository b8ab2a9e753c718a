// How the viewer cuts a picture for drawing, shared by the page and its
// worker. Powers of two, so that a strip never straddles two canvases: RGBA
// strips of at most 2^20 pixels (4 MiB), canvases of at most 2^24 pixels and
// 16384 rows, which every browser draws (the tallest picture, 65535 rows,
// takes several).
function largestPowerOfTwoUpTo(n) {
    return 2 ** Math.floor(Math.log2(Math.max(1, n)));
}

export function canvasRowsFor(width) {
    return Math.min(16384, largestPowerOfTwoUpTo(2 ** 24 / width));
}

export function stripRowsFor(width) {
    return Math.min(canvasRowsFor(width), largestPowerOfTwoUpTo(2 ** 20 / width));
}
