// The DLL's entry points as a COM server: DllMain, DllGetClassObject,
// DllCanUnloadNow, and the decoder's class factory. DllRegisterServer and
// DllUnregisterServer are in registration.cpp.
#include "server/server_module.h"

#include <objbase.h>

#include "input/byte_block.h"
#include "registration/identity.h"
#include "server/cut_decoder.h"

namespace {

constexpr CLSID kDecoderClsid = CUTLOAD_WIC_DECODER_CLSID;

HMODULE gModule = nullptr;
LONG gHolds = 0;

// One factory for the life of the DLL: a reference to it holds the module.
class DecoderFactory final : public IClassFactory {
public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override {
        if (object == nullptr) return E_POINTER;
        if (iid == IID_IUnknown || iid == IID_IClassFactory) {
            *object = static_cast<IClassFactory*>(this);
            AddRef();
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override {
        HoldModule();
        return 2;
    }
    ULONG STDMETHODCALLTYPE Release() override {
        ReleaseModule();
        return 1;
    }
    HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* outer, REFIID iid, void** object) override {
        if (object == nullptr) return E_POINTER;
        *object = nullptr;
        if (outer != nullptr) return CLASS_E_NOAGGREGATION;
        return CutDecoder::Create(iid, object);
    }
    HRESULT STDMETHODCALLTYPE LockServer(BOOL lock) override {
        if (lock) {
            HoldModule();
        } else {
            ReleaseModule();
        }
        return S_OK;
    }
};

DecoderFactory gFactory;

}  // namespace

HMODULE ServerModule() { return gModule; }
void HoldModule() { InterlockedIncrement(&gHolds); }
void ReleaseModule() { InterlockedDecrement(&gHolds); }

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved) {
    if (reason == DLL_PROCESS_ATTACH) {
        gModule = instance;
        DisableThreadLibraryCalls(instance);
    } else if (reason == DLL_PROCESS_DETACH && reserved == nullptr) {
        // Unloaded by FreeLibrary, not at the process's end: give back
        // the blocks kept for the next decoder.
        FreeKeptBlocks();
    }
    return TRUE;
}

extern "C" HRESULT STDAPICALLTYPE DllGetClassObject(REFCLSID clsid, REFIID iid, void** object) {
    if (object == nullptr) return E_POINTER;
    *object = nullptr;
    if (clsid != kDecoderClsid) return CLASS_E_CLASSNOTAVAILABLE;
    return gFactory.QueryInterface(iid, object);
}

extern "C" HRESULT STDAPICALLTYPE DllCanUnloadNow() {
    return InterlockedCompareExchange(&gHolds, 0, 0) == 0 ? S_OK : S_FALSE;
}
