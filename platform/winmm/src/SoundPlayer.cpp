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

// At least a millisecond, so that a wait for a moment just ahead does not spin.
std::chrono::milliseconds untilThen(std::chrono::steady_clock::time_point then,
                                    std::chrono::steady_clock::time_point now) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(then - now) +
           std::chrono::milliseconds(1);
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
    while (stream.started == mine && playing(stream))
        changed_.wait(lock);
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
    stream.finishAt.reset();
    changed_.notify_all();
    advance(stream, lock);
}

void SoundPlayer::advance(Stream& stream, std::unique_lock<std::mutex>& lock) {
    if (!stream.writtenByThread && !stream.busy && work(stream, lock, false) == kNothingDue)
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
    return !stream.allWritten || stream.finishAt.has_value();
}

void SoundPlayer::feed() {
    std::unique_lock lock(mutex_);
    for (;;) {
        poked_ = false;
        std::chrono::milliseconds due = kNothingDue;
        for (Stream& stream : streams_)
            if (!stream.busy)
                due = std::min(due, work(stream, lock, true));
        if (due == kNothingDue)
            changed_.wait(lock, [this] { return poked_; });
        else
            changed_.wait_for(lock, due, [this] { return poked_; });
    }
}

void SoundPlayer::close(Stream& stream, std::unique_lock<std::mutex>& lock) {
    snd_pcm_t* const pcm = std::exchange(stream.pcm, nullptr);
    stream.sound = nullptr;
    stream.ready = false;
    stream.finishAt.reset();
    stream.closeAt.reset();
    stream.busy = true;
    lock.unlock();
    snd_pcm_close(pcm);
    lock.lock();
    stream.busy = false;
}

bool SoundPlayer::setFormat(snd_pcm_t* pcm, Stream& stream, const Sound& sound) {
    if (snd_pcm_set_params(pcm, SND_PCM_FORMAT_S16, SND_PCM_ACCESS_RW_INTERLEAVED, sound.channels,
                           sound.rate, 1, kLatencyMicroseconds) != 0)
        return false;
    // Playing starts with the first frame written, so that a sound shorter than the buffer
    // needs no drain to start.
    snd_pcm_sw_params_t* software = nullptr;
    snd_pcm_sw_params_alloca(&software);
    snd_pcm_uframes_t buffer = 0;
    snd_pcm_uframes_t period = 0;
    if (snd_pcm_sw_params_current(pcm, software) != 0 ||
        snd_pcm_sw_params_set_start_threshold(pcm, software, 1) != 0 ||
        snd_pcm_sw_params(pcm, software) != 0 || snd_pcm_get_params(pcm, &buffer, &period) != 0)
        return false;
    stream.rate = sound.rate;
    stream.channels = sound.channels;
    stream.bufferFrames = buffer;
    return true;
}

std::chrono::milliseconds SoundPlayer::work(Stream& stream, std::unique_lock<std::mutex>& lock,
                                            bool onFeeder) {
    snd_pcm_t* const pcm = stream.pcm;
    if (!pcm)
        return kNothingDue;
    const auto fail = [&] {
        // The device went away or refused the sound: the next sound opens it again.
        stream.allWritten = true;
        stream.finishAt.reset();
        changed_.notify_all();
        close(stream, lock);
        return kNothingDue;
    };

    if (stream.stopAsked || stream.next) {
        std::shared_ptr<const Sound> next = std::exchange(stream.next, nullptr);
        stream.stopAsked = false;
        stream.sound = nullptr;
        stream.finishAt.reset();
        stream.closeAt.reset();
        const bool sameFormat =
            next && next->rate == stream.rate && next->channels == stream.channels;
        bool ok = true;
        if (!stream.ready || !sameFormat) {
            stream.ready = false;
            stream.busy = true;
            lock.unlock();
            snd_pcm_drop(pcm);
            ok =
                (!next || sameFormat || setFormat(pcm, stream, *next)) && snd_pcm_prepare(pcm) == 0;
            lock.lock();
            stream.busy = false;
            stream.ready = ok;
        }
        if (!ok)
            return fail();
        stream.sound = std::move(next);
        stream.framesWritten = 0;
        if (!stream.sound && !stream.othersCanPlay)
            stream.closeAt = Clock::now();
        if (stream.next || stream.stopAsked)
            return std::chrono::milliseconds(0);
    }

    if (stream.sound) {
        const std::shared_ptr<const Sound> sound = stream.sound;
        const std::size_t written = stream.framesWritten;
        stream.ready = false;
        stream.busy = true;
        lock.unlock();
        snd_pcm_sframes_t count = snd_pcm_writei(
            pcm, sound->samples.data() + written * sound->channels, sound->frames() - written);
        if (count == -EAGAIN)
            count = 0;
        else if (count < 0 && snd_pcm_recover(pcm, static_cast<int>(count), 1) == 0)
            count = 0; // an underrun: the stream is ready again
        snd_pcm_sframes_t delay = 0;
        if (count >= 0 && snd_pcm_delay(pcm, &delay) != 0)
            delay = 0;
        lock.lock();
        stream.busy = false;
        if (stream.next || stream.stopAsked)
            return std::chrono::milliseconds(0);
        if (count < 0)
            return fail();
        stream.framesWritten += static_cast<std::size_t>(count);
        if (stream.framesWritten < sound->frames()) // the buffer is full: on when half played
            return std::max(
                framesToTime(static_cast<snd_pcm_sframes_t>(stream.bufferFrames / 2), stream.rate),
                std::chrono::milliseconds(1));
        stream.sound = nullptr;
        stream.allWritten = true;
        stream.finishAt = Clock::now() + framesToTime(delay, stream.rate);
    }

    const auto now = Clock::now();
    if (stream.finishAt) {
        // Once played, the stream is stopped, so that the device can rest (a sound server
        // suspends an idle card), and made ready for the next sound. Draining may wait: only
        // the feeding thread does it.
        if (now < *stream.finishAt || !onFeeder)
            return untilThen(*stream.finishAt, now);
        stream.finishAt.reset();
        stream.busy = true;
        lock.unlock();
        snd_pcm_nonblock(pcm, 0);
        snd_pcm_drain(pcm);
        snd_pcm_nonblock(pcm, 1);
        const bool ok = snd_pcm_prepare(pcm) == 0;
        lock.lock();
        stream.busy = false;
        changed_.notify_all(); // the sound has ended
        if (!ok)
            return fail();
        stream.ready = !stream.next && !stream.stopAsked;
        if (!stream.othersCanPlay)
            stream.closeAt = Clock::now();
        if (!stream.ready)
            return std::chrono::milliseconds(0);
    }
    if (stream.closeAt) {
        if (now < *stream.closeAt)
            return untilThen(*stream.closeAt, now);
        close(stream, lock);
    }
    return kNothingDue;
}

} // namespace winmm
