// A plain decoder written straight from the format description, with no
// shared code: the yardstick the production decoder must agree with.
#ifndef TESTS_SUPPORT_REFERENCE_DECODER_H
#define TESTS_SUPPORT_REFERENCE_DECODER_H

#include <cstddef>
#include <cstdint>
#include <vector>

// Decodes CUT data of `size` bytes into the DIB bits layout (bottom-up rows,
// stride = row bytes rounded up to 4, zero pad bytes). Returns 0 on success,
// 8 for fewer than 64 bytes, 2 for a wrong signature or a width above 2048,
// 3 for a record that is malformed or runs past the end.
int ReferenceDecodeCut(const uint8_t* data, size_t size, uint32_t* width, uint32_t* height,
                       std::vector<uint8_t>* bits);

#endif
