// 32-bit only: every export removes its own arguments from the stack, as the
// Windows API calling convention requires. A host compiled for that convention
// does not clean up after the call, so an export built with the C convention
// would leave the host's stack pointer off by its argument bytes.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "tests/support/cut_fixtures.h"
#include "tests/windows/plugin_under_test.h"

// Calls `function` with `count` 32-bit arguments pushed right to left, the way
// a host does, and does not pop them afterwards. Returns the bytes the call
// left on the stack: 0 when the function removed its arguments, 4 x count when
// it left them to the caller. The function's own result goes to *result.
extern "C" int CallWithoutCleanup(const void* function, const uint32_t* arguments, int count,
                                  int* result);

asm(R"(
    .text
    .globl _CallWithoutCleanup
    .def _CallWithoutCleanup; .scl 2; .type 32; .endef
_CallWithoutCleanup:
    pushl %ebp
    movl %esp, %ebp
    pushl %ebx
    pushl %esi
    movl 12(%ebp), %esi
    movl 16(%ebp), %ecx
    movl %esp, %ebx
1:  testl %ecx, %ecx
    jz 2f
    decl %ecx
    pushl (%esi,%ecx,4)
    jmp 1b
2:  call *8(%ebp)
    movl 20(%ebp), %ecx
    movl %eax, (%ecx)
    movl %ebx, %eax
    subl %esp, %eax
    movl %ebx, %esp
    popl %esi
    popl %ebx
    popl %ebp
    ret
)");

namespace {

extern "C" __attribute__((noinline)) int __cdecl SumLeftToCaller(int a, int b) { return a + b; }
extern "C" __attribute__((noinline)) int __stdcall SumRemovingArguments(int a, int b) { return a + b; }

uint32_t Word(const void* pointer) { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(pointer)); }

TEST(StackCleanup, TheProbeTellsTheTwoConventionsApart) {
    const uint32_t arguments[] = {2, 3};
    int result = 0;
    EXPECT_EQ(CallWithoutCleanup(reinterpret_cast<const void*>(&SumLeftToCaller), arguments, 2, &result), 8);
    EXPECT_EQ(result, 5);
    EXPECT_EQ(CallWithoutCleanup(reinterpret_cast<const void*>(&SumRemovingArguments), arguments, 2, &result), 0);
    EXPECT_EQ(result, 5);
}

TEST(StackCleanup, EveryExportRemovesItsOwnArguments) {
    const std::vector<uint8_t> picture = PaddedTo(CutData(16, 2, {1, 1}), 2048);
    HLOCAL info = nullptr;
    HLOCAL bits = nullptr;
    HLOCAL wideInfo = nullptr;
    HLOCAL wideBits = nullptr;
    PictureInfo record;
    char text[8];
    wchar_t wideText[8];

    struct Case {
        const char* name;
        std::vector<uint32_t> arguments;
        int expectedResult;
    };
    const Case cases[] = {
        {"IsSupported", {Word("pic.cut"), Word(picture.data())}, 1},
        {"GetPicture",
         {Word(picture.data()), static_cast<uint32_t>(picture.size()), 1, Word(&info), Word(&bits), 0, 0},
         0},
        {"GetPictureInfo", {Word(picture.data()), static_cast<uint32_t>(picture.size()), 1, Word(&record)}, 0},
        {"GetPluginInfo", {0, Word(text), sizeof text}, 4},
        {"GetPreview", {0, 0, 0, 0, 0, 0, 0}, -1},
        {"IsSupportedW", {Word(L"pic.cut"), Word(picture.data())}, 1},
        {"GetPictureW",
         {Word(picture.data()), static_cast<uint32_t>(picture.size()), 1, Word(&wideInfo), Word(&wideBits), 0, 0},
         0},
        {"GetPictureInfoW", {Word(picture.data()), static_cast<uint32_t>(picture.size()), 1, Word(&record)}, 0},
        {"GetPluginInfoW", {0, Word(wideText), 8}, 4},
        {"GetPreviewW", {0, 0, 0, 0, 0, 0, 0}, -1},
    };
    for (const Case& c : cases) {
        const void* function = reinterpret_cast<const void*>(GetProcAddress(Plugin().module, c.name));
        ASSERT_NE(function, nullptr) << c.name;
        int result = 12345;
        EXPECT_EQ(CallWithoutCleanup(function, c.arguments.data(), static_cast<int>(c.arguments.size()), &result), 0)
            << c.name << " leaves its arguments on the stack";
        EXPECT_EQ(result, c.expectedResult) << c.name;
    }
    for (const HLOCAL block : {info, bits, wideInfo, wideBits}) {
        ASSERT_NE(block, nullptr);
        EXPECT_EQ(LocalFree(block), nullptr);
    }
}

}  // namespace
