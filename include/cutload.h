/* libcutload: the CUT picture decoder and encoder, as a C library.
 *
 * A CUT picture is monochrome: a 52-byte header, then one coded record per
 * pixel row, top row first. Offsets count from the first byte of the data;
 * numbers wider than a byte are big-endian.
 *
 *   offset  size  field
 *   0       5     signature "CUT_V"
 *   5       43    not interpreted
 *   48      2     width in pixels
 *   50      2     height in pixels
 *   52      ...   `height` row records
 *
 * Picture data is at least 64 bytes long, and no picture needs more than
 * CUTLOAD_MAX_DATA_SIZE bytes: 65535 records of at most 255 bytes each.
 *
 * Decoded rows are 1 bit per pixel, row_bytes = (width + 7) / 8 bytes each,
 * the leftmost pixel in the most significant bit; a set bit is white, a clear
 * bit black. Bits past the width in a row's last byte are kept as decoded.
 *
 * Usage:
 *
 *   cutload_info info;
 *   if (cutload_read_info(data, size, &info) != CUTLOAD_OK) ...refuse...
 *   uint8_t* rows = malloc((size_t)info.row_bytes * info.height);
 *   cutload_failure failure;
 *   cutload_status status = cutload_decode(data, size, rows, info.row_bytes, &failure);
 *
 * and the other way:
 *
 *   size_t capacity = cutload_encode_bound(width, height);
 *   uint8_t* data = malloc(capacity);
 *   size_t size;
 *   status = cutload_encode(width, height, rows, row_bytes, data, capacity, &size, &failure);
 *
 * Data that arrives in pieces (a pipe, a socket, a download) is measured with
 * cutload_find_extent before it is decoded, and 1-bit rows are scaled to grey
 * with cutload_scale_to_grey (thumbnails, pictures shown at another size).
 *
 * The library allocates nothing, keeps no state between calls and may be
 * called from any number of threads at once. It reads no byte outside
 * [data, data + size) but the rows it has written itself (the decode reads
 * each row back as the one above the next), and writes no byte outside the
 * rows it was given.
 */
#ifndef CUTLOAD_H
#define CUTLOAD_H

#include <stddef.h>
#include <stdint.h>

#if defined(_WIN32) || !defined(__GNUC__)
#define CUTLOAD_API
#else
#define CUTLOAD_API __attribute__((visibility("default")))
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Fewer bytes than this cannot be a CUT picture. */
#define CUTLOAD_MIN_DATA_SIZE 64
/* The signature's length: the bytes cutload_has_signature looks at. */
#define CUTLOAD_SIGNATURE_SIZE 5
/* The widest picture the decoder takes, and its row bytes. */
#define CUTLOAD_MAX_WIDTH 2048
#define CUTLOAD_MAX_ROW_BYTES (CUTLOAD_MAX_WIDTH / 8)
/* Where the row records begin, and the longest a record can be (its length
 * byte is one byte): a reader that follows the records' length bytes, or
 * bounds what one picture can take, counts with these. */
#define CUTLOAD_RECORDS_OFFSET 52
#define CUTLOAD_MAX_RECORD_SIZE 255
/* The most rows a header can give, and the most bytes a picture can need:
 * the header and CUTLOAD_MAX_HEIGHT records of the longest kind. Bytes after
 * that never matter, so a reader need not look further into a longer file. */
#define CUTLOAD_MAX_HEIGHT 65535
#define CUTLOAD_MAX_DATA_SIZE (CUTLOAD_RECORDS_OFFSET + (size_t)CUTLOAD_MAX_HEIGHT * CUTLOAD_MAX_RECORD_SIZE)

