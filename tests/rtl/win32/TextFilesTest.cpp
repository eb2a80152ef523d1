// Text files of the run-time library, Win32 side: appending, creating, buffered lines and the
// system's own codes of failures, on real files in a folder of the test's own, on the full
// device, on a tiny file system and on pipes.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>

#include "Requirement.h"
#include "TempFolder.h"
#include "TextFiles.hpp"
#include "windows.h"

namespace {

namespace fs = std::filesystem;

using testsupport::TempFolder;

fs::path pathOf(const String& name) {
    return fs::path(std::u8string(name.begin(), name.end()));
}

String contentOf(const String& name) {
    std::ifstream in(pathOf(name), std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

void writeContent(const String& name, const String& content) {
    std::ofstream(pathOf(name), std::ios::binary) << content;
}

// The I/O code an operation raised with, or 0 when it raised nothing.
template <typename Operation>
int raisedCode(Operation operation) {
    try {
        operation();
    } catch (const EInOutError& e) {
        return e.ErrorCode;
    }
    return 0;
}

TEST(TextFile, AppendKeepsContentAndAddsLinesEndingCrLfInBinary) {
    TempFolder folder;
    const String name = folder / "log.txt";
    writeContent(name, "earlier\r\n");
    // More than the buffer holds, so writing out happens mid-way; a bare LF and a CR LF inside
    // a line go out as they are.
    String expected = "earlier\r\n";
    TextFile file;
    AssignFile(file, name);
    ASSERT_EQ(TryAppend(file), 0);
    for (int i = 0; i < 2000; ++i) {
        const String line = "line " + std::to_string(i);
        Writeln(file, line);
        expected += line + "\r\n";
    }
    Writeln(file, "a\nb\r\nc");
    expected += "a\nb\r\nc\r\n";
    CloseFile(file);
    EXPECT_FALSE(IsOpen(file));
    EXPECT_EQ(contentOf(name), expected);
    EXPECT_EQ(contentOf(name).find("\r\r\n"), String::npos);
}

// The lines and the name are UTF-8 in String; the file holds the lines' bytes unchanged, and
// the name reaches the system as the same characters.
TEST(TextFile, CyrillicNameAndLinesKeepTheirCharacters) {
    TempFolder folder;
    const String name = folder / "журнал.txt";
    TextFile file;
    AssignFile(file, name);
    ASSERT_EQ(TryRewrite(file), 0);
    Writeln(file, "Хост не найден");
    CloseFile(file);
    EXPECT_TRUE(fs::exists(folder.path() / L"журнал.txt"));
    EXPECT_EQ(contentOf(name), "Хост не найден\r\n");
}

TEST(TextFile, RewriteCreatesMissingFileAndEmptiesExistingOne) {
    TempFolder folder;
    const String fresh = folder / "fresh.txt";
    const String existing = folder / "existing.txt";
    writeContent(existing, String(20000, 'o'));
    TextFile file;
    AssignFile(file, fresh);
    ASSERT_EQ(TryRewrite(file), 0);
    Writeln(file, "first");
    CloseFile(file);
    EXPECT_EQ(contentOf(fresh), "first\r\n");

    AssignFile(file, existing);
    Rewrite(file);
    Writeln(file, "new");
    CloseFile(file);
    EXPECT_EQ(contentOf(existing), "new\r\n");
}

// Appending goes to the end as it is when the lines are written out, also when another
// writer added to the file in between; the log can be read while it is open.
TEST(TextFile, AppendWritesAtThePresentEndAndSharesTheFile) {
    TempFolder folder;
    const String name = folder / "log.txt";
    writeContent(name, "");
    TextFile file;
    AssignFile(file, name);
    ASSERT_EQ(TryAppend(file), 0);
    Writeln(file, "ours");
    {
        std::ofstream other(pathOf(name), std::ios::binary | std::ios::app);
        ASSERT_TRUE(other) << "the open log cannot be opened by another writer";
        other << "theirs\r\n";
    }
    EXPECT_EQ(contentOf(name), "theirs\r\n");
    CloseFile(file);
    EXPECT_EQ(contentOf(name), "theirs\r\nours\r\n");
}

TEST(TextFile, DestructionWritesOutWhatIsBuffered) {
    TempFolder folder;
    const String name = folder / "log.txt";
    {
        TextFile file;
        AssignFile(file, name);
        ASSERT_EQ(TryRewrite(file), 0);
        Writeln(file, "kept");
    }
    EXPECT_EQ(contentOf(name), "kept\r\n");
    // No handle was left open: the file can be deleted at once.
    EXPECT_TRUE(fs::remove(pathOf(name)));
}

TEST(TextFile, UsingAFileThatIsNotOpenRaises103) {
    TextFile file;
    EXPECT_EQ(raisedCode([&] { Writeln(file, "x"); }), 103);
    EXPECT_EQ(TryCloseFile(file), 103);
}

enum class OpenMode { Append, Rewrite };

struct OpenFailureCase {
    const char* label;
    OpenMode mode;
    std::function<String(const TempFolder&)> name;
    int code;
};

void PrintTo(const OpenFailureCase& c, std::ostream* out) {
    *out << c.label;
}

class OpenFailure : public testing::TestWithParam<OpenFailureCase> {};

TEST_P(OpenFailure, GivesTheSystemsCodeAndCreatesNothing) {
    const OpenFailureCase& c = GetParam();
    TempFolder folder;
    writeContent(folder / "plain", "plain");
    fs::create_directory(folder.path() / "folder");
    TextFile file;
    AssignFile(file, c.name(folder));
    const int code = c.mode == OpenMode::Append ? TryAppend(file) : TryRewrite(file);
    EXPECT_EQ(code, c.code);
    EXPECT_FALSE(IsOpen(file));
    std::size_t entries = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator(folder.path()))
        ++entries;
    EXPECT_EQ(entries, 2u);
    EXPECT_EQ(contentOf(folder / "plain"), "plain");
}

INSTANTIATE_TEST_SUITE_P(
    TextFile, OpenFailure,
    testing::Values(
        OpenFailureCase{"append_to_a_missing_file", OpenMode::Append,
                        [](const TempFolder& f) { return f / "missing.txt"; },
                        ERROR_FILE_NOT_FOUND},
        OpenFailureCase{"append_in_a_missing_folder", OpenMode::Append,
                        [](const TempFolder& f) { return f / "nowhere\\log.txt"; },
                        ERROR_PATH_NOT_FOUND},
        OpenFailureCase{"rewrite_in_a_missing_folder", OpenMode::Rewrite,
                        [](const TempFolder& f) { return f / "nowhere\\log.txt"; },
                        ERROR_PATH_NOT_FOUND},
        OpenFailureCase{"append_to_an_empty_name", OpenMode::Append,
                        [](const TempFolder&) { return String(); }, ERROR_PATH_NOT_FOUND},
        OpenFailureCase{"rewrite_an_empty_name", OpenMode::Rewrite,
                        [](const TempFolder&) { return String(); }, ERROR_PATH_NOT_FOUND},
        OpenFailureCase{"rewrite_a_name_that_is_no_UTF_8", OpenMode::Rewrite,
                        [](const TempFolder& f) { return f / "" + "\xff.txt"; },
                        ERROR_INVALID_NAME},
        OpenFailureCase{"append_to_a_folder", OpenMode::Append,
                        [](const TempFolder& f) { return f / "folder"; }, ERROR_ACCESS_DENIED},
        OpenFailureCase{"rewrite_a_folder", OpenMode::Rewrite,
                        [](const TempFolder& f) { return f / "folder"; }, ERROR_ACCESS_DENIED}),
    [](const testing::TestParamInfo<OpenFailureCase>& info) { return info.param.label; });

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
    EXPECT_FALSE(fs::exists(folder.path() / "missing.txt"));
}

// The full device (reached through the drive that maps the whole Linux file system) takes
// nothing: "I/O error 112" at the close or at the Writeln that writes out.
TEST(TextFile, FullDeviceRaisesDiskFullAtCloseOrWrite) {
    const String device = "Z:\\dev\\full";
    TextFile file;
    AssignFile(file, device);
    if (const int code = TryAppend(file); code != 0)
        REQUIRE_OR_SKIP("no full device at " + device + ": " + std::to_string(code));
    Writeln(file, "short");
    try {
        CloseFile(file);
        FAIL() << "CloseFile on a full device raised nothing";
    } catch (const EInOutError& e) {
        EXPECT_EQ(e.ErrorCode, ERROR_DISK_FULL);
        EXPECT_STREQ(e.what(), "I/O error 112");
    }
    EXPECT_FALSE(IsOpen(file));

    ASSERT_EQ(TryRewrite(file), 0);
    int code = 0;
    for (int i = 0; i < 1000 && code == 0; ++i)
        code = raisedCode([&] { Writeln(file, String(100, 'z')); });
    EXPECT_EQ(code, ERROR_DISK_FULL);
    EXPECT_FALSE(IsOpen(file));
}

// A write that the disk takes only in part is cut off again: the file keeps whole lines, and
// once there is room the next line starts on a line of its own. The tiny file system (two
// pages) is one that scripts/build-windows mounts for the tests.
TEST(TextFile, FillingATinyDiskRaisesDiskFullAndLeavesNoTornLine) {
    const char* tiny = std::getenv("PINGMON_TINY_FOLDER");
    if (tiny == nullptr)
        REQUIRE_OR_SKIP("no tiny file system (PINGMON_TINY_FOLDER) to fill");
    TempFolder folder("textfiles", tiny);
    const String filler = folder / "filler";
    writeContent(filler, "x");
    const String name = folder / "log.txt";
    writeContent(name, "");
    TextFile file;
    AssignFile(file, name);
    ASSERT_EQ(TryAppend(file), 0);
    // 41 lines of 100 bytes fill the buffer past 4096: one write, which the page takes only in
    // part.
    const String line(98, 'f');
    int code = 0;
    for (int i = 0; i < 200 && code == 0; ++i)
        code = raisedCode([&] { Writeln(file, line); });
    if (code == 0)
        code = raisedCode([&] { CloseFile(file); });
    EXPECT_EQ(code, ERROR_DISK_FULL);
    EXPECT_FALSE(IsOpen(file));
    EXPECT_EQ(contentOf(name).size(), 0u) << "the failed write was not cut off";

    fs::remove(pathOf(filler));
    ASSERT_EQ(TryAppend(file), 0);
    Writeln(file, "next");
    CloseFile(file);
    EXPECT_EQ(contentOf(name), "next\r\n");
}

// While it lives, the program's import slot of the system's WriteFile holds a stand-in: calls
// of the run-time library reach it in place of the system's.
class WriteFileStandIn {
public:
    using Function = BOOL(WINAPI*)(HANDLE, LPCVOID, DWORD, LPDWORD, LPOVERLAPPED);

