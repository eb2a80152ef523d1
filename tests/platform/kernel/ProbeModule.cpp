// A module the kernel tests load: it tells which copy was loaded, and reaches the last error
// through the kernel library as every module of the program does.
#include <windows.h>

#define PROBE_EXPORT extern "C" __attribute__((visibility("default")))

PROBE_EXPORT const char* ModuleTag() {
    return PROBE_MODULE_TAG;
}

PROBE_EXPORT void SetErrorFromModule(DWORD code) {
    SetLastError(code);
}
