// Text files of the run-time library on both systems: appending, creating, buffered lines,
// reading a log while it is open, and the codes of failed opens, on real files in a folder of the
// test's own. Each system's own failures (full devices, tiny file systems, pipes) are in
// posix/ and win32/.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <vector>

#include "TextFilesTesting.h"

namespace textfiletest {
namespace {

namespace fs = std::filesystem;

TEST(TextFile, AppendKeepsContentAndAddsLinesEndingCrLfInBinary) {
    TempFolder folder;
    const String name = folder / "log.txt";
    WriteContent(name, "earlier\r\n");
    // More than the buffer holds, and one line longer than it, so writing out happens mid-way;
    // a bare LF and a CR LF inside a line go out as they are.
    String expected = "earlier\r\n";
    const String longLine(10000, 'x');
    TextFile file;
    AssignFile(file, name);
    ASSERT_EQ(TryAppend(file), 0);
    EXPECT_TRUE(IsOpen(file));
    for (int i = 0; i < 2000; ++i) {
        const String line = "line " + std::to_string(i);
        Writeln(file, line);
        expected += line + "\r\n";
        if (i == 1000) {
            Writeln(file, longLine);
            expected += longLine + "\r\n";
        }
    }
    Writeln(file, "a\nb\r\nc");
    expected += "a\nb\r\nc\r\n";
    Writeln(file, "");
    expected += "\r\n";
    CloseFile(file);
    EXPECT_FALSE(IsOpen(file));
    EXPECT_EQ(ContentOf(name), expected);
    EXPECT_EQ(ContentOf(name).find("\r\r\n"), String::npos);
}

// The name is UTF-8 in String, and reaches the system as the same characters (the lines'
// bytes are each system's own: posix/, win32/).
TEST(TextFile, CyrillicNameReachesTheSystemAsItsCharacters) {
    TempFolder folder;
    const String name = folder / "журнал.txt";
    TextFile file;
    AssignFile(file, name);
    ASSERT_EQ(TryRewrite(file), 0);
    Writeln(file, "found");
    CloseFile(file);
    EXPECT_TRUE(fs::exists(folder.path() / fs::path(u8"журнал.txt")));
    EXPECT_EQ(ContentOf(name), "found\r\n");
}

TEST(TextFile, RewriteCreatesMissingFileAndEmptiesExistingOne) {
    TempFolder folder;
    const String fresh = folder / "fresh.txt";
    const String existing = folder / "existing.txt";
    WriteContent(existing, String(20000, 'o'));
    TextFile file;
    AssignFile(file, fresh);
    ASSERT_EQ(TryRewrite(file), 0);
    Writeln(file, "first");
    CloseFile(file);
    EXPECT_EQ(ContentOf(fresh), "first\r\n");

    AssignFile(file, existing);
    Rewrite(file);
    Writeln(file, "new");
    CloseFile(file);
    EXPECT_EQ(ContentOf(existing), "new\r\n");
}

// The log can be read while it is open (what others may do besides is each system's own:
// posix/, win32/).
TEST(TextFile, AnOpenFileCanBeRead) {
    TempFolder folder;
    const String name = folder / "log.txt";
    WriteContent(name, "earlier\r\n");
    TextFile file;
    AssignFile(file, name);
    ASSERT_EQ(TryAppend(file), 0);
    Writeln(file, "ours");
    EXPECT_EQ(ContentOf(name), "earlier\r\n");
    CloseFile(file);
    EXPECT_EQ(ContentOf(name), "earlier\r\nours\r\n");
}

TEST(TextFile, DestructionWritesOutWhatIsBuffered) {
    TempFolder folder;
    const String name = folder / "log.txt";
    const std::size_t openFiles = OpenFileCount();
    {
        TextFile file;
        AssignFile(file, name);
        ASSERT_EQ(TryRewrite(file), 0);
        Writeln(file, "kept");
    }
    EXPECT_EQ(ContentOf(name), "kept\r\n");
    EXPECT_EQ(OpenFileCount(), openFiles);
    // No handle was left open: the file can be deleted at once (Windows refuses an open one).
    EXPECT_TRUE(fs::remove(PathOf(name)));
}

TEST(TextFile, UsingAFileThatIsNotOpenRaises103) {
    TextFile file;
    EXPECT_EQ(RaisedCode([&] { Writeln(file, "x"); }), 103);
    EXPECT_EQ(TryCloseFile(file), 103);
}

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
    AssignFile(file, folder / "folder-missing/x");
    EXPECT_EQ(RaisedCode([&] { Rewrite(file); }), 3);
    EXPECT_FALSE(fs::exists(folder.path() / "missing.txt"));
}

TEST(InOutError, MessageByCode) {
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

// Rows of both systems here; each system adds its own (posix/, win32/).
TEST_P(OpenFailure, GivesTheSystemsCodeCreatesNothingAndLeavesNoFileOpen) {
    const OpenFailureCase& c = GetParam();
    TempFolder folder;
    WriteContent(folder / "plain", "plain");
    fs::create_directory(folder.path() / "folder");
    const String name = c.name(folder);
    const std::size_t openFiles = OpenFileCount();
    TextFile file;
    AssignFile(file, name);
    const int code = c.mode == OpenMode::Append ? TryAppend(file) : TryRewrite(file);
    EXPECT_EQ(code, c.code);
    EXPECT_FALSE(IsOpen(file));
    EXPECT_EQ(OpenFileCount(), openFiles);
    std::vector<String> entries;
    for (const auto& entry : fs::directory_iterator(folder.path()))
        entries.push_back(entry.path().filename().string());
    std::sort(entries.begin(), entries.end());
    EXPECT_EQ(entries, (std::vector<String>{"folder", "plain"}));
    EXPECT_EQ(ContentOf(folder / "plain"), "plain");
}

// The platform's codes, alike on both systems: 2 file not found, 3 path not found, 5 access
// denied.
INSTANTIATE_TEST_SUITE_P(
    TextFile, OpenFailure,
    testing::Values(OpenFailureCase{"append_to_a_missing_file", OpenMode::Append,
                                    [](const TempFolder& f) { return f / "missing.txt"; }, 2},
                    OpenFailureCase{"append_in_a_missing_folder", OpenMode::Append,
                                    [](const TempFolder& f) { return f / "nowhere/log.txt"; }, 3},
                    OpenFailureCase{"rewrite_in_a_missing_folder", OpenMode::Rewrite,
                                    [](const TempFolder& f) { return f / "nowhere/log.txt"; }, 3},
                    OpenFailureCase{"append_to_an_empty_name", OpenMode::Append,
                                    [](const TempFolder&) { return String(); }, 3},
                    OpenFailureCase{"rewrite_an_empty_name", OpenMode::Rewrite,
                                    [](const TempFolder&) { return String(); }, 3},
                    OpenFailureCase{"append_to_a_folder", OpenMode::Append,
                                    [](const TempFolder& f) { return f / "folder"; }, 5},
                    OpenFailureCase{"rewrite_a_folder", OpenMode::Rewrite,
                                    [](const TempFolder& f) { return f / "folder"; }, 5}),
    OpenFailureName);

} // namespace textfiletest