    explicit WriteFileStandIn(Function standIn) : slot_(findSlot()) {
        if (slot_ == nullptr)
            return;
        original() = *slot_;
        put(standIn);
    }
    WriteFileStandIn(const WriteFileStandIn&) = delete;
    WriteFileStandIn& operator=(const WriteFileStandIn&) = delete;
    ~WriteFileStandIn() {
        if (slot_ != nullptr)
            put(original());
    }
    bool installed() const { return slot_ != nullptr; }
    // The system's own WriteFile, for the stand-in.
    static Function& original() {
        static Function function = nullptr;
        return function;
    }

private:
    static Function* findSlot() {
        auto* base = reinterpret_cast<BYTE*>(GetModuleHandleW(nullptr));
        const auto* headers = reinterpret_cast<const IMAGE_NT_HEADERS*>(
            base + reinterpret_cast<const IMAGE_DOS_HEADER*>(base)->e_lfanew);
        const IMAGE_DATA_DIRECTORY& imports =
            headers->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
        const auto system = reinterpret_cast<Function>(
            GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "WriteFile"));
        for (auto* module =
                 reinterpret_cast<IMAGE_IMPORT_DESCRIPTOR*>(base + imports.VirtualAddress);
             module->Name != 0; ++module)
            for (auto* slot = reinterpret_cast<IMAGE_THUNK_DATA*>(base + module->FirstThunk);
                 slot->u1.Function != 0; ++slot)
                if (reinterpret_cast<Function>(slot->u1.Function) == system)
                    return reinterpret_cast<Function*>(&slot->u1.Function);
        return nullptr;
    }
    void put(Function function) {
        DWORD protection = 0;
        VirtualProtect(slot_, sizeof *slot_, PAGE_READWRITE, &protection);
        *slot_ = function;
        VirtualProtect(slot_, sizeof *slot_, protection, &protection);
    }

