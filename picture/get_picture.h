// The picture decode shared by the ANSI and the wide-name exports.
#ifndef PICTURE_GET_PICTURE_H
#define PICTURE_GET_PICTURE_H

#include "picture/input_source.h"

// Decodes the input into an info block and a bits block; see GetPicture.
int GetPictureFromInput(const InputSource& input, HLOCAL* infoOut, HLOCAL* bitsOut);

#endif
