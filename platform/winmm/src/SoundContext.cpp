#include "SoundContext.h"

#include <alsa/asoundlib.h>

#include <chrono>

namespace winmm {

namespace {

// How often a wait for a sound's end checks that the sound still plays: a guard against an
// end that is never reported, so a caller can never hang.
constexpr std::chrono::milliseconds kPlayingCheckInterval{250};

// ALSA reports a missing or busy sound device on standard error. Having no device is a normal
// case here, and the program has no other use for ALSA: its messages go nowhere.
void discardAlsaMessage(const char* /*file*/, int /*line*/, const char* /*function*/, int /*error*/,
                        const char* /*format*/, ...) {}

} // namespace

SoundProperties makeSoundProperties() {
    ca_proplist* properties = nullptr;
    if (ca_proplist_create(&properties) != CA_SUCCESS)
        return {};
    return SoundProperties(properties);
}

SoundContext& SoundContext::process() {
    // Never destroyed: libcanberra's playback threads may still report a sound's end while the
    // process exits, and destroying the context at exit would race them.
    static SoundContext* const context = new SoundContext();
    return *context;
}

SoundContext::SoundContext() {
    // Before libcanberra loads its ALSA driver, so that not even the first open is reported.
    snd_lib_error_set_handler(&discardAlsaMessage);
    // The driver is libcanberra's choice (the sound server where one runs, else ALSA) unless
    // CANBERRA_DRIVER names one; the device opens on the first sound.
    if (ca_context_create(&context_) != CA_SUCCESS)
        context_ = nullptr;
}

int SoundContext::startSound(std::uint32_t id, const ca_proplist& properties,
                             ca_finish_callback_t onEnd, void* token) {
    if (!context_)
        return CA_ERROR_STATE;
    // libcanberra does not change the properties: its interface merely lacks the const.
    const int result =
        ca_context_play_full(context_, id, const_cast<ca_proplist*>(&properties), onEnd, token);
    if (result == CA_SUCCESS)
        anyStarted_ = true;
    return result;
}

int SoundContext::start(std::uint32_t id, const ca_proplist& properties) {
    return startSound(id, properties, nullptr, nullptr);
}

int SoundContext::playToEnd(std::uint32_t id, const ca_proplist& properties) {
    std::uintptr_t token = 0;
    {
        const std::lock_guard lock(mutex_);
        token = nextToken_++;
        endsAwaited_.emplace(token, std::nullopt);
    }
    // libcanberra reports the end only of a sound that started.
    const int started =
        startSound(id, properties, &SoundContext::onFinished, reinterpret_cast<void*>(token));
    std::unique_lock lock(mutex_);
    if (started == CA_SUCCESS) {
        const auto ended = [&] { return endsAwaited_.at(token).has_value(); };
        while (!finishedChanged_.wait_for(lock, kPlayingCheckInterval, ended)) {
            // libcanberra is never called with the lock held: it may hold its own lock while it
            // reports an end, and the report takes ours.
            lock.unlock();
            const bool playing = isPlaying(id);
            lock.lock();
            if (!playing)
                break;
        }
    }
    endsAwaited_.erase(token);
    return started;
}

void SoundContext::stop(std::uint32_t id) {
    if (anyStarted_)
        ca_context_cancel(context_, id);
}

bool SoundContext::isPlaying(std::uint32_t id) {
    int playing = 0;
    return anyStarted_ && ca_context_playing(context_, id, &playing) == CA_SUCCESS && playing;
}

void SoundContext::onFinished(ca_context* /*context*/, std::uint32_t /*id*/, int result,
                              void* token) {
    // The process's context is made by now: it started this sound.
    process().finished(reinterpret_cast<std::uintptr_t>(token), result);
}

void SoundContext::finished(std::uintptr_t token, int result) {
    {
        const std::lock_guard lock(mutex_);
        const auto awaited = endsAwaited_.find(token);
        if (awaited == endsAwaited_.end())
            return;
        awaited->second = result;
    }
    finishedChanged_.notify_all();
}

} // namespace winmm
