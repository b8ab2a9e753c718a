// The module's entry function: the loader's notifications need no work here,
// since the plug-in keeps no state between calls.
#include "picture/kernel.h"

extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD, LPVOID) { return TRUE; }
