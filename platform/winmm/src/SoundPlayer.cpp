#include "SoundPlayer.h"

#include <algorithm>
#include <cerrno>
#include <utility>

namespace winmm {

namespace {

using Clock = std::chrono::steady_clock;

// The device's buffer: a beep fits in it whole, so it is written in one go.
constexpr unsigned kLatencyMicroseconds = 500000;
constexpr Clock::time_point kNever = Clock::time_point::max();
// A stream that has played nothing for this long is closed, so that the sound server (or the
// card's driver) may suspend the card: long past the beep of a monitor pinging every few
// seconds, which keeps its stream (and the feeding thread asleep) meanwhile, and short enough
// that an idle desktop's card rests soon after. Reopening costs a few milliseconds, once per
// sound only where sounds come rarer than this.
constexpr std::chrono::seconds kRestAfter{30};
// How long past its end a device that is ours alone may take to drain before it is closed.
constexpr std::chrono::seconds kDrainGrace{1};
// A sound played to its end returns at the latest this long after its length: time enough for
// the device's buffer, never a hang on a device that stalls.
constexpr std::chrono::seconds kSyncGrace{2};

// ALSA reports a missing or busy sound device on standard error. Having no device is a normal
// case here, and the program has no other use for ALSA: its messages go nowhere.
void discardAlsaMessage(const char* /*file*/, int /*line*/, const char* /*function*/, int /*error*/,
                        const char* /*format*/, ...) {}

std::chrono::milliseconds framesToTime(std::uint64_t frames, unsigned rate) {
    return rate == 0 ? std::chrono::milliseconds(0)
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
    const snd_pcm_type_t type = snd_pcm_type(stream.pcm);
    stream.writtenByThread = type == SND_PCM_TYPE_FILE;
    // The kernel's devices, the card's mixer and ALSA's own plugins drain without waiting on a
    // stream opened not to wait; an external plugin (a sound server's) decides that itself,
    // and may wait. Its stream is left to run out instead: it stops at the underrun, or at the
    // next sound, or when closed after a quiet spell.
    stream.drainedByCaller = type != SND_PCM_TYPE_IOPLUG && type != SND_PCM_TYPE_EXTPLUG;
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
    const Clock::time_point latest =
        Clock::now() + framesToTime(sound->frames(), sound->rate) + kSyncGrace;
    if (!startLocked(stream, std::move(sound), lock))
        return false;
    const std::uint64_t mine = stream.started;
    // A sound the caller wrote whole ends at finishAt without a word from anyone; one the
    // feeding thread writes is told when its last part is in.
    while (stream.started == mine && playing(stream) && Clock::now() < latest) {
        const Clock::time_point until =
            stream.allWritten && stream.finishAt ? std::min(*stream.finishAt, latest) : latest;
        ended_.wait_until(lock, until);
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
    stream.finishAt.reset();
    ended_.notify_all();
    advance(stream, lock);
}

void SoundPlayer::advance(Stream& stream, std::unique_lock<std::mutex>& lock) {
    const Clock::time_point due =
        stream.writtenByThread || stream.busy ? Clock::now() : work(stream, lock, false);
    // The feeding thread, asleep, looks by itself before then: no need to wake it.
    if (due == kNever || feederLooksAt_ <= due)
        return;
    if (!feeder_.joinable())
        feeder_ = std::thread(&SoundPlayer::feed, this);
    poked_ = true;
    feederCue_.notify_all();
}

bool SoundPlayer::isPlaying(Voice voice) {
    const std::lock_guard lock(mutex_);
    return playing(streams_[static_cast<std::size_t>(voice)]);
}

bool SoundPlayer::playing(const Stream& stream) {
    return !stream.allWritten || (stream.finishAt && Clock::now() < *stream.finishAt);
}

void SoundPlayer::feed() {
    std::unique_lock lock(mutex_);
    for (;;) {
        poked_ = false;
        Clock::time_point due = kNever;
        for (Stream& stream : streams_)
            if (!stream.busy)
                due = std::min(due, work(stream, lock, true));
        if (poked_)
            continue;
        feederLooksAt_ = due;
        if (due == kNever)
            feederCue_.wait(lock, [this] { return poked_; });
        else
            feederCue_.wait_until(lock, due, [this] { return poked_; });
        feederLooksAt_ = kNever;
    }
}

namespace {

// While it lives the lock is let go, for ALSA's calls, and the stream is marked busy, so that
// no other thread touches it meanwhile.
class StreamUnlocked {
public:
    StreamUnlocked(bool& busy, std::unique_lock<std::mutex>& lock) : busy_(busy), lock_(lock) {
        busy_ = true;
        lock_.unlock();
    }
    ~StreamUnlocked() {
        lock_.lock();
        busy_ = false;
    }
    StreamUnlocked(const StreamUnlocked&) = delete;
    StreamUnlocked& operator=(const StreamUnlocked&) = delete;

private:
    bool& busy_;
    std::unique_lock<std::mutex>& lock_;
};

} // namespace

void SoundPlayer::close(Stream& stream, std::unique_lock<std::mutex>& lock) {
    snd_pcm_t* const pcm = std::exchange(stream.pcm, nullptr);
    stream.sound = nullptr;
    stream.ready = false;
    stream.finishAt.reset();
    stream.closeAt.reset();
    const StreamUnlocked unlocked(stream.busy, lock);
    snd_pcm_close(pcm);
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

SoundPlayer::Clock::time_point SoundPlayer::work(Stream& stream, std::unique_lock<std::mutex>& lock,
                                                 bool onFeeder) {
    if (!stream.pcm)
        return kNever;
    if (stream.stopAsked || stream.next)
        if (const std::optional<Clock::time_point> due = takeNext(stream, lock))
            return *due;
    if (stream.sound)
        if (const std::optional<Clock::time_point> due = writeSound(stream, lock))
            return *due;
    return closeWhenIdle(stream, lock, onFeeder);
}

SoundPlayer::Clock::time_point SoundPlayer::fail(Stream& stream,
                                                 std::unique_lock<std::mutex>& lock) {
    stream.allWritten = true;
    stream.finishAt.reset();
    ended_.notify_all();
    close(stream, lock);
    return kNever;
}

void SoundPlayer::closeAfterRest(Stream& stream, Clock::time_point idleSince) {
    stream.closeAt = stream.othersCanPlay ? idleSince + kRestAfter : idleSince;
}

std::optional<SoundPlayer::Clock::time_point>
SoundPlayer::takeNext(Stream& stream, std::unique_lock<std::mutex>& lock) {
    std::shared_ptr<const Sound> next = std::exchange(stream.next, nullptr);
    stream.stopAsked = false;
    stream.sound = nullptr;
    stream.finishAt.reset();
    stream.closeAt.reset();
    const bool sameFormat = next && next->rate == stream.rate && next->channels == stream.channels;
    if (!stream.ready || !sameFormat) {
        // Stops what still plays or drains; a stream that ended by itself is stopped
        // already, and this only makes it ready again.
        stream.ready = false;
        bool ok = false;
        {
            const StreamUnlocked unlocked(stream.busy, lock);
            snd_pcm_drop(stream.pcm);
            ok = (!next || sameFormat || setFormat(stream.pcm, stream, *next)) &&
                 snd_pcm_prepare(stream.pcm) == 0;
        }
        stream.ready = ok;
        if (!ok)
            return fail(stream, lock);
    }
    stream.sound = std::move(next);
    stream.framesWritten = 0;
    if (!stream.sound)
        closeAfterRest(stream, Clock::now());
    if (stream.next || stream.stopAsked)
        return Clock::now();
    return std::nullopt;
}

std::optional<SoundPlayer::Clock::time_point>
SoundPlayer::writeSound(Stream& stream, std::unique_lock<std::mutex>& lock) {
    snd_pcm_t* const pcm = stream.pcm;
    const std::shared_ptr<const Sound> sound = stream.sound;
    const std::size_t written = stream.framesWritten;
    stream.ready = false;
    snd_pcm_sframes_t count = 0;
    snd_pcm_sframes_t delay = 0;
    bool allIn = false;
    {
        const StreamUnlocked unlocked(stream.busy, lock);
        count = snd_pcm_writei(pcm, sound->samples.data() + written * sound->channels,
                               sound->frames() - written);
        if (count == -EAGAIN)
            count = 0;
        else if (count < 0 && snd_pcm_recover(pcm, static_cast<int>(count), 1) == 0)
            count = 0; // an underrun: the stream is ready again
        allIn = count >= 0 && written + static_cast<std::size_t>(count) == sound->frames();
        if (allIn) {
            if (snd_pcm_delay(pcm, &delay) != 0 || delay < 0)
                delay = 0;
            // The stream plays what it holds and stops by itself (the stream is opened not to
            // wait, so this returns at once); one that keeps draining until it is next called
            // is stopped by the next sound or when it is closed.
            if (stream.drainedByCaller)
                snd_pcm_drain(pcm);
        }
    }
    if (stream.next || stream.stopAsked)
        return Clock::now();
    if (count < 0)
        return fail(stream, lock);
    stream.framesWritten += static_cast<std::size_t>(count);
    if (!allIn) // the buffer is full: on when half played
        return Clock::now() + std::max(framesToTime(stream.bufferFrames / 2, stream.rate),
                                       std::chrono::milliseconds(1));
    stream.sound = nullptr;
    stream.allWritten = true;
    stream.finishAt = Clock::now() + framesToTime(static_cast<std::uint64_t>(delay), stream.rate);
    closeAfterRest(stream, *stream.finishAt);
    ended_.notify_all(); // a sound played to its end now knows when that is
    return std::nullopt;
}

SoundPlayer::Clock::time_point
SoundPlayer::closeWhenIdle(Stream& stream, std::unique_lock<std::mutex>& lock, bool onFeeder) {
    if (!stream.closeAt)
        return kNever;
    const Clock::time_point now = Clock::now();
    if (now < *stream.closeAt || !onFeeder)
        return *stream.closeAt;
    // A device that is ours alone is closed once it has played what it holds, even when that
    // takes a little longer than its delay said.
    if (!stream.othersCanPlay && stream.finishAt && now < *stream.finishAt + kDrainGrace &&
        snd_pcm_state(stream.pcm) == SND_PCM_STATE_DRAINING)
        return now + std::chrono::milliseconds(20);
    close(stream, lock);
    return kNever;
}

} // namespace winmm
