// What the text files' shared part and each platform's side agree on.
#pragma once

#include <cstddef>

namespace textfiles {

// The platform's I/O codes that the run-time library gives of its own.
constexpr int kPathNotFound = 3; // also an invalid name
constexpr int kWriteFault = 29;
constexpr int kFileNotOpen = 103;

// Lines collect here before one write takes them out.
constexpr std::size_t kBufferSize = 4096;

} // namespace textfiles
