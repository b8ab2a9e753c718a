// IsSupported through the real DLL over a table of names and heads. The head
// is what hosts pass: a 2 KB buffer with the file's first bytes, zero-filled
// past a short file's end.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "tests/support/cut_fixtures.h"
#include "tests/windows/plugin_under_test.h"

namespace {

std::vector<uint8_t> HostHead(const std::vector<uint8_t>& fileStart) { return PaddedTo(fileStart, 2048); }

const std::vector<uint8_t>& CutHead() {
    static const std::vector<uint8_t> head = HostHead(CutData(16, 2, {1, 1}));
    return head;
}

TEST(IsSupported, EveryByteOfTheSignatureCounts) {
    for (size_t i = 0; i < 5; ++i) {
        for (const uint8_t replacement : {uint8_t{0}, uint8_t(CutHead()[i] ^ 0x20), uint8_t{'x'}}) {
            std::vector<uint8_t> head = CutHead();
            head[i] = replacement;
            EXPECT_EQ(Plugin().isSupported("pic.cut", head.data()), 0)
                << "byte " << i << " = " << static_cast<int>(replacement);
        }
    }
    EXPECT_EQ(Plugin().isSupported("pic.cut", HostHead({}).data()), 0) << "an empty file";
    EXPECT_EQ(Plugin().isSupported("pic.cut", HostHead({'C', 'U', 'T', '_'}).data()), 0)
        << "a file of four bytes, zero-filled";
    EXPECT_EQ(Plugin().isSupported("pic.cut", HostHead({'C', 'U', 'T', '_', 'V'}).data()), 1)
        << "the five bytes are all it reads";
}

TEST(IsSupported, HeadValuesWithNothingAboveTheLow16BitsAreHandles) {
    EXPECT_EQ(Plugin().isSupported("pic.cut", reinterpret_cast<const void*>(uintptr_t{0xFFFF})), 0);
    EXPECT_EQ(Plugin().isSupported("pic.cut", reinterpret_cast<const void*>(uintptr_t{1})), 0);
    EXPECT_EQ(Plugin().isSupported("pic.cut", nullptr), 0);
}

// A head whose address has its low 16 bits clear: only the bits above count.
// In 64-bit builds it lies at a multiple of 2^32 when one is free, so that its
// low 32 bits are all zero and only the full pointer width tells it from a handle.
TEST(IsSupported, LooksAtTheWholePointer) {
    void* block = nullptr;
#ifdef _WIN64
    for (uint64_t high = 1; high < 4096 && block == nullptr; ++high) {
        block = VirtualAlloc(reinterpret_cast<void*>(high << 32), 4096, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
    }
    ASSERT_NE(block, nullptr) << "no free address at a multiple of 2^32";
    ASSERT_EQ(reinterpret_cast<uintptr_t>(block) & 0xFFFFFFFFu, 0u);
#else
    block = VirtualAlloc(nullptr, 4096, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
    ASSERT_NE(block, nullptr);
#endif
    ASSERT_EQ(reinterpret_cast<uintptr_t>(block) & 0xFFFF, 0u);
    std::memcpy(block, CutHead().data(), CutHead().size());
    EXPECT_EQ(Plugin().isSupported("pic.cut", block), 1) << "head at " << block;
    VirtualFree(block, 0, MEM_RELEASE);
}

}  // namespace
