"""Pictures for the tests: random pixels that CUT can hold, and CUT data
written record by record, in every form the format allows, also those the
library's encoder never writes."""
from typing import List, NamedTuple

import numpy as np

RECORDS_OFFSET = 52
MIN_DATA_SIZE = 64


def row_bytes(width):
    return (width + 7) // 8


def flag_count(width):
    return (row_bytes(width) + 7) // 8


def most_literals(width):
    """The most literal bytes one record of this width holds."""
    return min(row_bytes(width), 254 - flag_count(width))


def cut_data(width, height, records=b""):
    """The header for width x height, then `records` as given, padded with
    zero bytes to 64 bytes."""
    data = b"CUT_V" + bytes(43) + width.to_bytes(2, "big") + height.to_bytes(2, "big") + bytes(records)
    return data + bytes(max(0, MIN_DATA_SIZE - len(data)))


def packed(pixels):
    """The rows the decode gives for a bool array."""
    return np.packbits(pixels, axis=1).tobytes()


def random_pixels(rng, width, height):
    """A picture whose every row repeats the one above or differs from it in
    at most as many bytes as one record holds, so that it always encodes."""
    rows = np.zeros((height, row_bytes(width)), np.uint8)
    row = rows[0].copy()
    for r in range(height):
        if r == 0 or rng.random() > 0.3:
            changes = int(rng.integers(1, most_literals(width) + 1))
            where = rng.choice(row.size, changes, replace=False)
            row[where] ^= rng.integers(1, 256, changes, dtype=np.uint8)
        rows[r] = row
    return np.unpackbits(rows, axis=1, count=width).astype(bool)


class RecordedPicture(NamedTuple):
    data: bytes
    offsets: List[int]  # where each row's record starts


def random_records(rng, width, height):
    """CUT data of random records: repeat records, records whose flags are
    all clear, literals of 0, flag bits for the bytes past the row, bytes
    after the last literal, and bits set past the width."""
    flags_size = flag_count(width)
    room = 254 - flags_size  # bytes after the flags
    records = bytearray()
    offsets = []
    for _ in range(height):
        offsets.append(RECORDS_OFFSET + len(records))
        if rng.random() < 0.25:
            records.append(1)
            continue
        literals = int(rng.integers(0, min(8 * flags_size, room) + 1))
        flags = bytearray(flags_size)
        for place in rng.choice(8 * flags_size, literals, replace=False):
            flags[place // 8] |= 0x80 >> (place % 8)
        body = bytes(flags) + rng.integers(0, 256, literals, dtype=np.uint8).tobytes()
        body += rng.integers(0, 256, int(rng.integers(0, room - literals + 1)), dtype=np.uint8).tobytes()
        records.append(1 + len(body))
        records += body
    return RecordedPicture(cut_data(width, height, records), offsets)


def broken_variants(rng, picture, width):
    """The picture broken in each way a record can be, at a random row:
    {fault: data}, for the faults this picture can show."""
    data, offsets = picture
    flags_size = flag_count(width)
    variants = {}
    row = int(rng.integers(0, len(offsets)))
    at = offsets[row]

    def changed(*edits):
        result = bytearray(data)
        for offset, value in edits:
            result[offset] = value
        return bytes(result)

    variants["zero length"] = changed((at, 0))
    if at + 1 + flags_size <= len(data):
        # Flags calling for 8 x F literals in a record of the flags alone.
        variants["missing literals"] = changed((at, 1 + flags_size),
                                               *((at + 1 + k, 0xFF) for k in range(flags_size)))
    if flags_size >= 2:
        variants["missing flags"] = changed((at, flags_size))
    if at >= MIN_DATA_SIZE:
        variants["no length byte"] = data[:at]
    length = data[at]
    if at + length - 1 >= MIN_DATA_SIZE and length > 1:
        variants["past end"] = data[:at + length - 1]
    return variants
