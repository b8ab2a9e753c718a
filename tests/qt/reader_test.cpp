// The plug-in as Qt programs meet it: through QImageReader, found by
// QT_PLUGIN_PATH in the build folder, on files, buffers and pipes.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QFile>
#include <QImageReader>
#include <QImageWriter>
#include <QtGlobal>

#include <atomic>
#include <cstdlib>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "cutload.h"
#include "tests/qt/qt_test_support.h"
#include "tests/qt/test_devices.h"
#include "tests/support/cut_fixtures.h"
#include "tests/support/fuzz_inputs.h"
#include "tests/support/temp_folder.h"

namespace {

const std::string kSamples = CUTLOAD_SOURCE_DIR "/samples/";

// Where the picture comes from. Every one leaves the format to be found
// from the content.
enum class Source { kFileName, kFileNamedPng, kBuffer, kBufferPastOtherData, kPipeInSlices, kDataStillComing, kRealPipe };

const char* SourceName(Source source) {
    switch (source) {
        case Source::kFileName: return "file";
        case Source::kFileNamedPng: return "file_named_png";
        case Source::kBuffer: return "buffer";
        case Source::kBufferPastOtherData: return "buffer_past_other_data";
        case Source::kPipeInSlices: return "pipe_in_slices";
        case Source::kDataStillComing: return "data_still_coming";
        case Source::kRealPipe: return "real_pipe";
    }
    return "?";
}

// A QImageReader on the bytes, by way of the source, and what it reads from.
class SourceUnderTest {
public:
    SourceUnderTest(Source source, const QByteArray& bytes, const TempFolder& folder) {
        switch (source) {
            case Source::kFileName:
            case Source::kFileNamedPng: {
                const std::string name = source == Source::kFileName ? "picture.cut" : "picture.png";
                const std::vector<uint8_t> data(bytes.begin(), bytes.end());
                reader_ = std::make_unique<QImageReader>(QString::fromStdString(folder.Write(name, data)));
                return;
            }
            case Source::kBuffer: {
                auto buffer = std::make_unique<QBuffer>();
                buffer->setData(bytes);
                buffer->open(QIODevice::ReadOnly);
                device_ = std::move(buffer);
                break;
            }
            case Source::kBufferPastOtherData: {
                // The picture inside other data, the device at its first byte.
                auto buffer = std::make_unique<QBuffer>();
                buffer->setData(QByteArray("other data") + bytes);
                buffer->open(QIODevice::ReadOnly);
                buffer->seek(10);
                device_ = std::move(buffer);
                break;
            }
            case Source::kPipeInSlices: device_ = std::make_unique<SequentialBytes>(bytes, 7, false); break;
            case Source::kDataStillComing: device_ = std::make_unique<SequentialBytes>(bytes, 64, true); break;
            case Source::kRealPipe: pipe_ = std::make_unique<PipeReader>(bytes); break;
        }
        reader_ = std::make_unique<QImageReader>(pipe_ ? &pipe_->device() : device_.get());
    }
    QImageReader& reader() { return *reader_; }

private:
    std::unique_ptr<QIODevice> device_;
    std::unique_ptr<PipeReader> pipe_;
    std::unique_ptr<QImageReader> reader_;  // last: goes before what it reads
};

// A sample, compared with cutconv's PNG of it, or a random picture of this
// size, compared with the picture the encoder was given.
struct PictureCase {
    const char* name;
    const char* sample;
    uint32_t width;
    uint32_t height;
    double changeOdds;
};

const PictureCase kPictures[] = {
    {"checker", "checker.cut", 0, 0, 0},
    {"gradient", "gradient.cut", 0, 0, 0},
    {"rings", "rings.cut", 0, 0, 0},
    {"one_pixel", nullptr, 1, 1, 0.5},
    {"narrower_than_a_byte", nullptr, 7, 3, 0.5},
    {"one_byte_wide", nullptr, 8, 1, 0.9},
    {"one_bit_past_a_byte", nullptr, 9, 17, 0.5},
    {"rows_padded_by_qt", nullptr, 33, 20, 0.5},
    {"one_less_than_256", nullptr, 255, 9, 0.3},
    {"one_less_than_widest", nullptr, 2047, 5, 0.1},
    {"widest", nullptr, 2048, 40, 0.05},
};

void PrintTo(const PictureCase& picture, std::ostream* out) { *out << picture.name; }
void PrintTo(Source source, std::ostream* out) { *out << SourceName(source); }

class ReadsEveryPicture : public ::testing::TestWithParam<std::tuple<PictureCase, Source>> {};

TEST_P(ReadsEveryPicture, AsLibcutloadDecodesIt) {
    const PictureCase& picture = std::get<0>(GetParam());
    TempFolder folder;
    std::vector<uint8_t> bytes;
    QImage expected;
    if (picture.sample != nullptr) {
        bytes = ReadFileBytes(kSamples + picture.sample);
        expected = CutconvPng(kSamples + picture.sample, folder.PathOf("expected.png"));
    } else {
        std::mt19937 random(picture.width * 65536 + picture.height);
        const TestPicture source = RandomPicture(random, picture.width, picture.height, picture.changeOdds);
        bytes = EncodeForTest(source);
        expected = ExpectedImage(source);
    }
    SourceUnderTest input(std::get<1>(GetParam()), ToByteArray(bytes), folder);
    QImageReader& reader = input.reader();
    CutWarnings warnings;

    // What a viewer asks before it reads, none of which may use up the data.
    EXPECT_EQ(reader.format(), QByteArray("cut"));
    EXPECT_TRUE(reader.supportsOption(QImageIOHandler::Size));
    EXPECT_TRUE(reader.supportsOption(QImageIOHandler::ImageFormat));
    EXPECT_EQ(reader.size(), expected.size());
    EXPECT_EQ(reader.imageFormat(), QImage::Format_Mono);

    const QImage image = reader.read();
    ASSERT_FALSE(image.isNull()) << reader.errorString().toStdString() << ": " << warnings.all().toStdString();
    ExpectMonoBlackAndWhite(image);
    ExpectSamePixels(image, expected);
    EXPECT_EQ(reader.size(), expected.size()) << "after the read, which used the data up";
    EXPECT_EQ(warnings.all(), QString());
}

INSTANTIATE_TEST_SUITE_P(
    FromEverySource, ReadsEveryPicture,
    ::testing::Combine(::testing::ValuesIn(kPictures),
                       ::testing::Values(Source::kFileName, Source::kFileNamedPng, Source::kBuffer,
                                         Source::kBufferPastOtherData, Source::kPipeInSlices, Source::kDataStillComing, Source::kRealPipe)),
    [](const ::testing::TestParamInfo<ReadsEveryPicture::ParamType>& param) {
        return std::string(std::get<0>(param.param).name) + "_from_" + SourceName(std::get<1>(param.param));
    });

QByteArray PngBytes() {
    QImage image(4, 4, QImage::Format_Mono);
    image.fill(1);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter(&buffer, "png").write(image);
    return png;
}

TEST(ImageFormatFromContent, IsCutForTheSignatureAloneAndUsesUpNothing) {
    const struct {
        const char* name;
        QByteArray bytes;
        QByteArray format;
    } cases[] = {
        {"a sample", ToByteArray(ReadFileBytes(kSamples + "rings.cut")), "cut"},
        // Naming the format needs no valid header: read() says what is wrong.
        {"the signature and zeros", ToByteArray(PaddedTo({'C', 'U', 'T', '_', 'V'}, 64)), "cut"},
        {"the signature alone", "CUT_V", "cut"},
        {"one letter off", ToByteArray(PaddedTo({'C', 'U', 'T', '_', 'v'}, 64)), ""},
        {"shorter than the signature", "CUT_", ""},
        {"a PNG", PngBytes(), "png"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QBuffer buffer;
        buffer.setData(c.bytes);
        buffer.open(QIODevice::ReadOnly);
        EXPECT_EQ(QImageReader::imageFormat(&buffer), c.format);
        EXPECT_EQ(buffer.pos(), 0);

        // Two bytes a read: fewer than the signature. Only where the format
        // is ours: on other data, Qt's own readers peek as they do.
        if (c.format != "cut") continue;
        SequentialBytes pipe(c.bytes, 2, false);
        EXPECT_EQ(QImageReader::imageFormat(&pipe), c.format);
        EXPECT_EQ(pipe.readAll(), c.bytes);
    }
}

TEST(PluginMetadata, NamesTheFormatAndItsFileType) {
    EXPECT_TRUE(QImageReader::supportedImageFormats().contains("cut"));
    EXPECT_TRUE(QImageReader::supportedMimeTypes().contains("image/x-monochrome-cut"));
    EXPECT_EQ(QImageReader::imageFormatsForMimeType("image/x-monochrome-cut"), QList<QByteArray>{"cut"});
}

// Bytes that are no picture the plug-in can give, and the reason it states.
struct FailureCase {
    const char* name;
    std::vector<uint8_t> bytes;
    const char* format;  // nullptr: found from the content
    const char* reason;
};

std::vector<uint8_t> FirstBytes(const std::string& path, size_t count) {
    std::vector<uint8_t> bytes = ReadFileBytes(path);
    bytes.resize(count);
    return bytes;
}

TEST(BrokenPictures, FailWithTheReason) {
    const FailureCase cases[] = {
        {"too short", PaddedTo(CutData(8, 1, {1}), 63), nullptr,
         "too short for a CUT picture (fewer than 64 bytes)"},
        {"not CUT, named as CUT", PaddedTo({'G', 'I', 'F', '8', '9', 'a'}, 64), "cut",
         "not a CUT picture (the data does not begin with \"CUT_V\")"},
        {"too wide", PaddedTo(CutData(2049, 1, {1}), 64), nullptr,
         "wider than the 2048 pixels the decoder reads"},
        {"no width", PaddedTo(CutData(0, 3, {1, 1, 1}), 64), nullptr,
         "a picture without pixels (width or height 0)"},
        {"no rows", PaddedTo(CutData(8, 0, {}), 64), nullptr, "a picture without pixels (width or height 0)"},
        {"truncated", FirstBytes(kSamples + "rings.cut", 300), nullptr,
         "broken data: row 21: the record runs past the end of the data (needs 11 bytes, 5 left); "
         "the record starts at byte 295"},
        {"a record of length 0", PaddedTo(CutData(8, 2, {1, 0}), 64), nullptr,
         "broken data: row 1: the record's length byte is 0; the record starts at byte 53"},
        {"a flag without its literal", PaddedTo(CutData(8, 1, {2, 0x80}), 64), nullptr,
         "broken data: row 0: the flag bits call for more literal bytes than the record holds"},
    };
    for (const FailureCase& c : cases) {
        SCOPED_TRACE(c.name);
        QBuffer buffer;
        buffer.setData(ToByteArray(c.bytes));
        buffer.open(QIODevice::ReadOnly);
        QImageReader reader(&buffer, c.format);
        CutWarnings warnings;
        // The size a viewer asks first: the header's, or none for a header
        // that refuses the picture (not what a refused header claims).
        cutload_info header;
        if (cutload_read_info(c.bytes.data(), c.bytes.size(), &header) == CUTLOAD_OK) {
            EXPECT_EQ(reader.size(), QSize(static_cast<int>(header.width), static_cast<int>(header.height)));
        } else {
            EXPECT_FALSE(reader.size().isValid()) << reader.size().width() << " x " << reader.size().height();
        }
        QImage image(1, 1, QImage::Format_Mono);
        EXPECT_FALSE(reader.read(&image));
        EXPECT_EQ(image.size(), QSize(1, 1)) << "a failed read replaced the image";
        EXPECT_EQ(reader.error(), QImageReader::InvalidDataError);
        EXPECT_TRUE(warnings.all().contains(QStringLiteral("CUT picture: cannot read the picture: ") + c.reason))
            << warnings.all().toStdString();
    }
}

TEST(BrokenPictures, TheWarningNamesTheFile) {
    TempFolder folder;
    const std::string path = folder.Write("damaged.cut", FirstBytes(kSamples + "rings.cut", 300));
    QImageReader reader(QString::fromStdString(path));
    CutWarnings warnings;
    EXPECT_TRUE(reader.read().isNull());
    EXPECT_TRUE(warnings.all().startsWith(QString::fromStdString(path) + ": cannot read the picture: broken data: row 21:"))
        << warnings.all().toStdString();
}

TEST(BrokenPictures, AFailingDeviceIsNotTakenForTheEndOfTheData) {
    FailingFile device(ToByteArray(ReadFileBytes(kSamples + "rings.cut")), 100);
    QImageReader reader(&device);
    CutWarnings warnings;
    EXPECT_TRUE(reader.read().isNull());
    EXPECT_TRUE(warnings.all().endsWith(": cannot read the picture: the device could not be read: input/output error"))
        << warnings.all().toStdString();
}

// A writer that pauses, or keeps its end open after the picture (a program
// with more to send, a connection kept alive): the read takes the picture's
// bytes up to its last record, whatever their number, and never waits for
// the end of the data.
TEST(SequentialDevices, AReadStopsAtTheLastRecordAndNeverWaitsPastIt) {
    std::mt19937 random(64);
    const TestPicture picture = RandomPicture(random, 2048, 1000, 0.2);
    const QByteArray bytes = ToByteArray(EncodeForTest(picture));
    ASSERT_GT(bytes.size(), 64 * 1024) << "more than the first buffer of a pipe's data";
    const QByteArray after("what the writer sends next");
    {
        SCOPED_TRACE("a pipe whose writer pauses halfway and keeps it open");
        PipeReader pipe(bytes + after, PipeWriting{bytes.size() / 2, true, true});
        CutWarnings warnings;
        const QImage image = QImageReader(&pipe.device(), "cut").read();
        EXPECT_TRUE(pipe.ReaderDone()) << "the read waited until the writer closed the pipe";
        ASSERT_FALSE(image.isNull()) << warnings.all().toStdString();
        ExpectSameBits(image, picture);
        QByteArray next;
        for (QByteArray piece; next.size() < after.size() && !(piece = pipe.device().read(after.size() - next.size())).isEmpty();)
            next += piece;
        EXPECT_EQ(next, after) << "the read took bytes after the picture";
    }
    {
        SCOPED_TRACE("a connection whose data comes in pieces and stays open");
        SequentialBytes connection(bytes + after, 4000, true, true);
        CutWarnings warnings;
        const QImage image = QImageReader(&connection, "cut").read();
        ASSERT_FALSE(image.isNull()) << warnings.all().toStdString();
        ExpectSameBits(image, picture);
        EXPECT_EQ(connection.waitsAfterTheLastByte(), 0);
    }
}

// The picture QImageReader reads from a QBuffer of the bytes; the format
// from the content unless one is named.
QImage ReadBuffer(const QByteArray& bytes, const char* format = nullptr) {
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    return QImageReader(&buffer, format).read();
}

// Viewers and thumbnailers read many pictures at once, each thread with its
// own reader; the plug-in keeps no state between them.
TEST(ManyThreads, ReadAtOnceAndGetTheirOwnPictures) {
    std::vector<QByteArray> pictures;
    std::vector<QImage> expected;
    for (const char* sample : {"checker.cut", "gradient.cut", "rings.cut"}) {
        pictures.push_back(ToByteArray(ReadFileBytes(kSamples + sample)));
        expected.push_back(ReadBuffer(pictures.back()));
        ASSERT_FALSE(expected.back().isNull());
    }
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < 30; ++i) {
                const size_t which = static_cast<size_t>(t + i) % pictures.size();
                if (ReadBuffer(pictures[which]) != expected[which]) ++wrong;
            }
        });
    }
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(wrong.load(), 0);
}