typedef enum cutload_status {
    CUTLOAD_OK = 0,
    CUTLOAD_TOO_SHORT = 1,        /* fewer than CUTLOAD_MIN_DATA_SIZE bytes */
    CUTLOAD_NOT_CUT = 2,          /* the data does not begin with "CUT_V" */
    CUTLOAD_TOO_WIDE = 3,         /* wider than CUTLOAD_MAX_WIDTH pixels */
    CUTLOAD_EMPTY = 4,            /* width or height 0: no pixels */
    CUTLOAD_BROKEN = 5,           /* a row record is malformed or runs past the end */
    CUTLOAD_INVALID_ARGUMENT = 6, /* a null pointer, a row step shorter than a row, or
                                     (cutload_encode) an output smaller than its bound */
    CUTLOAD_RECORD_TOO_LONG = 7,  /* cutload_encode: a row differs from the one above in
                                     more bytes than one record holds */
    CUTLOAD_TOO_TALL = 8          /* cutload_encode: more than CUTLOAD_MAX_HEIGHT rows */
} cutload_status;

/* What the header says. */
typedef struct cutload_info {
    uint32_t width;      /* pixels, 0 to 65535 */
    uint32_t height;     /* rows, 0 to 65535 */
    uint32_t row_bytes;  /* bytes per decoded row: (width + 7) / 8 */
} cutload_info;

/* The ways a row record can be broken. */
typedef enum cutload_fault {
    CUTLOAD_FAULT_NONE = 0,
    CUTLOAD_FAULT_NO_LENGTH_BYTE = 1,   /* the data ends where a record's length byte is needed */
    CUTLOAD_FAULT_ZERO_LENGTH = 2,      /* a length byte of 0 */
    CUTLOAD_FAULT_PAST_END = 3,         /* the record runs past the end of the data */
    CUTLOAD_FAULT_MISSING_FLAGS = 4,    /* the record is shorter than its flag bytes */
    CUTLOAD_FAULT_MISSING_LITERALS = 5, /* the flag bits call for more literals than the record holds */
    CUTLOAD_FAULT_TOO_MANY_CHANGES = 6  /* cutload_encode: the row differs from the one above in
                                           more bytes than one record holds */
} cutload_fault;

/* Where and why a decode found a broken record, or an encode a row it
 * cannot write. */
typedef struct cutload_failure {
    uint32_t row;        /* the picture row whose record is broken, 0 = top */
    size_t offset;       /* where that record starts, from the start of the data */
    const char* reason;  /* a sentence without a full stop, e.g.
                            "the record runs past the end of the data" */
    cutload_fault fault;
    size_t needed;       /* PAST_END: the record's length; MISSING_*: the bytes the
                            record needs; NO_LENGTH_BYTE: 1; TOO_MANY_CHANGES: the
                            bytes in which the row differs from the one above */
    size_t available;    /* PAST_END: the bytes left; MISSING_*: the record's length;
                            TOO_MANY_CHANGES: the most one record of this width holds */
} cutload_failure;

/* A sentence for each status, e.g. "the data is not a CUT picture". */
CUTLOAD_API const char* cutload_status_text(cutload_status status);

/* The version of this header, from the project's one version line (CMake
 * writes the numbers into the installed copy). CUTLOAD_VERSION_NUMBER
 * compares: 0.1.0 is 100, 1.2.3 is 10203.
 *
 *   #if CUTLOAD_VERSION_NUMBER >= 10200  ...what 1.2 added...  #endif
 *
 * cutload_version() is the version of the library the program runs with. */
#define CUTLOAD_VERSION_MAJOR @PROJECT_VERSION_MAJOR@
#define CUTLOAD_VERSION_MINOR @PROJECT_VERSION_MINOR@
#define CUTLOAD_VERSION_PATCH @PROJECT_VERSION_PATCH@
#define CUTLOAD_VERSION_STRING "@PROJECT_VERSION@"
#define CUTLOAD_VERSION_NUMBER \
    (CUTLOAD_VERSION_MAJOR * 10000 + CUTLOAD_VERSION_MINOR * 100 + CUTLOAD_VERSION_PATCH)

/* The library's version, e.g. "0.1.0". */
CUTLOAD_API const char* cutload_version(void);

/* 1 when size is at least 5 and the data begins with "CUT_V", else 0: all a
 * reader needs to tell a CUT picture from other files by their first bytes.
 * Null data gives 0. */
CUTLOAD_API int cutload_has_signature(const void* data, size_t size);

