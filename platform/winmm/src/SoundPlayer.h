// The process's sound output: one stream to the desktop's sound system (ALSA's default
// device: the sound server's where one runs, else the card's mixer) per voice, opened on the
// first sound and kept open while sounds come. A sound is decoded by the caller (see
// SoundFiles) and written into the stream's buffer by the caller too, without waiting; a sound
// that fits is then left to end by itself (a drain that does not wait), and the next sound
// finds the stream ended or stops it. Nothing wakes another thread for such a sound.
//
// One thread, started with the first sound, does only what needs time to pass: it writes what
// does not fit into the buffer, writes to a device that may stall its writer (ALSA's file
// device), closes a device that is not shared once its sound has played, and closes every
// stream after a quiet spell so that the sound server may suspend the card.
#pragma once

#include <alsa/asoundlib.h>

#include <array>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#include "SoundFile.h"
#include "SoundOutput.h"

namespace winmm {

class SoundPlayer {
public:
    // The process's player, made on first use.
    static SoundPlayer& process();

    SoundPlayer(const SoundPlayer&) = delete;
    SoundPlayer& operator=(const SoundPlayer&) = delete;

    // Opens the voice's stream when it is not open yet: false when there is no sound device.
    bool ready(Voice voice);
    // Stops the voice's sound and starts this one; returns at once. False when there is no
    // sound device.
    bool start(Voice voice, std::shared_ptr<const Sound> sound);
    // Starts the sound and, when it started, returns once it has been played or was stopped,
    // or, on a device that stalls, once the sound's length and a little more have passed.
    bool playToEnd(Voice voice, std::shared_ptr<const Sound> sound);
    void stop(Voice voice);
    bool isPlaying(Voice voice);

private:
    using Clock = std::chrono::steady_clock;

    struct Stream {
        snd_pcm_t* pcm = nullptr;
        bool othersCanPlay = true; // false: the device is ours alone while it is open
        bool writtenByThread = false;
        bool drainedByCaller = true; // the device's drain never waits when asked not to
        // Someone calls ALSA on the stream without the lock; nobody else may meanwhile.
        bool busy = false;
        bool ready = false; // prepared in the format below, nothing written since
        // Asked for and not yet done.
        std::shared_ptr<const Sound> next;
        bool stopAsked = false;
        // The stream's format and what it plays.
        unsigned rate = 0;
        unsigned channels = 0;
        snd_pcm_uframes_t bufferFrames = 0;
        std::shared_ptr<const Sound> sound;
        std::size_t framesWritten = 0;
        // A sound plays until all of it is written and the device has played what it holds,
        // which it has by finishAt.
        bool allWritten = true;
        std::optional<Clock::time_point> finishAt;
        std::optional<Clock::time_point> closeAt; // the feeding thread closes it then
        std::uint64_t started = 0;                // sounds started so far
    };

    SoundPlayer() = default;

    // These run with the lock held.
    bool open(Stream& stream);
    bool startLocked(Stream& stream, std::shared_ptr<const Sound> sound,
                     std::unique_lock<std::mutex>& lock);
    static bool playing(const Stream& stream);
    // Does what was asked of the stream now, on the caller's thread where it may, and leaves
    // the rest to the feeding thread, waking it only when it would not look in time.
    void advance(Stream& stream, std::unique_lock<std::mutex>& lock);
    // Does what the stream needs now; returns when it needs the feeding thread next (never:
    // Clock::time_point::max()). The lock is let go while ALSA is called. Only the feeding
    // thread does what may wait.
    Clock::time_point work(Stream& stream, std::unique_lock<std::mutex>& lock, bool onFeeder);
    // work's three steps, in their order: a stop or a next sound asked for, writing the
    // sound, closing an idle stream. Each returns when the feeding thread is needed next, or
    // nothing when the next step is to follow now.
    std::optional<Clock::time_point> takeNext(Stream& stream, std::unique_lock<std::mutex>& lock);
    std::optional<Clock::time_point> writeSound(Stream& stream, std::unique_lock<std::mutex>& lock);
    Clock::time_point closeWhenIdle(Stream& stream, std::unique_lock<std::mutex>& lock,
                                    bool onFeeder);
    // An idle stream is closed once it has rested (others may want the device meanwhile); a
    // device that is ours alone at once.
    static void closeAfterRest(Stream& stream, Clock::time_point idleSince);
    // The device went away or refused the sound: the next sound opens it again.
    Clock::time_point fail(Stream& stream, std::unique_lock<std::mutex>& lock);
    // Sets the stream's format to the sound's; false when the device refuses it.
    static bool setFormat(snd_pcm_t* pcm, Stream& stream, const Sound& sound);
    void close(Stream& stream, std::unique_lock<std::mutex>& lock);

    // The feeding thread's loop.
    void feed();

    std::mutex mutex_;
    std::condition_variable feederCue_; // the feeding thread waits on it
    std::condition_variable ended_;     // sounds played to their end wait on it
    bool poked_ = false; // something was asked of the feeding thread since it last looked
    // When the feeding thread, asleep, looks at the streams again by itself; max() while it
    // is awake (it may have passed a stream already) or not started: then it is poked.
    Clock::time_point feederLooksAt_ = Clock::time_point::max();
    std::array<Stream, 2> streams_;
    std::thread feeder_; // started when first needed; never ends, like the player
};

} // namespace winmm
