// The decode of a whole CUT picture into bottom-up DIB rows.
#ifndef CUT_CUT_DECODE_H
#define CUT_CUT_DECODE_H

#include <cstddef>
#include <cstdint>

#include "cut/cut_format.h"
#include "cut/result_code.h"
#include "cut/row_code_path.h"
#include "cut/row_record.h"

// Where and why a decode stopped, beyond the result code.
struct CutDecodeFailure {
    uint32_t row;          // the picture row (0 = top) whose record failed
    size_t recordOffset;   // offset of that record's length byte from the start of the records
    RecordCheck check;
};

// Decodes header.height row records from [records, end) into `bits`, a block of
// height x stride bytes: picture row r lands at offset (height - 1 - r) x stride,
// its row bytes followed by zero pad bytes up to stride.
// header.width must be at most kCutMaxWidth and stride at least its row bytes.
// Returns kResultSuccess, or kResultBrokenData with *failure (when not null)
// saying which record failed and why. Reads nothing outside [records, end).
ResultCode DecodeCutRows(const uint8_t* records, const uint8_t* end, CutHeader header,
                         uint8_t* bits, size_t stride, CutDecodeFailure* failure);

// DecodeCutRows through a chosen row code path, for the tests and benchmarks
// to reach each one; a path this CPU cannot run falls back to kTable.
// DecodeCutRows uses FastestRowCodePath().
ResultCode DecodeCutRowsUsing(RowCodePath path, const uint8_t* records, const uint8_t* end,
                              CutHeader header, uint8_t* bits, size_t stride,
                              CutDecodeFailure* failure);

#endif