/* Reads and checks the header, in this order: a null info is
 * INVALID_ARGUMENT; fewer than 64 bytes TOO_SHORT; null data (with 64 bytes
 * or more claimed) INVALID_ARGUMENT; no signature NOT_CUT; a width above
 * CUTLOAD_MAX_WIDTH TOO_WIDE; a width or height of 0 EMPTY. On TOO_WIDE and
 * EMPTY *info still holds what the header claims; after TOO_SHORT, NOT_CUT
 * and INVALID_ARGUMENT it is all zero (when info is not null). Reads the
 * first 52 bytes only. */
CUTLOAD_API cutload_status cutload_read_info(const void* data, size_t size, cutload_info* info);

/* Decodes the picture: row r (0 = top) goes to first_row + r * row_step,
 * exactly info.row_bytes bytes of it; a negative row_step writes bottom-up.
 * In this order: a null first_row is INVALID_ARGUMENT; the header is checked
 * as by cutload_read_info, and a refusal writes no row; a row step whose
 * magnitude is less than row_bytes, or so large that the last row would lie
 * beyond any address space, is INVALID_ARGUMENT. On BROKEN the rows above
 * the broken one have been written, and *failure (when failure is not null)
 * says where and why; after any other status it is all zero. The decode
 * reads the header itself: the rows must be sized by a header read from the
 * same bytes, and the data must not change until the call returns (copy a
 * buffer that another thread or process may write). */
CUTLOAD_API cutload_status cutload_decode(const void* data, size_t size, void* first_row,
                                          ptrdiff_t row_step, cutload_failure* failure);

/* Where a picture's data ends, as far as its first bytes tell. */
typedef struct cutload_extent {
    size_t end;     /* the picture's data is its first `end` bytes (at least 64);
                       0 while the bytes given cannot tell */
    size_t needed;  /* while end is 0: the fewest bytes the picture still takes after
                       the bytes given (at least 1); every one of them belongs to it */
    size_t room;    /* while end is 0: the most bytes after the bytes given that can
                       still belong to the picture (at least `needed`; before the
                       header is in, what the longest picture takes) */
    /* How far the records have been followed, for the next call on more of the
     * same data: all zero before the first call, then as the last call left them. */
    size_t next_record;  /* where the next record's length byte is, 0 before the header */
    uint32_t records;    /* the records whose length byte has been read */
} cutload_extent;

/* Says where a picture's data ends, given its first `size` bytes: for a
 * reader that takes a picture's bytes as they come (a pipe, a socket, a
 * download) and must take none after it, nor wait for a byte it cannot need.
 * It follows the records' length bytes, each record beginning where the one
 * before ends, and reads nothing else: whether a record holds what its flag
 * bits call for is the decode's to say.
 *
 * CUTLOAD_OK with extent->end set: the picture's data is the first `end`
 * bytes, and bytes after them do not change what cutload_decode gives (the
 * first 64 bytes always belong to it, whatever the records' length). OK with
 * end 0: the bytes given cannot tell yet; at least extent->needed more bytes
 * belong to the picture, and no more than extent->room can. A refusal says
 * what cutload_decode says of any data that begins with these bytes: once 64
 * bytes are given, NOT_CUT, TOO_WIDE or EMPTY as cutload_read_info finds
 * them; BROKEN at a record whose length byte is 0, with extent->records
 * naming its row and extent->next_record its offset (the decode fails at
 * that record, or at one above it that does not hold what its flags call for). Fewer than 64 bytes are never refused: the header is not
 * there yet. A null extent, null data with a size above 0, or a follow left
 * in a state no call makes (records beyond the header's height, say), is
 * INVALID_ARGUMENT. After any status but OK, end, needed and room are 0.
 *
 * Call it again with more of the same data (the first bytes unchanged) and
 * the same extent: it goes on from where it stopped, so that a picture taken
 * in many pieces is followed once in all. A zeroed extent on every call gives
 * the same answers, each call from the start. Reads no byte at or past
 * data + size. */
CUTLOAD_API cutload_status cutload_find_extent(const void* data, size_t size, cutload_extent* extent);

