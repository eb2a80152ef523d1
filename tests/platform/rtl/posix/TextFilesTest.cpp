// Text files of the run-time library, Linux side: the lines' bytes as they are, other writers of
// an open log (two monitors with one log), the mode of a new file, and failures of real
// file systems (read-only, full, tiny), FIFOs and descriptors, each in a child process with a
// mount namespace of its own where it mounts something.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <stdexcept>
#include <thread>
#include <vector>

#include <csignal>
#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "Requirement.h"
#include "Subprocess.h"
#include "TextFilesTesting.h"

namespace textfiletest {
namespace {

namespace fs = std::filesystem;

// What a check in a forked child found: nothing when all held, "skip: <reason>" when the child
// could not get what it needs, else the failure.
using ChildCheck = std::function<String()>;

// Mounts a tmpfs of its own on a new folder (in the child's private mount namespace).
String mountTmpfs(const String& folder, const char* options) {
    if (::mkdir(folder.c_str(), 0755) != 0)
        return String("mkdir failed: ") + std::strerror(errno);
    if (::mount("tmpfs", folder.c_str(), "tmpfs", 0, options) != 0)
        return String("skip: cannot mount tmpfs: ") + std::strerror(errno);
    return "";
}

// A new file is made with mode 0666 less the umask, as files of other programs are.
TEST(TextFile, RewriteMakesANewFileWithTheUsualModeLessTheUmask) {
    TempFolder folder;
    const String fresh = folder / "fresh.txt";
    const mode_t previousMask = ::umask(022);
    TextFile file;
    AssignFile(file, fresh);
    const int freshCode = TryRewrite(file);
    ::umask(previousMask);
    ASSERT_EQ(freshCode, 0);
    Writeln(file, "first");
    CloseFile(file);
    EXPECT_EQ(ContentOf(fresh), "first\r\n");
    EXPECT_EQ(fs::status(fresh).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                  fs::perms::others_read);
}

// Rows of this system's own, besides those of both (../TextFilesTest.cpp).
INSTANTIATE_TEST_SUITE_P(
    Posix, OpenFailure,
    testing::Values(OpenFailureCase{"rewrite_below_a_file", OpenMode::Rewrite,
                                    [](const TempFolder& f) { return f / "plain/log.txt"; }, 3},
                    OpenFailureCase{"rewrite_a_name_too_long", OpenMode::Rewrite,
                                    [](const TempFolder& f) { return f / String(300, 'n'); }, 3}),
    OpenFailureName);

TEST(TextFile, ReadOnlyFileGivesAccessDenied) {
    TempFolder folder;
    const String mountPoint = folder / "ro";
    EXPECT_CHILD_PASSES(
        [&]() -> String {
            if (String failure = mountTmpfs(mountPoint, "size=64k"); !failure.empty())
                return failure;
            const String name = mountPoint + "/log.txt";
            WriteContent(name, "kept");
            if (::mount(nullptr, mountPoint.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) != 0)
                return String("skip: cannot remount read-only: ") + std::strerror(errno);
            const std::size_t descriptors = OpenFileCount();
            TextFile file;
            AssignFile(file, name);
            const int appendCode = TryAppend(file);
            const int rewriteCode = TryRewrite(file);
            AssignFile(file, mountPoint + "/new.txt");
            const int createCode = TryRewrite(file);
            if (appendCode != 5 || rewriteCode != 5 || createCode != 5)
                return "codes " + std::to_string(appendCode) + " " + std::to_string(rewriteCode) +
                       " " + std::to_string(createCode) + ", wanted 5 5 5";
            if (ContentOf(name) != "kept")
                return "content changed";
            if (OpenFileCount() != descriptors)
                return "descriptor left open";
            return "";
        },
        true);
}

TEST(TextFile, DeviceFullRaisesDiskFullAtCloseOrWrite) {
    REQUIRE_OR_SKIP(fs::exists("/dev/full") ? "" : "no /dev/full");
    const std::size_t descriptors = OpenFileCount();
    TextFile file;
    AssignFile(file, "/dev/full");
    // A short line stays in the buffer: the failure comes at CloseFile, closing all the same.
    ASSERT_EQ(TryAppend(file), 0);
    Writeln(file, "short");
    try {
        CloseFile(file);
        FAIL() << "CloseFile on a full device raised nothing";
    } catch (const EInOutError& e) {
        EXPECT_EQ(e.ErrorCode, 112);
        EXPECT_STREQ(e.what(), "I/O error 112");
    }
    EXPECT_FALSE(IsOpen(file));
    EXPECT_EQ(OpenFileCount(), descriptors);

    // Enough lines fill the buffer: Writeln raises and the file is released.
    ASSERT_EQ(TryRewrite(file), 0);
    int code = 0;
    for (int i = 0; i < 1000 && code == 0; ++i)
        code = RaisedCode([&] { Writeln(file, String(100, 'z')); });
    EXPECT_EQ(code, 112);
    EXPECT_FALSE(IsOpen(file));
    EXPECT_EQ(OpenFileCount(), descriptors);
}

// A write that the file system takes only in part is cut off again: the file keeps whole
// lines, and once there is room the next line starts on a line of its own.
TEST(TextFile, FillingATinyFileSystemRaisesDiskFullAndLeavesNoTornLine) {
    TempFolder folder;
    const String mountPoint = folder / "tiny";
    EXPECT_CHILD_PASSES(
        [&]() -> String {
            // Two pages: one for the log, one taken by a filler that is removed later.
            if (String failure = mountTmpfs(mountPoint, "size=8k"); !failure.empty())
                return failure;
            const String filler = mountPoint + "/filler";
            WriteContent(filler, "x");
            const String name = mountPoint + "/log.txt";
            WriteContent(name, "");
            const std::size_t descriptors = OpenFileCount();
            TextFile file;
            AssignFile(file, name);
            if (const int code = TryAppend(file); code != 0)
                return "TryAppend gave " + std::to_string(code);
            // 41 lines of 100 bytes fill the buffer past 4096: one write, of which the page
            // takes 4096 bytes, the rest failing.
            const String line = String(98, 'f');
            int code = 0;
            for (int i = 0; i < 200 && code == 0; ++i)
                code = RaisedCode([&] { Writeln(file, line); });
            if (code == 0)
                code = RaisedCode([&] { CloseFile(file); });
            if (code != 112)
                return "filling up gave " + std::to_string(code) + ", wanted 112";
            if (IsOpen(file) || OpenFileCount() != descriptors)
                return "file not released";
            if (!ContentOf(name).empty())
                return "the failed write left " + std::to_string(ContentOf(name).size()) + " bytes";

            fs::remove(filler);
            if (TryAppend(file) != 0)
                return "no append after making room";
            Writeln(file, "next");
            CloseFile(file);
            return ContentOf(name) == "next\r\n" ? "" : "after room was made: " + ContentOf(name);
        },
        true);
}

// Two writers of one log on a file system that fills up: a writer whose write fails cuts the
// file back to the length it measured in its turn, so the other's lines, appended before or
// after, all stay: the log holds exactly the lines whose writing succeeded, each whole.
TEST(TextFile, AFailedWriteCutsBackNoLineOfAnotherWriter) {
    TempFolder folder;
    const String mountPoint = folder / "tiny";
    const ChildCheck check = [&]() -> String {
        if (String failure = mountTmpfs(mountPoint, "size=256k"); !failure.empty())
            return failure;
        const String name = mountPoint + "/log.txt";
        WriteContent(name, "");
        // Lines of the buffer's size: each Writeln writes out, and one that fails leaves
        // part of itself to be cut back. Each writer goes on after failures, so that cuts
        // and the other's appends interleave.
        std::atomic<int> kept[2] = {0, 0};
        const auto appendLines = [&](int writer) {
            TextFile file;
            AssignFile(file, name);
            if (TryAppend(file) != 0)
                return;
            const String line(4094, static_cast<char>('a' + writer));
            for (int i = 0, failures = 0; i < 400 && failures < 50; ++i) {
                if (RaisedCode([&] { Writeln(file, line); }) == 0) {
                    ++kept[writer];
                } else {
                    ++failures;
                    std::this_thread::yield();
                }
            }
            RaisedCode([&] { CloseFile(file); });
        };
        std::thread first(appendLines, 0);
        std::thread second(appendLines, 1);
        first.join();
        second.join();
        std::istringstream content(ContentOf(name));
        int whole[2] = {0, 0};
        for (String line; std::getline(content, line);) {
            if (line.size() != 4095 || line.back() != '\r' ||
                line.find_first_not_of(line.front()) != 4094 ||
                (line.front() != 'a' && line.front() != 'b'))
                return "a torn line of " + std::to_string(line.size()) + " bytes";
            ++whole[line.front() - 'a'];
        }
        if (whole[0] != kept[0] || whole[1] != kept[1])
            return "lines written " + std::to_string(kept[0]) + " and " + std::to_string(kept[1]) +
                   ", in the log " + std::to_string(whole[0]) + " and " + std::to_string(whole[1]);
        return "";
    };
    EXPECT_CHILD_PASSES(check, true);
}

// A FIFO: without a reader it cannot be opened, at once; when its reader goes away, a write
// fails with the pipe's code and the program lives on with its signal mask as it was.
TEST(TextFile, FifoNeverBlocksAndAGoneReaderFailsTheWrite) {
    TempFolder folder;
    const String fifo = folder / "fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0) << std::strerror(errno);
    const std::size_t descriptors = OpenFileCount();
    TextFile file;
    AssignFile(file, fifo);
    EXPECT_NE(TryAppend(file), 0);
    EXPECT_NE(TryRewrite(file), 0);
    EXPECT_FALSE(IsOpen(file));
    EXPECT_EQ(OpenFileCount(), descriptors);

    const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(reader, 0) << std::strerror(errno);
    ASSERT_EQ(TryAppend(file), 0);
    Writeln(file, "read");
    ASSERT_EQ(TryCloseFile(file), 0);
    char received[16] = {};
    EXPECT_EQ(::read(reader, received, sizeof received), 6);
    EXPECT_STREQ(received, "read\r\n");

    ASSERT_EQ(TryAppend(file), 0);
    ::close(reader);
    sigset_t maskBefore;
    pthread_sigmask(SIG_SETMASK, nullptr, &maskBefore);
    Writeln(file, "nobody reads this");
    EXPECT_EQ(TryCloseFile(file), 232);
    EXPECT_STREQ(EInOutError(232).what(), "I/O error 232");
    sigset_t maskAfter, pending;
    pthread_sigmask(SIG_SETMASK, nullptr, &maskAfter);
    EXPECT_EQ(sigismember(&maskAfter, SIGPIPE), sigismember(&maskBefore, SIGPIPE));
    sigpending(&pending);
    EXPECT_EQ(sigismember(&pending, SIGPIPE), 0) << "the held-back signal was left pending";
    EXPECT_EQ(OpenFileCount(), descriptors);
}

TEST(TextFile, NoDescriptorLeftGivesTooManyOpenFiles) {
    TempFolder folder;
    const String name = folder / "log.txt";
    EXPECT_CHILD_PASSES(
        [&]() -> String {
            // A low limit, then every free descriptor number below it taken.
            rlimit limit{};
            limit.rlim_cur = limit.rlim_max = OpenFileCount() + 8;
            if (::setrlimit(RLIMIT_NOFILE, &limit) != 0)
                return String("skip: setrlimit failed: ") + std::strerror(errno);
            while (::dup(STDERR_FILENO) >= 0) {
            }
            TextFile file;
            AssignFile(file, name);
            const int code = TryRewrite(file);
            return code == 4 ? "" : "TryRewrite gave " + std::to_string(code) + ", wanted 4";
        },
        false);
}

// The lines are UTF-8 in String, and the file holds their bytes unchanged.
TEST(TextFile, CyrillicLinesKeepTheirBytes) {
    TempFolder folder;
    const String name = folder / "log.txt";
    TextFile file;
    AssignFile(file, name);
    ASSERT_EQ(TryRewrite(file), 0);
    Writeln(file, "Хост не найден");
    CloseFile(file);
    EXPECT_EQ(ContentOf(name), "Хост не найден\r\n");
}

// Appending goes to the end as it is when the lines are written out, also when another
// writer added to the file in between.
TEST(TextFile, AppendWritesAtThePresentEndAfterAnotherWriter) {
    TempFolder folder;
    const String name = folder / "log.txt";
    WriteContent(name, "");
    TextFile file;
    AssignFile(file, name);
    ASSERT_EQ(TryAppend(file), 0);
    Writeln(file, "ours");
    {
        std::ofstream other(PathOf(name), std::ios::binary | std::ios::app);
        ASSERT_TRUE(other) << "the open log cannot be opened by another writer";
        other << "theirs\r\n";
    }
    EXPECT_EQ(ContentOf(name), "theirs\r\n");
    CloseFile(file);
    EXPECT_EQ(ContentOf(name), "theirs\r\nours\r\n");
}

// Two writers appending to one log at once (two monitors): every line of each arrives whole,
// none written over by the other's.
TEST(TextFile, TwoWritersAppendingAtOnceLoseNoLine) {
    TempFolder folder;
    const String name = folder / "log.txt";
    WriteContent(name, "");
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
    std::istringstream content(ContentOf(name));
    std::map<char, int> lines;
    for (String line; std::getline(content, line);) {
        const bool whole = line.size() == 4095 && line.back() == '\r' &&
                           line.find_first_not_of(line.front()) == 4094;
        ++lines[whole ? line.front() : '?'];
    }
    EXPECT_EQ(lines, (std::map<char, int>{{'a', kLines}, {'b', kLines}}));
}

} // namespace
} // namespace textfiletest