// The plug-in through QImageReader as a fuzz target: it opens exactly what
// libcutload decodes. Qt 6's allocation limit is lifted around it (see
// QtAllocationLimitLifted), as in fuzz_qt_handler.
const char* OpensWhatLibcutloadDecodes(const uint8_t* data, size_t size) {
    cutload_info info{};
    bool decodes = cutload_read_info(data, size, &info) == CUTLOAD_OK;
    if (decodes) {
        std::vector<uint8_t> rows(size_t{info.row_bytes} * info.height);
        decodes = cutload_decode(data, size, rows.data(), info.row_bytes, nullptr) == CUTLOAD_OK;
    }
    QBuffer buffer;
    buffer.setData(reinterpret_cast<const char*>(data), static_cast<int>(size));
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, "cut");
    CutWarnings warnings;
    const bool opened = !reader.read().isNull();
    if (!opened && reader.error() == QImageReader::UnsupportedFormatError) return "the plug-in did not read it";
    if (opened != decodes) return opened ? "opened what libcutload refuses" : "refused what libcutload decodes";
    return nullptr;
}

const std::vector<FuzzTarget> kFuzzTargets = {{"QImageReader", OpensWhatLibcutloadDecodes}};

// Qt 6 refuses pictures over its allocation limit that libcutload decodes;
// Qt 5 has no limit.
class QtAllocationLimitLifted {
public:
    QtAllocationLimitLifted() : before_(SetLimit(0)) {}
    ~QtAllocationLimitLifted() { SetLimit(before_); }

private:
    // The limit in megabytes, 0 for none; returns the one before.
    static int SetLimit(int megabytes) {
#if QT_VERSION >= QT_VERSION_CHECK(6, 0, 0)
        const int before = QImageReader::allocationLimit();
        QImageReader::setAllocationLimit(megabytes);
        return before;
#else
        return megabytes;
#endif
    }
    int before_;
};

