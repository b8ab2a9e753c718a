// The kernel services the exports use: the real Windows API in the DLL, the
// stand-in of standin/ in native builds. Both spell the same names and types.
#ifndef PICTURE_KERNEL_H
#define PICTURE_KERNEL_H

#ifdef _WIN32
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
#else
#include "standin/kernel_standin.h"
#endif

#endif
