// The sound output module, loaded with the first sound and kept for the process's life (its
// thread may still be playing as the process exits).
#pragma once

#include "SoundOutput.h"

namespace winmm {

// The module's calls, loading it on the first call: null when it is missing or does not load,
// and then a sound just does not play. It is looked for once, beside the executable and in the
// installed program's private folder, as every module of the program.
const SoundOutput* soundOutput();

// The module's calls when a sound has loaded it already, else null: before the first sound
// nothing plays that could be stopped.
const SoundOutput* loadedSoundOutput();

} // namespace winmm
