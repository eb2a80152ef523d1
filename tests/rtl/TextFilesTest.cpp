// Text files of the run-time library: appending, creating, buffered lines and the I/O codes of
// failures, on real files in a folder of the test's own.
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
#include "TempFolder.h"
#include "TextFiles.hpp"

namespace {

namespace fs = std::filesystem;

using testsupport::TempFolder;

// Drives TextFile through its Try forms, which return an I/O code, and its raising forms, which
// throw EInOutError, and compares the bytes that end up on disk. Lines pass through a buffer, so a
// failed write may surface at a later Writeln or only at CloseFile, and the tests provoke both.
// Many tests take the descriptor count before opening and compare it afterwards to show that a
// failure released the file. Checks that mount file systems or lower limits run in a forked child
// and report back a String, empty when all held.
std::size_t openDescriptorCount() {
    std::size_t count = 0;
    // The iterator's own descriptor is listed too, so the count is one too high, but equally so in
    // each call, and comparing two counts stays fair.
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator("/proc/self/fd"))
        ++count;
    return count;
}

// Reads in binary, so that CR LF is seen as written. A file that cannot be opened gives the same
// empty String as an empty file.
String contentOf(const String& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Creates the file or replaces its content. The temporary stream is closed at the end of the
// statement, so the bytes are in the file when this returns.
void writeContent(const String& path, const String& content) {
    std::ofstream(path, std::ios::binary) << content;
}

// What a check in a forked child found: nothing when all held, "skip: <reason>" when the child
// could not get what it needs, else the failure.
using ChildCheck = std::function<String()>;

// Mounts a tmpfs of its own on a new folder (in the child's private mount namespace).
String mountTmpfs(const String& folder, const char* options) {
    // A failed mkdir counts as a failure of the test, while a refused mount only skips it, since
    // mounting needs rights the child may not have.
    if (::mkdir(folder.c_str(), 0755) != 0)
        return String("mkdir failed: ") + std::strerror(errno);
    if (::mount("tmpfs", folder.c_str(), "tmpfs", 0, options) != 0)
        return String("skip: cannot mount tmpfs: ") + std::strerror(errno);
    return "";
}

// The I/O code an operation raised with, or 0 when it raised nothing.
template <typename Operation>
int raisedCode(Operation operation) {
    // Only EInOutError becomes a code; an exception of another type passes through to the caller.
    try {
        operation();
    } catch (const EInOutError& e) {
        return e.ErrorCode;
    }
    return 0;
}

TEST(TextFile, AppendKeepsContentAndAddsLinesEndingCrLf) {
    TempFolder folder;
    const String name = folder / "log.txt";
    // The old line ends in a bare LF, which shows that appending leaves existing line ends as they
    // are and adds CR LF to new lines only.
    writeContent(name, "earlier\n");
    // More than the buffer holds, and one line longer than it, so writing out happens mid-way.
    String expected = "earlier\n";
    const String longLine(10000, 'x');
    TextFile file;
    AssignFile(file, name);
    ASSERT_EQ(TryAppend(file), 0);
    EXPECT_TRUE(IsOpen(file));
    for (int i = 0; i < 2000; ++i) {
        const String line = "line " + std::to_string(i);
        Writeln(file, line);
        expected += line + "\r\n";
        // The long line comes while shorter ones may still be waiting in the buffer, so the
        // comparison at the end also proves that the order is kept.
        if (i == 1000) {
            Writeln(file, longLine);
            expected += longLine + "\r\n";
        }
    }
    Writeln(file, "");
    expected += "\r\n";
    CloseFile(file);
    EXPECT_FALSE(IsOpen(file));
    EXPECT_EQ(contentOf(name), expected);
}

TEST(TextFile, RewriteCreatesMissingFileAndEmptiesExistingOne) {
    TempFolder folder;
    const String fresh = folder / "fresh.txt";
    const String existing = folder / "existing.txt";
    // Much longer than what is written later, so any part of the old content that Rewrite left
    // would show behind "new".
    writeContent(existing, String(20000, 'o'));
    // The mode of a new file depends on the umask. With 022 fixed here, a file created with 0666
    // comes out as 0644, the permissions checked below. The old mask is put back before the
    // ASSERT, which would leave the function on failure and pass the changed mask on to later
    // tests.
    const mode_t previousMask = ::umask(022);
    TextFile file;
    AssignFile(file, fresh);
    const int freshCode = TryRewrite(file);
    ::umask(previousMask);
    ASSERT_EQ(freshCode, 0);
    Writeln(file, "first");
    CloseFile(file);
    EXPECT_EQ(contentOf(fresh), "first\r\n");
    EXPECT_EQ(fs::status(fresh).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                  fs::perms::others_read);

    // The same variable takes a new name once its file is closed.
    AssignFile(file, existing);
    Rewrite(file);
    Writeln(file, "new");
    CloseFile(file);
    EXPECT_EQ(contentOf(existing), "new\r\n");
}

TEST(TextFile, DestructionWritesOutWhatIsBuffered) {
    TempFolder folder;
    const String name = folder / "log.txt";
    const std::size_t descriptors = openDescriptorCount();
    {
        // There is no CloseFile in this block: leaving it destroys the variable, which has to
        // write out the line and give back the descriptor.
        TextFile file;
        AssignFile(file, name);
        ASSERT_EQ(TryRewrite(file), 0);
        Writeln(file, "kept");
    }
    EXPECT_EQ(contentOf(name), "kept\r\n");
    EXPECT_EQ(openDescriptorCount(), descriptors);
}

// The same state is reported both ways: Writeln raises the code, TryCloseFile returns it.
TEST(TextFile, UsingAFileThatIsNotOpenRaises103) {
    TextFile file;
    EXPECT_EQ(raisedCode([&] { Writeln(file, "x"); }), 103);
    EXPECT_EQ(TryCloseFile(file), 103);
}

enum class OpenMode { Append, Rewrite };

// One way of failing to open. The name is a function because the folder it lies in exists only
// once the test runs; code is the I/O code expected.
struct OpenFailureCase {
    const char* label;
    OpenMode mode;
    std::function<String(const TempFolder&)> name;
    int code;
};

// GoogleTest finds this by argument-dependent lookup and prints the label in its messages in place
// of the bytes of the struct.
void PrintTo(const OpenFailureCase& c, std::ostream* out) {
    *out << c.label;
}

class OpenFailure : public testing::TestWithParam<OpenFailureCase> {};

// The folder starts with exactly two entries, a file and a folder. After the failed open both must
// still be the only ones and the file's text unchanged, so a Rewrite that creates or empties
// something before it fails is caught.
TEST_P(OpenFailure, GivesThePlatformCodeCreatesNothingAndLeaksNoDescriptor) {
    const OpenFailureCase& c = GetParam();
    TempFolder folder;
    writeContent(folder / "plain", "plain");
    fs::create_directory(folder / "folder");
    const String name = c.name(folder);
    const std::size_t descriptors = openDescriptorCount();
    TextFile file;
    AssignFile(file, name);
    const int code = c.mode == OpenMode::Append ? TryAppend(file) : TryRewrite(file);
    EXPECT_EQ(code, c.code);
    EXPECT_FALSE(IsOpen(file));
    EXPECT_EQ(openDescriptorCount(), descriptors);
    std::vector<String> entries;
    for (const auto& entry : fs::directory_iterator(folder.path()))
        entries.push_back(entry.path().filename().string());
    // A directory is listed in no particular order, so the names are sorted before they are
    // compared.
    std::sort(entries.begin(), entries.end());
    EXPECT_EQ(entries, (std::vector<String>{"folder", "plain"}));
    EXPECT_EQ(contentOf(folder / "plain"), "plain");
}

// Code 2 is for a missing file in a folder that exists. Code 3 covers a path that cannot lead to a
// file: a missing folder, a file used as a folder, an empty name, or a name of 300 characters,
// above the usual limit of 255. Code 5 is for a name that is itself a folder.
INSTANTIATE_TEST_SUITE_P(
    TextFile, OpenFailure,
    testing::Values(OpenFailureCase{"append to a missing file", OpenMode::Append,
                                    [](const TempFolder& f) { return f / "missing.txt"; }, 2},
                    OpenFailureCase{"append in a missing folder", OpenMode::Append,
                                    [](const TempFolder& f) { return f / "nowhere/log.txt"; }, 3},
                    OpenFailureCase{"rewrite in a missing folder", OpenMode::Rewrite,
                                    [](const TempFolder& f) { return f / "nowhere/log.txt"; }, 3},
                    OpenFailureCase{"rewrite below a file", OpenMode::Rewrite,
                                    [](const TempFolder& f) { return f / "plain/log.txt"; }, 3},
                    OpenFailureCase{"append to an empty name", OpenMode::Append,
                                    [](const TempFolder&) { return String(); }, 3},
                    OpenFailureCase{"rewrite an empty name", OpenMode::Rewrite,
                                    [](const TempFolder&) { return String(); }, 3},
                    OpenFailureCase{"rewrite a name too long", OpenMode::Rewrite,
                                    [](const TempFolder& f) { return f / String(300, 'n'); }, 3},
                    OpenFailureCase{"append to a folder", OpenMode::Append,
                                    [](const TempFolder& f) { return f / "folder"; }, 5},
                    OpenFailureCase{"rewrite a folder", OpenMode::Rewrite,
                                    [](const TempFolder& f) { return f / "folder"; }, 5}),
    [](const testing::TestParamInfo<OpenFailureCase>& info) {
        // GoogleTest takes only letters, digits and underscores in these names, so "append to a
        // folder" becomes "append_to_a_folder". Labels must still differ after this, as two tests
        // may not share a name.
        String name = info.param.label;
        for (char& c : name)
            if (!std::isalnum(static_cast<unsigned char>(c)))
                c = '_';
        return name;
    });

TEST(TextFile, RaisingFormsCarryCodeAndMessage) {
    TempFolder folder;
    TextFile file;
    AssignFile(file, folder / "missing.txt");
    try {
        Append(file);
        FAIL() << "Append of a missing file raised nothing";
    } catch (const EInOutError& e) {
        EXPECT_EQ(e.ErrorCode, 2);
        EXPECT_STREQ(e.what(), "File not found");
    }
    // The variable can be given a new name after a failed open, with no close in between.
    AssignFile(file, folder / "folder-missing/x");
    EXPECT_EQ(raisedCode([&] { Rewrite(file); }), 3);
    EXPECT_FALSE(fs::exists(folder / "missing.txt"));
}

TEST(TextFile, ReadOnlyFileGivesAccessDenied) {
    TempFolder folder;
    const String mountPoint = folder / "ro";
    EXPECT_CHILD_PASSES(
        [&]() -> String {
            if (String failure = mountTmpfs(mountPoint, "size=64k"); !failure.empty())
                return failure;
            const String name = mountPoint + "/log.txt";
            // Written while the file system still takes writes; the remount below then refuses
            // them even to root, which plain permission bits would not.
            writeContent(name, "kept");
            if (::mount(nullptr, mountPoint.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) != 0)
                return String("skip: cannot remount read-only: ") + std::strerror(errno);
            const std::size_t descriptors = openDescriptorCount();
            TextFile file;
            AssignFile(file, name);
            const int appendCode = TryAppend(file);
            // Tried on the same variable straight after the failed append, so a failed open must
            // leave it usable.
            const int rewriteCode = TryRewrite(file);
            // Creating a file is refused with 5 as well, just like opening an existing one.
            AssignFile(file, mountPoint + "/new.txt");
            const int createCode = TryRewrite(file);
            if (appendCode != 5 || rewriteCode != 5 || createCode != 5)
                return "codes " + std::to_string(appendCode) + " " + std::to_string(rewriteCode) +
                       " " + std::to_string(createCode) + ", wanted 5 5 5";
            if (contentOf(name) != "kept")
                return "content changed";
            if (openDescriptorCount() != descriptors)
                return "descriptor left open";
            return "";
        },
        true);
}

TEST(TextFile, DeviceFullRaisesDiskFullAtCloseOrWrite) {
    REQUIRE_OR_SKIP(fs::exists("/dev/full") ? "" : "no /dev/full");
    const std::size_t descriptors = openDescriptorCount();
    TextFile file;
    // This device can be opened, but each write to it fails for lack of space, so the error comes
    // from writing out and not from TryAppend.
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
    EXPECT_EQ(openDescriptorCount(), descriptors);

    // Enough lines fill the buffer: Writeln raises and the file is released.
    ASSERT_EQ(TryRewrite(file), 0);
    int code = 0;
    // Up to 1000 lines of 102 bytes with their CR LF, about 100 KB in all. The loop stops at the
    // first error, because the file is closed by then and another Writeln would give 103 in place
    // of 112.
    for (int i = 0; i < 1000 && code == 0; ++i)
        code = raisedCode([&] { Writeln(file, String(100, 'z')); });
    EXPECT_EQ(code, 112);
    EXPECT_FALSE(IsOpen(file));
    EXPECT_EQ(openDescriptorCount(), descriptors);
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
            writeContent(filler, "x");
            const String name = mountPoint + "/log.txt";
            writeContent(name, "");
            const std::size_t descriptors = openDescriptorCount();
            TextFile file;
            AssignFile(file, name);
            if (const int code = TryAppend(file); code != 0)
                return "TryAppend gave " + std::to_string(code);
            // 41 lines of 100 bytes fill the buffer past 4096: one write, of which the page
            // takes 4096 bytes, the rest failing.
            const String line = String(98, 'f');
            int code = 0;
            for (int i = 0; i < 200 && code == 0; ++i)
                code = raisedCode([&] { Writeln(file, line); });
            // Reached only if the buffer held all the lines; closing then has to bring the error.
            if (code == 0)
                code = raisedCode([&] { CloseFile(file); });
            if (code != 112)
                return "filling up gave " + std::to_string(code) + ", wanted 112";
            if (IsOpen(file) || openDescriptorCount() != descriptors)
                return "file not released";
            // The single write carried all the lines, so cutting it off leads back to length 0.
            // Otherwise the page would keep 4096 bytes: 40 whole lines and 96 bytes of the next.
            if (!contentOf(name).empty())
                return "the failed write left " + std::to_string(contentOf(name).size()) + " bytes";

            // Frees the second page, so that the append below has room.
            fs::remove(filler);
            if (TryAppend(file) != 0)
                return "no append after making room";
            Writeln(file, "next");
            CloseFile(file);
            return contentOf(name) == "next\r\n" ? "" : "after room was made: " + contentOf(name);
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
        // Room for at most 64 lines of 4096 bytes, while each writer has up to 400 to write, so
        // the file system is sure to fill.
        if (String failure = mountTmpfs(mountPoint, "size=256k"); !failure.empty())
            return failure;
        const String name = mountPoint + "/log.txt";
        writeContent(name, "");
        // Lines of the buffer's size: each Writeln writes out, and one that fails leaves
        // part of itself to be cut back. Each writer goes on after failures, so that cuts
        // and the other's appends interleave.
        std::atomic<int> kept[2] = {0, 0};
        const auto appendLines = [&](int writer) {
            TextFile file;
            AssignFile(file, name);
            if (TryAppend(file) != 0)
                return;
            // 4094 characters and CR LF make 4096 bytes. Each writer has its own letter, so a line
            // tells whose it is.
            const String line(4094, static_cast<char>('a' + writer));
            for (int i = 0, failures = 0; i < 400 && failures < 50; ++i) {
                if (raisedCode([&] { Writeln(file, line); }) == 0) {
                    ++kept[writer];
                } else {
                    ++failures;
                    std::this_thread::yield();
                }
            }
            // After a failed write the file is already closed and this raises 103. The code is
            // dropped, but the exception has to be caught, as one that leaves a thread's function
            // ends the program.
            raisedCode([&] { CloseFile(file); });
        };
        std::thread first(appendLines, 0);
        std::thread second(appendLines, 1);
        first.join();
        second.join();
        std::istringstream content(contentOf(name));
        int whole[2] = {0, 0};
        for (String line; std::getline(content, line);) {
            // getline takes off the LF, so a whole line has 4095 characters: 4094 times the same
            // letter, then CR. The first character that differs from the front one must therefore
            // be at index 4094; a mix of two writers' bytes would differ earlier.
            if (line.size() != 4095 || line.back() != '\r' ||
                line.find_first_not_of(line.front()) != 4094 ||
                (line.front() != 'a' && line.front() != 'b'))
                return "a torn line of " + std::to_string(line.size()) + " bytes";
            ++whole[line.front() - 'a'];
        }
        // Too few lines in the log mean that a cut took another writer's line; too many mean that
        // a write reported as failed left its line behind.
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
    const std::size_t descriptors = openDescriptorCount();
    TextFile file;
    AssignFile(file, fifo);
    // Opening a FIFO for writing would normally wait for a reader. Here it has to return with an
    // error; which one is left open.
    EXPECT_NE(TryAppend(file), 0);
    EXPECT_NE(TryRewrite(file), 0);
    EXPECT_FALSE(IsOpen(file));
    EXPECT_EQ(openDescriptorCount(), descriptors);

    // O_NONBLOCK lets the reading end open while there is no writer yet, so one thread can hold
    // both ends.
    const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(reader, 0) << std::strerror(errno);
    ASSERT_EQ(TryAppend(file), 0);
    Writeln(file, "read");
    ASSERT_EQ(TryCloseFile(file), 0);
    char received[16] = {};
    // Six bytes: "read" and CR LF. The array starts zeroed and is longer than that, so the text is
    // terminated for the comparison below.
    EXPECT_EQ(::read(reader, received, sizeof received), 6);
    EXPECT_STREQ(received, "read\r\n");

    // Opened while the reader is still there; it is closed only afterwards, so that the write
    // fails and not the open.
    ASSERT_EQ(TryAppend(file), 0);
    ::close(reader);
    sigset_t maskBefore;
    pthread_sigmask(SIG_SETMASK, nullptr, &maskBefore);
    // Short enough to stay in the buffer, so the broken pipe is met only by TryCloseFile below.
    Writeln(file, "nobody reads this");
    EXPECT_EQ(TryCloseFile(file), 232);
    EXPECT_STREQ(EInOutError(232).what(), "I/O error 232");
    sigset_t maskAfter, pending;
    pthread_sigmask(SIG_SETMASK, nullptr, &maskAfter);
    // A write to a pipe without a reader sends SIGPIPE, which by default ends the program.
    // Whatever holds it back during the write must restore the mask afterwards.
    EXPECT_EQ(sigismember(&maskAfter, SIGPIPE), sigismember(&maskBefore, SIGPIPE));
    // A signal still pending would strike later, as soon as something unblocked it.
    sigpending(&pending);
    EXPECT_EQ(sigismember(&pending, SIGPIPE), 0) << "the held-back signal was left pending";
    EXPECT_EQ(openDescriptorCount(), descriptors);
}

TEST(TextFile, NoDescriptorLeftGivesTooManyOpenFiles) {
    TempFolder folder;
    const String name = folder / "log.txt";
    // Done in a child because the limit and the used-up descriptors would otherwise stay with the
    // test program and starve the tests after this one.
    EXPECT_CHILD_PASSES(
        [&]() -> String {
            // A low limit, then every free descriptor number below it taken.
            rlimit limit{};
            // Both limits are set just above the descriptors in use, so the loop below needs only
            // a few turns to run out.
            limit.rlim_cur = limit.rlim_max = openDescriptorCount() + 8;
            if (::setrlimit(RLIMIT_NOFILE, &limit) != 0)
                return String("skip: setrlimit failed: ") + std::strerror(errno);
            // dup takes the lowest free number each time and fails once none is left below the
            // limit, which ends the loop.
            while (::dup(STDERR_FILENO) >= 0) {
            }
            TextFile file;
            AssignFile(file, name);
            const int code = TryRewrite(file);
            return code == 4 ? "" : "TryRewrite gave " + std::to_string(code) + ", wanted 4";
        },
        false);
}

TEST(InOutError, MessageByCode) {
    // Codes without a text of their own fall back to "I/O error N". This includes 112, the code a
    // full disk gives in the tests above: the text "Disk full" belongs to 101 alone.
    const std::pair<int, const char*> table[] = {{2, "File not found"},
                                                 {3, "Invalid filename"},
                                                 {4, "Too many open files"},
                                                 {5, "File access denied"},
                                                 {100, "Read beyond end of file"},
                                                 {101, "Disk full"},
                                                 {106, "Invalid numeric input"},
                                                 {112, "I/O error 112"},
                                                 {29, "I/O error 29"},
                                                 {103, "I/O error 103"}};
    for (const auto& [code, message] : table) {
        const EInOutError error(code);
        EXPECT_EQ(error.ErrorCode, code);
        EXPECT_STREQ(error.what(), message) << "code " << code;
    }
}

} // namespace
