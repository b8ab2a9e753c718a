// The header query shared by the ANSI and the wide-name exports.
#ifndef PICTURE_GET_PICTURE_INFO_H
#define PICTURE_GET_PICTURE_INFO_H

#include "picture/input_source.h"
#include "protocol/spi_interface.h"

// Fills *info from the input's CUT header; see GetPictureInfo.
int GetPictureInfoFromInput(const InputSource& input, PictureInfo* info);

#endif
