"""Monochrome CUT pictures in Python, over libcutload.

    import cutload
    info = cutload.read_info(data)      # .width, .height, .row_bytes
    rows = cutload.decode(data)         # bytes: rows top-down, a set bit white
    pixels = cutload.decode_array(data) # NumPy bool array (height, width), True = white
    data = cutload.encode_array(pixels) # and back to a CUT file's bytes

``data`` is any bytes-like object (bytes, bytearray, memoryview, mmap, a
NumPy array): bytes are read in place, other buffers copied first (at most
MAX_DATA_SIZE bytes of them, which no picture exceeds), since they may change
while the library works. Every refused or broken input raises CutError. The library works
with the GIL released, so threads decode at once. NumPy is needed only by
decode_array and encode_array. ``import cutload.pillow`` teaches Pillow to
open and save CUT pictures.
"""
from typing import NamedTuple

from ._error import CutError
from . import _cutload

__all__ = ["CutError", "Info", "MAX_DATA_SIZE", "decode", "decode_array", "encode_array", "read_info"]
__version__ = _cutload.VERSION

#: The most bytes any CUT picture needs: bytes past these never matter.
MAX_DATA_SIZE = _cutload.MAX_DATA_SIZE

decode = _cutload.decode


class Info(NamedTuple):
    """What a CUT header says: pixels across, rows, and bytes per decoded row."""

    width: int
    height: int
    row_bytes: int


def read_info(data):
    """The header of a CUT picture, checked as the decode checks it (the
    records are not read). Raises CutError for data the library refuses."""
    return Info(*_cutload.read_info(data))


def decode_array(data):
    """The picture as a NumPy bool array of shape (height, width), True =
    white. Raises CutError for data the library refuses or finds broken."""
    import numpy

    width, height, _ = _cutload.read_info(data)
    pixels = numpy.empty((height, width), dtype=numpy.bool_)
    _cutload.decode_pixels(data, pixels)
    return pixels


def encode_array(array):
    """The bytes of a CUT file for a 2-D boolean array (height, width), True
    = white. Raises CutError for a picture CUT cannot hold: wider than 2048
    pixels, taller than 65535 rows, without pixels, or with a row that
    differs from the one above in more bytes than one record holds."""
    import numpy

    pixels = numpy.asarray(array)
    if pixels.ndim != 2 or pixels.dtype != numpy.bool_:
        raise TypeError(f"encode_array takes a 2-D boolean array (True = white), not a {pixels.ndim}-D "
                        f"{pixels.dtype} one: make it one first, e.g. pixels > 127")
    height, width = pixels.shape
    return _cutload.encode(width, height, numpy.ascontiguousarray(numpy.packbits(pixels, axis=1)))