// The seed pictures and the kept findings of every fuzz target.
TEST(FuzzInputs, SeedsOpenExactlyWhatLibcutloadDecodes) {
    const QtAllocationLimitLifted unlimited;
    ReplayFuzzInputs(FuzzFolder() / "corpus" / "get_picture", kFuzzTargets, 10);
}

TEST(FuzzInputs, KeptCrashersOpenExactlyWhatLibcutloadDecodes) {
    const QtAllocationLimitLifted unlimited;
    ReplayKeptCrashers(kFuzzTargets);
}

#if QT_VERSION >= QT_VERSION_CHECK(6, 0, 0)
// The tallest and widest picture there can be. Qt 6 counts at least 32 bits
// a pixel against its allocation limit, 512 MB here, above its default 128.
TestPicture LargestPicture() {
    std::mt19937 random(2048);
    return RandomPicture(random, CUTLOAD_MAX_WIDTH, CUTLOAD_MAX_HEIGHT, 0.01);
}
constexpr int kLargestPictureMegabytes = 512;

// Reads the picture through a buffer: whole when it opens, else refused
// with Qt's limit in the warning.
void ExpectLargestPicture(const TestPicture& picture, const std::vector<uint8_t>& bytes, bool opens) {
    CutWarnings warnings;
    const QImage image = ReadBuffer(ToByteArray(bytes));
    if (!opens) {
        EXPECT_TRUE(image.isNull());
        EXPECT_TRUE(warnings.all().contains(QStringLiteral("cannot allocate a picture of 2048 x 65535 pixels within "
                                                           "Qt's allocation limit of %1 MB")
                                                .arg(QImageReader::allocationLimit())))
            << warnings.all().toStdString();
        return;
    }
    ASSERT_FALSE(image.isNull()) << warnings.all().toStdString();
    ExpectMonoBlackAndWhite(image);
    ExpectSameBits(image, picture);
}

