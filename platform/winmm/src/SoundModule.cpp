#include "SoundModule.h"

#include <atomic>

#include "winbase.h"

namespace winmm {

namespace {

constexpr const char* kModuleName = "sound-output";

std::atomic<const SoundOutput*> loaded{nullptr};

const SoundOutput* load() {
    // A sound that cannot play is no error of the caller's: its last error stays as it was.
    const DWORD lastError = GetLastError();
    const SoundOutput* calls = nullptr;
    if (HMODULE module = LoadLibraryA(kModuleName)) {
        using Entry = const SoundOutput* (*)();
        const auto entry = reinterpret_cast<Entry>(
            reinterpret_cast<void (*)()>(GetProcAddress(module, WINMM_SOUND_OUTPUT_ENTRY)));
        calls = entry ? entry() : nullptr;
        if (!calls)
            FreeLibrary(module);
    }
    SetLastError(lastError);
    loaded.store(calls, std::memory_order_release);
    return calls;
}

} // namespace

const SoundOutput* soundOutput() {
    static const SoundOutput* const calls = load();
    return calls;
}

const SoundOutput* loadedSoundOutput() {
    return loaded.load(std::memory_order_acquire);
}

} // namespace winmm