    Function* slot_;
};

// The disk takes half of what a write hands it, then the write fails as a full disk's does,
// telling how much it took.
BOOL WINAPI HalfThenDiskFull(HANDLE file, LPCVOID data, DWORD length, LPDWORD written,
                             LPOVERLAPPED position) {
    WriteFileStandIn::original()(file, data, length / 2, written, position);
    SetLastError(ERROR_DISK_FULL);
    return FALSE;
}

// A write that fails after the disk took part of its bytes is cut off too: the file keeps
// whole lines.
TEST(TextFile, AWriteThatFailsPartWayIsCutOff) {
    TempFolder folder;
    const String name = folder / "log.txt";
    writeContent(name, "kept\r\n");
    TextFile file;
    AssignFile(file, name);
    ASSERT_EQ(TryAppend(file), 0);
    Writeln(file, "a line that the disk takes only in part");
    {
        const WriteFileStandIn standIn(HalfThenDiskFull);
        ASSERT_TRUE(standIn.installed());
        EXPECT_EQ(TryCloseFile(file), ERROR_DISK_FULL);
    }
    EXPECT_EQ(contentOf(name), "kept\r\n");
}

// A pipe of the test's own, its server end held here. The server end does not wait, so that it
// listens at once and reads only what is there.
class PipeServer {
public:
    explicit PipeServer(DWORD bufferSize) {
        static int count = 0;
        name_ = "\\\\.\\pipe\\textfiles-" + std::to_string(GetCurrentProcessId()) + "-" +
                std::to_string(++count);
        handle_ = CreateNamedPipeA(name_.c_str(), PIPE_ACCESS_INBOUND,
                                   PIPE_TYPE_BYTE | PIPE_READMODE_BYTE | PIPE_NOWAIT, 1, bufferSize,
                                   bufferSize, 0, nullptr);
        if (handle_ != INVALID_HANDLE_VALUE)
            ConnectNamedPipe(handle_, nullptr); // ERROR_PIPE_LISTENING: a client may come
    }
    PipeServer(const PipeServer&) = delete;
    PipeServer& operator=(const PipeServer&) = delete;
    ~PipeServer() { closeServer(); }
    bool ok() const { return handle_ != INVALID_HANDLE_VALUE; }
    const String& name() const { return name_; }
    String readSome() {
        char chunk[256];
        DWORD n = 0;
        if (!ReadFile(handle_, chunk, sizeof chunk, &n, nullptr))
            return String();
        return String(chunk, n);
    }
    // After a client has gone, for the next one.
    void listenAgain() {
        DisconnectNamedPipe(handle_);
        ConnectNamedPipe(handle_, nullptr);
    }
    void closeServer() {
        if (handle_ != INVALID_HANDLE_VALUE)
            CloseHandle(handle_);
        handle_ = INVALID_HANDLE_VALUE;
    }

private:
    String name_;
    HANDLE handle_ = INVALID_HANDLE_VALUE;
};

