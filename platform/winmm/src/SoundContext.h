// The process's one connection to the desktop's sound service (libcanberra), shared by every
// thread that plays a sound.
#pragma once

#include <canberra.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>

namespace winmm {

struct SoundPropertiesDeleter {
    void operator()(ca_proplist* properties) const { ca_proplist_destroy(properties); }
};
// What to play: the event id of the desktop's sound theme, a file, or both (the event wins).
using SoundProperties = std::unique_ptr<ca_proplist, SoundPropertiesDeleter>;

// Empty properties, or none when out of memory.
SoundProperties makeSoundProperties();

class SoundContext {
public:
    // The process's context, made on first use.
    static SoundContext& process();

    SoundContext(const SoundContext&) = delete;
    SoundContext& operator=(const SoundContext&) = delete;

    // Starts the sound under the id and returns at once: libcanberra's result of the start
    // (CA_SUCCESS, or CA_ERROR_NOTFOUND for no such sound and for no sound device).
    int start(std::uint32_t id, const ca_proplist& properties);

    // Starts the sound under the id and, when it started, returns once it has ended or was
    // stopped. The result is that of the start.
    int playToEnd(std::uint32_t id, const ca_proplist& properties);

    // Stops every sound started under the id.
    void stop(std::uint32_t id);

    bool isPlaying(std::uint32_t id);

private:
    SoundContext();

    static void onFinished(ca_context* context, std::uint32_t id, int result, void* token);
    void finished(std::uintptr_t token, int result);

    int startSound(std::uint32_t id, const ca_proplist& properties, ca_finish_callback_t onEnd,
                   void* token);

    ca_context* context_ = nullptr; // null only when libcanberra could not make one
    // Until a sound has started, libcanberra may not be connected yet and has nothing to stop.
    std::atomic<bool> anyStarted_{false};

    // Sounds played to their end, by the token their end is reported with. The token, not a
    // pointer, goes to libcanberra, so a late report finds nothing rather than freed memory.
    std::mutex mutex_;
    std::condition_variable finishedChanged_;
    std::uintptr_t nextToken_ = 1;
    std::map<std::uintptr_t, std::optional<int>> endsAwaited_;
};

} // namespace winmm
