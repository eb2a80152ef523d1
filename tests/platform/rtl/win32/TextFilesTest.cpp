// Text files of the run-time library, Win32 side: the lines in the ANSI code page, a log that
// others may only read while it is open, and the system's own codes of failures on the full
// device, on a tiny file system, of a write that fails part-way, and on pipes.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>

#include "Requirement.h"
#include "TextFilesTesting.h"
#include "windows.h"

namespace textfiletest {
namespace {

namespace fs = std::filesystem;

// Rows of this system's own, besides those of both (../TextFilesTest.cpp): the system's own
// separator, and a name the system cannot take.
INSTANTIATE_TEST_SUITE_P(
    Win32, OpenFailure,
    testing::Values(OpenFailureCase{"append_in_a_missing_folder_by_backslash", OpenMode::Append,
                                    [](const TempFolder& f) { return f / "nowhere\\log.txt"; },
                                    ERROR_PATH_NOT_FOUND},
                    OpenFailureCase{"rewrite_in_a_missing_folder_by_backslash", OpenMode::Rewrite,
                                    [](const TempFolder& f) { return f / "nowhere\\log.txt"; },
                                    ERROR_PATH_NOT_FOUND},
                    OpenFailureCase{"rewrite_a_name_that_is_no_UTF_8", OpenMode::Rewrite,
                                    [](const TempFolder& f) { return f / "" + "\xff.txt"; },
                                    ERROR_INVALID_NAME}),
    OpenFailureName);

// A text file is 8-bit text in the system's ANSI code page, a character the code page lacks
// its default character '?', never a look-alike (best fit would make "ā" "a"). Wine takes the
// code page from LANG: the rows of the code page the test runs under are checked, and CTest
// runs it again under 1251 and 1252 (PINGMON_ANSI_CODE_PAGE names the one it must have then).
struct AnsiCase {
    UINT codePage;
    const char* line;
    std::string bytes;
};

TEST(TextFile, LinesGoOutInTheAnsiCodePage) {
    const UINT codePage = GetACP();
    if (const char* expected = std::getenv("PINGMON_ANSI_CODE_PAGE")) {
        ASSERT_EQ(std::to_string(codePage), expected) << "LANG did not give that code page";
    }
    const AnsiCase cases[] = {
        {1251, "Хост не найден", "\xd5\xee\xf1\xf2 \xed\xe5 \xed\xe0\xe9\xe4\xe5\xed"},
        {1251, "Ошибка создания файла ",
         "\xce\xf8\xe8\xe1\xea\xe0 \xf1\xee\xe7\xe4\xe0\xed\xe8\xff \xf4\xe0\xe9\xeb\xe0 "},
        {1251, "Grüße", "Gr??e"},
        {1251, "1;10:20:30;127.0.0.1;20", "1;10:20:30;127.0.0.1;20"},
        {1251, "no UTF-8: \xff", "no UTF-8: ?"},
        {1252, "Grüße, Zoë €",
         "Gr\xfc\xdf"
         "e, Zo\xeb \x80"},
        {1252, "Хост", "????"},
        {1252, "ā ł", "? ?"},
        {1252, "1;10:20:30;127.0.0.1;20", "1;10:20:30;127.0.0.1;20"},
        {1252, "no UTF-8: \xff", "no UTF-8: ?"},
    };
    TempFolder folder;
    int checked = 0;
    for (const AnsiCase& c : cases) {
        if (c.codePage != codePage)
            continue;
        SCOPED_TRACE(c.line);
        const String name = folder / ("log" + std::to_string(++checked) + ".txt");
        TextFile file;
        AssignFile(file, name);
        ASSERT_EQ(TryRewrite(file), 0);
        Writeln(file, c.line);
        CloseFile(file);
        EXPECT_EQ(ContentOf(name), c.bytes + "\r\n");
    }
    if (checked == 0)
        GTEST_SKIP() << "no rows for the ANSI code page " << codePage;
}

// While the log is open, others may read it but neither write to it nor delete it; a second
// writer of it (another monitor with the same log) can neither append to it nor create it
// afresh, and leaves it as it was. Closed, it is free again.
TEST(TextFile, WhileOpenOthersMayOnlyReadIt) {
    TempFolder folder;
    const String name = folder / "log.txt";
    WriteContent(name, "earlier\r\n");
    TextFile file;
    AssignFile(file, name);
    ASSERT_EQ(TryAppend(file), 0);
    Writeln(file, "ours");

    const std::wstring path = PathOf(name).wstring();
    const HANDLE reader = CreateFileW(path.c_str(), GENERIC_READ,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    EXPECT_NE(reader, INVALID_HANDLE_VALUE) << "a reader was refused: " << GetLastError();
    if (reader != INVALID_HANDLE_VALUE)
        CloseHandle(reader);
    const HANDLE writer = CreateFileW(path.c_str(), GENERIC_WRITE,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    EXPECT_EQ(writer, INVALID_HANDLE_VALUE) << "another writer was let in";
    if (writer != INVALID_HANDLE_VALUE)
        CloseHandle(writer);
    else
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
    EXPECT_FALSE(DeleteFileW(path.c_str())) << "the open log was deleted";

    TextFile second;
    AssignFile(second, name);
    EXPECT_EQ(TryAppend(second), ERROR_SHARING_VIOLATION);
    EXPECT_EQ(TryRewrite(second), ERROR_SHARING_VIOLATION);
    EXPECT_FALSE(IsOpen(second));
    CloseFile(file);
    EXPECT_EQ(ContentOf(name), "earlier\r\nours\r\n");

    ASSERT_EQ(TryAppend(second), 0);
    Writeln(second, "theirs");
    CloseFile(second);
    EXPECT_EQ(ContentOf(name), "earlier\r\nours\r\ntheirs\r\n");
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
        code = RaisedCode([&] { Writeln(file, String(100, 'z')); });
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
    WriteContent(filler, "x");
    const String name = folder / "log.txt";
    WriteContent(name, "");
    TextFile file;
    AssignFile(file, name);
    ASSERT_EQ(TryAppend(file), 0);
    // 41 lines of 100 bytes fill the buffer past 4096: one write, which the page takes only in
    // part.
    const String line(98, 'f');
    int code = 0;
    for (int i = 0; i < 200 && code == 0; ++i)
        code = RaisedCode([&] { Writeln(file, line); });
    if (code == 0)
        code = RaisedCode([&] { CloseFile(file); });
    EXPECT_EQ(code, ERROR_DISK_FULL);
    EXPECT_FALSE(IsOpen(file));
    EXPECT_EQ(ContentOf(name).size(), 0u) << "the failed write was not cut off";

    fs::remove(PathOf(filler));
    ASSERT_EQ(TryAppend(file), 0);
    Writeln(file, "next");
    CloseFile(file);
    EXPECT_EQ(ContentOf(name), "next\r\n");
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
        // Through void (*)(), the one function type that converts to any other without a
        // cast between incompatible types.
        const auto system = reinterpret_cast<Function>(reinterpret_cast<void (*)()>(
            GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "WriteFile")));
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
    WriteContent(name, "kept\r\n");
    TextFile file;
    AssignFile(file, name);
    ASSERT_EQ(TryAppend(file), 0);
    Writeln(file, "a line that the disk takes only in part");
    {
        const WriteFileStandIn standIn(HalfThenDiskFull);
        ASSERT_TRUE(standIn.installed());
        EXPECT_EQ(TryCloseFile(file), ERROR_DISK_FULL);
    }
    EXPECT_EQ(ContentOf(name), "kept\r\n");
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
        code = RaisedCode([&] { Writeln(file, String(200, 'p')); });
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
} // namespace textfiletest
