// The DLL as a COM server: its module handle and the counts that tell
// DllCanUnloadNow whether anything of it is still in use.
#ifndef WIC_SERVER_SERVER_MODULE_H
#define WIC_SERVER_SERVER_MODULE_H

#include <windows.h>

// This DLL, as DllMain was given it.
HMODULE ServerModule();

// Each live object and each IClassFactory::LockServer(TRUE) holds the module.
void HoldModule();
void ReleaseModule();

#endif