/* The most bytes cutload_encode writes for a picture of this size: the
 * header, one record of the longest kind per row, and never fewer than 64.
 * 0 for a size cutload_encode refuses (a width above CUTLOAD_MAX_WIDTH, a
 * height above CUTLOAD_MAX_HEIGHT, a width or height of 0). At most
 * CUTLOAD_MAX_DATA_SIZE. */
CUTLOAD_API size_t cutload_encode_bound(uint32_t width, uint32_t height);

/* Encodes a picture of width x height pixels as CUT data: row r (0 = top)
 * is read from first_row + r * row_step, (width + 7) / 8 bytes of it, 1 bit
 * per pixel as cutload_decode writes them (a negative step reads bottom-up).
 * Writes the shortest record for every row and returns the data's length in
 * *size; bits past the width in a row's last byte are written as given, so
 * that cutload_decode gives back exactly these rows. In this order: a null
 * size is INVALID_ARGUMENT; a width above CUTLOAD_MAX_WIDTH is TOO_WIDE, a
 * height above CUTLOAD_MAX_HEIGHT TOO_TALL, a width or height of 0 EMPTY; a
 * null first_row or out, a row step as for cutload_decode, or a capacity
 * below cutload_encode_bound(width, height) is INVALID_ARGUMENT. A row that
 * differs from the one above in more bytes than one record holds (222 at
 * width 2048) is RECORD_TOO_LONG, with *failure (when not null) naming the
 * row; then what out holds is no picture. *size is 0 after every status but
 * OK, and *failure all zero after every status but RECORD_TOO_LONG. */
CUTLOAD_API cutload_status cutload_encode(uint32_t width, uint32_t height, const void* first_row,
                                          ptrdiff_t row_step, void* out, size_t capacity,
                                          size_t* size, cutload_failure* failure);

/* Scales a picture of width x height pixels, 1 bit each as cutload_decode
 * writes them (row r, 0 = top, at first_row + r * row_step, a set bit white),
 * to out_width x out_height grey pixels of one byte each, 0 black to 255
 * white: output row y at first_out_row + y * out_row_step, exactly out_width
 * bytes of it. Any sizes: smaller (thumbnails), larger, or another shape.
 *
 * Each output pixel is the area average of the source it covers: output
 * pixel (x, y) covers the source rectangle [x, x + 1) * width / out_width by
 * [y, y + 1) * height / out_height, each source pixel counted by the share of
 * it that lies inside, and gets 255 times the white share of that rectangle,
 * rounded to the nearest level (a half up). Counted in whole units of
 * 1 / (out_width * out_height) of a source pixel, so that every average is
 * exact: with W the white units it covers, a pixel is
 * (255 * W + width * height / 2) / (width * height) in integers. Bits past
 * the width in a row's last byte are not counted.
 *
 * In this order: a width above CUTLOAD_MAX_WIDTH is TOO_WIDE, a height above
 * CUTLOAD_MAX_HEIGHT TOO_TALL, any of the four sizes 0 EMPTY; a null
 * first_row or first_out_row, or a row step as for cutload_decode (for the
 * source, a magnitude of at least (width + 7) / 8; for the output, at least
 * out_width) is INVALID_ARGUMENT. A refusal writes nothing. Either step may
 * be negative. Reads each source row once (a row that two output rows share,
 * twice), allocates nothing and uses about 14 KB of stack. */
CUTLOAD_API cutload_status cutload_scale_to_grey(const void* first_row, ptrdiff_t row_step, uint32_t width,
                                                 uint32_t height, void* first_out_row, ptrdiff_t out_row_step,
                                                 uint32_t out_width, uint32_t out_height);

/* Writes one line about a failure into buffer (always terminated when
 * capacity is not 0), e.g. "row 21: the record runs past the end of the
 * data (needs 11 bytes, 5 left); the record starts at byte 295", or, from
 * cutload_encode, "row 7: the row differs from the one above in more bytes
 * than one record holds (230 bytes differ, a record of this width holds
 * 222)", and returns the length of the whole line, as snprintf does. */
CUTLOAD_API size_t cutload_describe_failure(const cutload_failure* failure, char* buffer,
                                            size_t capacity);

#ifdef __cplusplus
}
#endif

#endif