// A pipe's reader that reads nothing, or has gone: writing out fails at once, never waits.
TEST(TextFile, PipesNeverBlock) {
    PipeServer server(512);
    ASSERT_TRUE(server.ok()) << GetLastError();
    TextFile file;
    AssignFile(file, server.name());
    ASSERT_EQ(TryAppend(file), 0);
    Writeln(file, "read");
    ASSERT_EQ(TryCloseFile(file), 0);
    EXPECT_EQ(server.readSome(), "read\r\n");

    // Its one end is taken: another open fails at once.
    server.listenAgain();
    ASSERT_EQ(TryAppend(file), 0);
    TextFile second;
    AssignFile(second, server.name());
    EXPECT_NE(TryAppend(second), 0);
    EXPECT_FALSE(IsOpen(second));

    // Far more than the pipe holds, with nobody reading.
    const DWORD started = GetTickCount();
    int code = 0;
    for (int i = 0; i < 100 && code == 0; ++i)
        code = raisedCode([&] { Writeln(file, String(200, 'p')); });
    if (code == 0)
        code = TryCloseFile(file);
    EXPECT_NE(code, 0);
    EXPECT_FALSE(IsOpen(file));
    EXPECT_LT(GetTickCount() - started, 10'000u);

    // The reader has gone: the pipe's own code, "I/O error 232".
    PipeServer gone(4096);
    ASSERT_TRUE(gone.ok());
    AssignFile(file, gone.name());
    ASSERT_EQ(TryAppend(file), 0);
    gone.closeServer();
    Writeln(file, "nobody reads this");
    EXPECT_EQ(TryCloseFile(file), ERROR_NO_DATA);
    EXPECT_STREQ(EInOutError(ERROR_NO_DATA).what(), "I/O error 232");
}

} // namespace
