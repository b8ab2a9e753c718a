// The bodies of the fuzz targets, shared by the libFuzzer entry points and the
// replay test that feeds the kept crashers and the seed corpus through them.
//
// Each body copies the input into a heap block of exactly its size, so that
// AddressSanitizer catches any read past its end, calls one export over the
// kernel stand-in, and checks what must hold for every input. It returns null
// when all held, or a sentence saying which promise was broken.
#ifndef FUZZ_FUZZ_TARGETS_H
#define FUZZ_FUZZ_TARGETS_H

#include <cstddef>
#include <cstdint>

// GetPicture with memory input (flags 1): a result code of the export's set,
// the same code and bits as the plain reference decoder, unlocked result
// blocks of the sizes the info block names, and nothing left alive after the
// blocks are freed.
const char* FuzzGetPicture(const uint8_t* data, size_t size);

// GetPictureInfo with memory input: success exactly for 64 bytes or more
// that begin with "CUT_V" and give a width of 1 to 2048 and a height of at
// least 1, the header's numbers in the record, and the record untouched otherwise.
const char* FuzzGetPictureInfo(const uint8_t* data, size_t size);

// IsSupported: the input is a file name, a zero byte, then the first bytes of
// the file, which head a 2 KB zero-filled buffer. The answer must be what the
// signature and the name's extension say, and 1 for the head without a name.
const char* FuzzIsSupported(const uint8_t* data, size_t size);

// cutload_decode, top-down (row step = row bytes) and bottom-up (row step =
// -(row bytes + 1)), each into a block of exactly the extent of the rows the
// data can hold (one byte a record at the least): the same
// status as the reference decoder, the same rows (above a broken one), the
// broken record's row and offset, and a cleared failure on every other status.
const char* FuzzLibraryDecode(const uint8_t* data, size_t size);

// The core's decode by every row code path this CPU runs, top-down and
// bottom-up, each into a block of exactly the extent of the rows the data can
// hold: every path gives the reference decoder's outcome, rows and broken
// record. Data the library's header check refuses is not given to the core.
const char* FuzzRowCodePaths(const uint8_t* data, size_t size);

// For the libFuzzer entry points: prints a broken promise and aborts, which
// libFuzzer reports as a crash and keeps the input of.
void AbortOnFault(const char* target, const char* fault);

#endif
