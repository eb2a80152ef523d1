// Text files of the run-time library, on both systems: what the two sides share.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>
#include <thread>

#include "TempFolder.h"
#include "TextFiles.hpp"

namespace {

using testsupport::TempFolder;

String contentOf(const String& name) {
    std::ifstream in(std::filesystem::path(std::u8string(name.begin(), name.end())),
                     std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Two writers appending to one log at once (two monitors): every line of each arrives whole,
// none written over by the other's.
TEST(TextFile, TwoWritersAppendingAtOnceLoseNoLine) {
    TempFolder folder;
    const String name = folder / "log.txt";
    std::ofstream(std::filesystem::path(std::u8string(name.begin(), name.end())));
    constexpr int kLines = 300;
    // A line of the buffer's size: each Writeln writes out.
    const auto appendLines = [&name](char mark) {
        TextFile file;
        AssignFile(file, name);
        if (TryAppend(file) != 0)
            return;
        const String line(4094, mark);
        for (int i = 0; i < kLines; ++i)
            Writeln(file, line);
        CloseFile(file);
    };
    std::thread first(appendLines, 'a');
    std::thread second(appendLines, 'b');
    first.join();
    second.join();
    // The lines by their writer's mark; '?' for one that is not whole.
    std::istringstream content(contentOf(name));
    std::map<char, int> lines;
    for (String line; std::getline(content, line);) {
        const bool whole = line.size() == 4095 && line.back() == '\r' &&
                           line.find_first_not_of(line.front()) == 4094;
        ++lines[whole ? line.front() : '?'];
    }
    EXPECT_EQ(lines, (std::map<char, int>{{'a', kLines}, {'b', kLines}}));
}

} // namespace
