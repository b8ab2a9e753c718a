// A mutator that knows the shape of CUT data: it parses the header and the
// row records into row differences, changes the picture (a difference byte,
// a row more or less, another width) and writes well-formed records again.
// Now and then it breaks one record or the height on purpose, so that the
// decoder's checks still see bad data that lies deep inside a valid picture.
#ifndef FUZZ_CUT_MUTATOR_H
#define FUZZ_CUT_MUTATOR_H

#include <cstddef>
#include <cstdint>

// Mutates the `size` bytes at data in place, using at most maxSize bytes.
// Returns the new size, or 0 when the data is no CUT picture it can parse (or
// the result would not fit): the caller then mutates the bytes blindly.
size_t MutateCutPicture(uint8_t* data, size_t size, size_t maxSize, unsigned seed);

// The custom mutator of the targets that take CUT data: two mutations in three
// keep the picture's shape; the third is libFuzzer's own blind one, for the
// byte-level damage the structured one never makes.
size_t MutateCutPictureOrBytes(uint8_t* data, size_t size, size_t maxSize, unsigned seed);

#endif
