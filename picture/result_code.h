// The one table that turns the library's statuses into the plug-in's result
// codes (protocol/spi_interface.h names them).
#ifndef PICTURE_RESULT_CODE_H
#define PICTURE_RESULT_CODE_H

#include "cutload.h"
#include "protocol/spi_interface.h"

// What GetPicture returns for a status of the library.
ResultCode PictureResultOf(cutload_status status);

// What GetPictureInfo returns for a status of the library's header check.
ResultCode InfoResultOf(cutload_status status);

#endif
