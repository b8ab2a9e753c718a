/*
 * Lets the input layer pull bytes from a COM stream through a plain callback, with the IStream
 * pointer as its context. Reading starts at the stream's current position, so any rewind has to
 * come before StreamSource, which measures the bytes left at that moment.
 */
#include "server/stream_source.h"

#include <algorithm>

namespace {

// IStream::Read takes a ULONG count.
constexpr size_t kLargestRead = 0x40000000;

int32_t ReadStream(void* context, uint8_t* buffer, size_t capacity, size_t* got) {
    IStream* stream = static_cast<IStream*>(context);
    ULONG read = 0;
    // Without the cap, a capacity of 0x100000000 would be cast to a count of 0.
    const HRESULT result = stream->Read(buffer, static_cast<ULONG>(std::min(capacity, kLargestRead)), &read);
    // S_FALSE is a short read at the end, which the count says.
    if (FAILED(result)) return result;
    *got = read;
    return 0;
}

uint64_t BytesLeft(IStream* stream) {
    STATSTG stat = {};
    ULARGE_INTEGER position = {};
    if (FAILED(stream->Stat(&stat, STATFLAG_NONAME)) || FAILED(StreamPosition(stream, &position)))
        return kUnknownSourceSize;
    // A stream may stand past its end: with size 10 and position 12, the unsigned subtraction
    // would wrap to a huge count.
    if (stat.cbSize.QuadPart < position.QuadPart) return 0;
    return stat.cbSize.QuadPart - position.QuadPart;
}

}  // namespace

ByteSource StreamSource(IStream* stream) { return ByteSource{ReadStream, stream, BytesLeft(stream)}; }

HRESULT RewindStream(IStream* stream) {
    LARGE_INTEGER start = {};
    return stream->Seek(start, STREAM_SEEK_SET, nullptr);
}

HRESULT StreamPosition(IStream* stream, ULARGE_INTEGER* position) {
    LARGE_INTEGER none = {};
    return stream->Seek(none, STREAM_SEEK_CUR, position);
}

HRESULT RestoreStreamPosition(IStream* stream, ULARGE_INTEGER position) {
    LARGE_INTEGER to;
    to.QuadPart = static_cast<LONGLONG>(position.QuadPart);
    return stream->Seek(to, STREAM_SEEK_SET, nullptr);
}
