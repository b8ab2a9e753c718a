// After unregistration: WIC knows no decoder for CUT pictures any more.
#include <gtest/gtest.h>

#include "tests/support/cut_fixtures.h"
#include "tests/wic/windows/wic_client.h"
#include "tests/windows/test_files.h"

namespace {

// The type is looked for in three ways: in WIC's list of decoders, from a file name, and from a
// bare stream.
TEST(Unregistered, WicFindsNoDecoderForTheType) {
    EXPECT_EQ(CutDecoderInfo(), nullptr);
    const std::vector<uint8_t> data = PaddedTo(CutData(8, 1, {0x01}), 64);
    const std::string path = TestFilePath("unregistered.cut");
    WriteTestFile(path, data);
    ComPtr<IWICBitmapDecoder> decoder;
    EXPECT_EQ(Factory()->CreateDecoderFromFilename(Wide(path).c_str(), nullptr, GENERIC_READ,
                                                   WICDecodeMetadataCacheOnDemand, &decoder),
              WINCODEC_ERR_COMPONENTNOTFOUND);
    // The same bytes now come without a file name, so only their content can lead WIC to a
    // decoder. The MemoryStream must outlive the call because the stream reads from the bytes it
    // holds.
    MemoryStream memory = StreamOver(data);
    EXPECT_EQ(Factory()->CreateDecoderFromStream(memory.stream.Get(), nullptr, WICDecodeMetadataCacheOnDemand,
                                                 &decoder),
              WINCODEC_ERR_COMPONENTNOTFOUND);
}

}  // namespace
