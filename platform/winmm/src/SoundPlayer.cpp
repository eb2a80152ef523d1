#include "SoundPlayer.h"

#include <algorithm>
#include <cerrno>
#include <utility>

namespace winmm {

namespace {

// The device's buffer: a beep fits in it whole, so it is written in one go.
constexpr unsigned kLatencyMicroseconds = 500000;
constexpr std::chrono::milliseconds kNothingDue = std::chrono::milliseconds::max();

// ALSA reports a missing or busy sound device on standard error. Having no device is a normal
// case here, and the program has no other use for ALSA: its messages go nowhere.
void discardAlsaMessage(const char* /*file*/, int /*line*/, const char* /*function*/, int /*error*/,
                        const char* /*format*/, ...) {}

std::chrono::milliseconds framesToTime(snd_pcm_sframes_t frames, unsigned rate) {
    return rate == 0 || frames <= 0 ? std::chrono::milliseconds(0)
                                    : std::chrono::milliseconds(frames * 1000 / rate);
}

} // namespace

SoundPlayer& SoundPlayer::process() {
    // Never destroyed: its thread may be writing to a device while the process exits.
    static SoundPlayer* const player = [] {
        // Before the first open, so that not even that one is reported.
        snd_lib_error_set_handler(&discardAlsaMessage);
        return new SoundPlayer();
    }();
    return *player;
}

bool SoundPlayer::open(Stream& stream) {
    if (snd_pcm_open(&stream.pcm, "default", SND_PCM_STREAM_PLAYBACK, SND_PCM_NONBLOCK) < 0) {
        stream.pcm = nullptr;
        return false;
    }
    // The default device is shared where a sound server or the card's mixer is behind it.
    // Where it is the bare card, a second open fails: then the stream is closed after each
    // sound, so that other programs can play between ours.
    snd_pcm_t* other = nullptr;
    stream.othersCanPlay =
        snd_pcm_open(&other, "default", SND_PCM_STREAM_PLAYBACK, SND_PCM_NONBLOCK) == 0;
    if (stream.othersCanPlay)
        snd_pcm_close(other);
    // ALSA's file device writes its file as it goes, even when asked not to wait, and a pipe
    // there can stall it: only the feeding thread writes to such a stream.
    stream.writtenByThread = snd_pcm_type(stream.pcm) == SND_PCM_TYPE_FILE;
    stream.rate = 0;
    stream.channels = 0;
    return true;
}

bool SoundPlayer::ready(Voice voice) {
    const std::lock_guard lock(mutex_);
    Stream& stream = streams_[static_cast<std::size_t>(voice)];
    return stream.pcm || open(stream);
}

bool SoundPlayer::start(Voice voice, std::shared_ptr<const Sound> sound) {
    std::unique_lock lock(mutex_);
    return startLocked(streams_[static_cast<std::size_t>(voice)], std::move(sound), lock);
}

bool SoundPlayer::startLocked(Stream& stream, std::shared_ptr<const Sound> sound,
                              std::unique_lock<std::mutex>& lock) {
    if (!stream.pcm && !open(stream))
        return false;
    stream.next = std::move(sound);
    stream.stopAsked = false;
    stream.allWritten = false;
    ++stream.started;
    advance(stream, lock);
    return true;
}

bool SoundPlayer::playToEnd(Voice voice, std::shared_ptr<const Sound> sound) {
    std::unique_lock lock(mutex_);
    Stream& stream = streams_[static_cast<std::size_t>(voice)];
    if (!startLocked(stream, std::move(sound), lock))
        return false;
    const std::uint64_t mine = stream.started;
    while (stream.started == mine && playing(stream)) {
        if (stream.allWritten)
            changed_.wait_until(lock, stream.endsAt);
        else
            changed_.wait(lock);
    }
    return true;
}

void SoundPlayer::stop(Voice voice) {
    std::unique_lock lock(mutex_);
    Stream& stream = streams_[static_cast<std::size_t>(voice)];
    if (!stream.pcm || !playing(stream))
        return;
    stream.next = nullptr;
    stream.stopAsked = true;
    stream.allWritten = true;
    stream.endsAt = Clock::now();
    changed_.notify_all();
    advance(stream, lock);
}

void SoundPlayer::advance(Stream& stream, std::unique_lock<std::mutex>& lock) {
    if (!stream.writtenByThread && !stream.busy && work(stream, lock) == kNothingDue)
        return;
    if (!feeder_.joinable())
        feeder_ = std::thread(&SoundPlayer::feed, this);
    poked_ = true;
    changed_.notify_all();
}

bool SoundPlayer::isPlaying(Voice voice) {
    const std::lock_guard lock(mutex_);
    return playing(streams_[static_cast<std::size_t>(voice)]);
}

bool SoundPlayer::playing(const Stream& stream) const {
    return !stream.allWritten || Clock::now() < stream.endsAt;
}

void SoundPlayer::feed() {
    std::unique_lock lock(mutex_);
    for (;;) {
        poked_ = false;
        std::chrono::milliseconds due = kNothingDue;
        for (Stream& stream : streams_)
            if (!stream.busy)
                due = std::min(due, work(stream, lock));
        if (due == kNothingDue)
            changed_.wait(lock, [this] { return poked_; });
        else
            changed_.wait_for(lock, due, [this] { return poked_; });
    }
}

void SoundPlayer::close(Stream& stream, std::unique_lock<std::mutex>& lock) {
    snd_pcm_t* const pcm = std::exchange(stream.pcm, nullptr);
    stream.sound = nullptr;
    stream.closeAt.reset();
    stream.busy = true;
    lock.unlock();
    snd_pcm_close(pcm);
    lock.lock();
    stream.busy = false;
}

std::chrono::milliseconds SoundPlayer::work(Stream& stream, std::unique_lock<std::mutex>& lock) {
    snd_pcm_t* const pcm = stream.pcm;
    if (!pcm)
        return kNothingDue;
    if (stream.stopAsked || stream.next) {
        std::shared_ptr<const Sound> next = std::exchange(stream.next, nullptr);
        stream.stopAsked = false;
        stream.busy = true;
        lock.unlock();
        snd_pcm_drop(pcm);
        bool ok = true;
        if (next && (next->rate != stream.rate || next->channels != stream.channels)) {
            ok = snd_pcm_set_params(pcm, SND_PCM_FORMAT_S16, SND_PCM_ACCESS_RW_INTERLEAVED,
                                    next->channels, next->rate, 1, kLatencyMicroseconds) == 0;
            snd_pcm_uframes_t buffer = 0;
            snd_pcm_uframes_t period = 0;
            if (ok && snd_pcm_get_params(pcm, &buffer, &period) == 0) {
                stream.rate = next->rate;
                stream.channels = next->channels;
                stream.bufferFrames = buffer;
            }
        }
        ok = ok && snd_pcm_prepare(pcm) == 0;
        lock.lock();
        stream.busy = false;
        stream.sound = ok ? next : nullptr;
        stream.framesWritten = 0;
        stream.closeAt.reset();
        if (!ok) {
            stream.allWritten = true;
            stream.endsAt = Clock::now();
            changed_.notify_all();
            close(stream, lock);
            return kNothingDue;
        }
        if (!next && !stream.othersCanPlay)
            stream.closeAt = Clock::now();
        if (stream.next || stream.stopAsked)
            return std::chrono::milliseconds(0);
    }
    if (!stream.sound) {
        if (!stream.closeAt)
            return kNothingDue;
        const auto now = Clock::now();
        if (now < *stream.closeAt)
            return std::chrono::duration_cast<std::chrono::milliseconds>(*stream.closeAt - now) +
                   std::chrono::milliseconds(1);
        close(stream, lock);
        return kNothingDue;
    }

    const std::shared_ptr<const Sound> sound = stream.sound;
    const std::size_t written = stream.framesWritten;
    const unsigned rate = stream.rate;
    stream.busy = true;
    lock.unlock();
    snd_pcm_sframes_t count = snd_pcm_writei(pcm, sound->samples.data() + written * sound->channels,
                                             sound->frames() - written);
    if (count == -EAGAIN)
        count = 0;
    else if (count < 0 && snd_pcm_recover(pcm, static_cast<int>(count), 1) == 0)
        count = 0; // an underrun: the stream is ready again
    const bool failed = count < 0;
    const bool finished = !failed && written + static_cast<std::size_t>(count) == sound->frames();
    snd_pcm_sframes_t delay = 0;
    if (finished) {
        if (snd_pcm_delay(pcm, &delay) != 0)
            delay = 0;
        // Starts a stream the sound did not fill and lets it play to its end without us.
        snd_pcm_drain(pcm);
    }
    lock.lock();
    stream.busy = false;
    if (stream.next || stream.stopAsked)
        return std::chrono::milliseconds(0);
    if (failed) {
        // The device went away: the next sound opens it again.
        stream.allWritten = true;
        stream.endsAt = Clock::now();
        changed_.notify_all();
        close(stream, lock);
        return kNothingDue;
    }
    stream.framesWritten += static_cast<std::size_t>(count);
    if (!finished) // the buffer is full: go on when half of it has played
        return std::max(framesToTime(static_cast<snd_pcm_sframes_t>(stream.bufferFrames / 2), rate),
                        std::chrono::milliseconds(1));
    stream.sound = nullptr;
    stream.allWritten = true;
    stream.endsAt = Clock::now() + framesToTime(delay, rate);
    changed_.notify_all();
    if (stream.othersCanPlay)
        return kNothingDue;
    stream.closeAt = stream.endsAt;
    return framesToTime(delay, rate) + std::chrono::milliseconds(1);
}

} // namespace winmm
