// Text files, Win32 side: CreateFileW, WriteFile and CloseHandle on the raw bytes (no C
// run-time text mode, which would turn each CR LF into CR CR LF). The system's error codes
// are the I/O codes as they are (2, 3, 5, 112 ...).
//
// Encoding: a text file is 8-bit text in the system's ANSI code page, as Windows programs
// write it and its editors read it: the lines, UTF-8 in String, go out converted to it (code
// page 1251 on a Russian system, 1252 on a Western one), a character the code page lacks as
// its default character ('?'), never a look-alike. File names are UTF-8 too, and go to the
// system as UTF-16, so a name of any characters can be opened.
//
// Sharing: while it is open, others may read the file but not write to it, delete or rename
// it; between a close and the next open it is free.
#include "TextFiles.hpp"

#include <string>

#include "TextFilesPlatform.h"
#include "windows.h"

namespace {

HANDLE handleOf(std::intptr_t handle) {
    return reinterpret_cast<HANDLE>(handle);
}

// The name as UTF-16; empty when it is no valid UTF-8.
std::wstring wideName(const String& name) {
    const int length = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, name.data(),
                                           static_cast<int>(name.size()), nullptr, 0);
    if (length <= 0)
        return std::wstring();
    std::wstring wide(static_cast<std::size_t>(length), L'\0');
    MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, name.data(), static_cast<int>(name.size()),
                        wide.data(), length);
    return wide;
}

// The length of a file on disk, to cut it back to after a failed write; -1 for pipes and
// devices, which cannot be cut.
LONGLONG lengthOfDiskFile(HANDLE file) {
    LARGE_INTEGER length;
    if (GetFileType(file) != FILE_TYPE_DISK || !GetFileSizeEx(file, &length))
        return -1;
    return length.QuadPart;
}

int lastErrorCode() {
    const DWORD error = GetLastError();
    return error != 0 ? static_cast<int>(error) : textfiles::kWriteFault;
}

// Where a write goes to the end of the file as it is at that moment, in one step with the
// write (the system's own appending).
OVERLAPPED atTheEnd() {
    OVERLAPPED end{};
    end.Offset = 0xFFFFFFFF;
    end.OffsetHigh = 0xFFFFFFFF;
    return end;
}

// The buffer's whole lines, UTF-8, in the system's ANSI code page. Where that is UTF-8 itself
// (a system set to use it for every program) the bytes stay as they are.
std::string inAnsiCodePage(const std::vector<char>& utf8) {
    if (utf8.empty() || GetACP() == CP_UTF8)
        return std::string(utf8.begin(), utf8.end());
    // Bytes that are no UTF-8 become U+FFFD, which no ANSI code page has: the default character.
    const int wideLength =
        MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(wideLength), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), wide.data(),
                        wideLength);
    const int length = WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, wide.data(), wideLength,
                                           nullptr, 0, nullptr, nullptr);
    std::string bytes(static_cast<std::size_t>(length), '\0');
    WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, wide.data(), wideLength, bytes.data(), length,
                        nullptr, nullptr);
    return bytes;
}

} // namespace

int TextFile::openHandle(OpenMode mode) {
    const std::wstring name = wideName(name_);
    if (name.empty())
        return ERROR_INVALID_NAME;
    // Write access (not append-only data access): a failed write is cut back off with
    // SetEndOfFile. Others may only read it while it is open; a file another holds open for
    // writing cannot be opened (32), and is then not emptied either.
    const HANDLE file = CreateFileW(name.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                                    mode == OpenMode::Append ? OPEN_EXISTING : CREATE_ALWAYS,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return lastErrorCode();
    // Never blocking: a pipe's end is switched to no-wait, so a write that its reader does not
    // take at once fails instead of waiting. (Opening a pipe that has no free end fails at
    // once by itself.)
    if (GetFileType(file) == FILE_TYPE_PIPE) {
        DWORD pipeMode = PIPE_READMODE_BYTE | PIPE_NOWAIT;
        if (!SetNamedPipeHandleState(file, &pipeMode, nullptr, nullptr)) {
            const int code = lastErrorCode();
            CloseHandle(file);
            return code;
        }
    }
    handle_ = reinterpret_cast<std::intptr_t>(file);
    return 0;
}

int TextFile::writeOut() {
    if (buffer_.empty())
        return 0;
    const HANDLE file = handleOf(handle_);
    const std::string bytes = inAnsiCodePage(buffer_);
    // Appending: each write goes to the end as it is then. Pipes and devices have no end: they
    // take what comes.
    const LONGLONG lengthBefore = lengthOfDiskFile(file);
    int code = 0;
    std::size_t written = 0;
    while (written < bytes.size()) {
        OVERLAPPED end = atTheEnd();
        DWORD n = 0;
        if (!WriteFile(file, bytes.data() + written, static_cast<DWORD>(bytes.size() - written), &n,
                       lengthBefore >= 0 ? &end : nullptr)) {
            code = lastErrorCode();
            break;
        }
        if (n == 0) { // a no-wait pipe whose reader takes nothing now, or a device that is full
            code = textfiles::kWriteFault;
            break;
        }
        written += n;
    }
    // The buffer holds whole lines only: what a failed write got out is cut off again. A
    // failed step may have written part of its bytes without saying so; cutting a file that
    // did not grow changes nothing.
    if (code != 0 && lengthBefore >= 0) {
        LARGE_INTEGER length;
        length.QuadPart = lengthBefore;
        if (SetFilePointerEx(file, length, nullptr, FILE_BEGIN))
            SetEndOfFile(file);
    }
    buffer_.clear();
    return code;
}

int TextFile::closeHandle() {
    const int code = CloseHandle(handleOf(handle_)) ? 0 : lastErrorCode();
    handle_ = kNoHandle;
    return code;
}