TEST(LargestPicture, OpensWhenTheAllocationLimitAllowsIt) {
    const TestPicture picture = LargestPicture();
    const std::vector<uint8_t> bytes = EncodeForTest(picture);
    const int limitBefore = QImageReader::allocationLimit();
    for (const auto& [limit, opens] : {std::pair{128, false}, std::pair{kLargestPictureMegabytes - 1, false},
                                       std::pair{kLargestPictureMegabytes, true}, std::pair{0, true}}) {
        SCOPED_TRACE(limit);
        QImageReader::setAllocationLimit(limit);
        ExpectLargestPicture(picture, bytes, opens);
    }
    QImageReader::setAllocationLimit(limitBefore);
}

// Run by ctest twice: as it is (Qt's default limit), and with
// QT_IMAGEIO_MAXALLOC set as the README tells a user to set it.
TEST(LargestPicture, FollowsTheLimitTheEnvironmentSets) {
    const char* environment = std::getenv("QT_IMAGEIO_MAXALLOC");
    const int limit = QImageReader::allocationLimit();
    EXPECT_EQ(limit, environment != nullptr ? std::atoi(environment) : 128);
    const TestPicture picture = LargestPicture();
    ExpectLargestPicture(picture, EncodeForTest(picture), limit == 0 || limit >= kLargestPictureMegabytes);
}
#endif

}  // namespace
