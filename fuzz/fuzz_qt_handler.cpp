// libFuzzer entry for the Qt plug-in's handler (loaders/qt) on a QBuffer, as
// a Qt program drives it: canRead, the size option, then read. It must
// agree with libcutload on every input: it claims exactly the data with the
// signature, opens exactly what libcutload decodes, and gives its rows.
#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QImageReader>
#include <QtGlobal>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "cutload.h"
#include "fuzz/cut_mutator.h"
#include "loaders/qt/cut_image_handler.h"

namespace {

void Fail(const char* what) {
    std::fprintf(stderr, "Qt handler: %s\n", what);
    std::abort();
}

// The handler's warnings for broken data would flood the run.
void Quiet(QtMsgType, const QMessageLogContext&, const QString&) {}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    qInstallMessageHandler(Quiet);
#if QT_VERSION >= QT_VERSION_CHECK(6, 0, 0)
    // Qt 6 refuses images over its allocation limit (128 MB by default, 2048
    // pixels by 16384 rows) before the handler decodes them; libcutload
    // decodes them all, so the two are compared without the limit.
    QImageReader::setAllocationLimit(0);
#endif
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    QBuffer buffer;
    buffer.setData(reinterpret_cast<const char*>(data), static_cast<int>(size));
    buffer.open(QIODevice::ReadOnly);
    CutImageHandler handler;
    handler.setDevice(&buffer);

    if (handler.canRead() != (cutload_has_signature(data, size) != 0)) Fail("canRead differs from the signature");
    const QSize claimed = handler.option(QImageIOHandler::Size).toSize();
    QImage image;
    const bool opened = handler.read(&image);

    cutload_info info{};
    std::vector<uint8_t> rows;
    bool decodes = cutload_read_info(data, size, &info) == CUTLOAD_OK;
    if (decodes) {
        rows.resize(size_t{info.row_bytes} * info.height);
        decodes = cutload_decode(data, size, rows.data(), info.row_bytes, nullptr) == CUTLOAD_OK;
    }
    if (opened != decodes) Fail(opened ? "opened what libcutload refuses" : "refused what libcutload decodes");
    if (!opened) return 0;

    const QSize size2d(static_cast<int>(info.width), static_cast<int>(info.height));
    if (claimed != size2d || image.size() != size2d) Fail("the size differs from the header's");
    if (image.format() != QImage::Format_Mono || image.colorCount() != 2) Fail("not a two-colour Format_Mono image");
    for (uint32_t y = 0; y < info.height; ++y) {
        const uchar* line = image.constScanLine(static_cast<int>(y));
        if (std::memcmp(line, rows.data() + size_t{y} * info.row_bytes, info.row_bytes) != 0)
            Fail("a row differs from libcutload's");
        for (qsizetype pad = info.row_bytes; pad < image.bytesPerLine(); ++pad) {
            if (line[pad] != 0) Fail("a row's padding is not zero");
        }
    }
    return 0;
}

extern "C" size_t LLVMFuzzerCustomMutator(uint8_t* data, size_t size, size_t maxSize, unsigned seed) {
    return MutateCutPictureOrBytes(data, size, maxSize, seed);
}
