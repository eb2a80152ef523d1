// Writes the monitor's alarm sound: make_alarm_sound OUTPUT.wav
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>

#include "AlarmSound.hpp"

// Builds the alarm's WAV file in memory and writes it to the path given as the one argument.
// Closing before the check lets it catch errors from the final flush. Exits with 2 on wrong usage
// and 1 on a failed write.
int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s OUTPUT.wav\n", argv[0]);
        return 2;
    }
    const std::vector<std::uint8_t> wav =
        alarm_sound::wavFile(alarm_sound::alarmSamples(), alarm_sound::kAlarmSampleRate);
    std::ofstream out(argv[1], std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(wav.data()), static_cast<std::streamsize>(wav.size()));
    out.close();
    if (!out) {
        std::fprintf(stderr, "%s: cannot write %s: %s\n", argv[0], argv[1], std::strerror(errno));
        return 1;
    }
    return 0;
}
