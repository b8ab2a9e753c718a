// A COM stream as the input layer's ByteSource.
#ifndef WIC_SERVER_STREAM_SOURCE_H
#define WIC_SERVER_STREAM_SOURCE_H

#include <objidl.h>

#include "input/picture_load.h"

// Reads `stream` from where it stands; `size` is what its Stat says is left
// from there, when it says.
ByteSource StreamSource(IStream* stream);

// Moves the stream to its start. Clients hand the decoder streams at any
// position (Wine's factory leaves them where its pattern check ended).
HRESULT RewindStream(IStream* stream);

// The stream's position, to put it back with RestoreStreamPosition.
HRESULT StreamPosition(IStream* stream, ULARGE_INTEGER* position);
HRESULT RestoreStreamPosition(IStream* stream, ULARGE_INTEGER position);

#endif
