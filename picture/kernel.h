// The kernel services the exports use: the real Windows API in the DLL, the
// stand-in of standin/ in native builds. Both spell the same names and types;
// the interface's header chooses between them.
#ifndef PICTURE_KERNEL_H
#define PICTURE_KERNEL_H

#include "protocol/spi_interface.h"

#endif
