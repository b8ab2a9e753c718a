// The decode of a whole CUT picture's rows, to wherever the caller wants them.
#ifndef CUT_CUT_DECODE_H
#define CUT_CUT_DECODE_H

#include <cstddef>
#include <cstdint>

#include "cut/cut_format.h"
#include "cut/row_decoders.h"
#include "cut/row_record.h"

// Where and why a decode stopped.
struct CutDecodeFailure {
    uint32_t row;          // the picture row (0 = top) whose record failed
    size_t recordOffset;   // offset of that record's length byte from the start of the records
    RecordCheck check;
};

// Decodes header.height row records from [records, end): picture row r (0 =
// top) goes to firstRow + r x rowStep, exactly CutRowBytes(header.width)
// bytes of it. header.width is 1 to kCutMaxWidth, and |rowStep| at least the
// row bytes. Returns true when every row decoded; false, with *failure (when
// not null) saying which record failed and why, after writing the rows above
// it. Reads nothing outside [records, end).
bool DecodeCutRows(const uint8_t* records, const uint8_t* end, CutHeader header,
                   uint8_t* firstRow, ptrdiff_t rowStep, CutDecodeFailure* failure);

// DecodeCutRows through a chosen row code path, for the tests and benchmarks
// to reach each one; a path this CPU cannot run falls back to kTable.
// DecodeCutRows uses FastestRowCodePath().
bool DecodeCutRowsUsing(RowCodePath path, const uint8_t* records, const uint8_t* end,
                        CutHeader header, uint8_t* firstRow, ptrdiff_t rowStep,
                        CutDecodeFailure* failure);

#endif
