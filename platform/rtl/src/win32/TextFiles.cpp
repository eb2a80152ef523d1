// Text files, Win32 side: CreateFileW, WriteFile and CloseHandle on the raw bytes (no C
// run-time text mode, which would turn each CR LF into CR CR LF). The system's error codes
// are the I/O codes as they are (2, 3, 5, 112 ...).
//
// Encoding: the lines go into the file as they are in String, UTF-8, as on Linux, not
// converted to the system's ANSI code page. The texts hold Cyrillic, which most ANSI code pages
// cannot hold (it would turn into '?'), and one log file then reads the same whichever build
// or system locale wrote it. File names are UTF-8 too, and go to the system as UTF-16.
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

// Held while the library writes out to a disk file: its writers of one file (two monitors
// with one log) take turns, so that each measures the length it may cut back to and appends
// with no other write in between. Writing at the end is one step on Windows by itself, not
// under Wine, which measures the end and then writes. The locked byte lies far beyond any
// file's end, so the lock keeps nobody from the file's data; a file system without locks
// writes without turns.
class WritingTurn {
public:
    explicit WritingTurn(HANDLE file) : file_(file) {
        OVERLAPPED region = lockedByte();
        held_ = GetFileType(file) == FILE_TYPE_DISK &&
                LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK, 0, 1, 0, &region);
    }
    WritingTurn(const WritingTurn&) = delete;
    WritingTurn& operator=(const WritingTurn&) = delete;
    ~WritingTurn() {
        OVERLAPPED region = lockedByte();
        if (held_)
            UnlockFileEx(file_, 0, 1, 0, &region);
    }

private:
    static OVERLAPPED lockedByte() {
        OVERLAPPED region{};
        region.Offset = 0xFFFFFFFE;
        region.OffsetHigh = 0x7FFFFFFF;
        return region;
    }

    HANDLE file_;
    bool held_ = false;
};

} // namespace

int TextFile::openHandle(OpenMode mode) {
    const std::wstring name = wideName(name_);
    if (name.empty())
        return ERROR_INVALID_NAME;
    // Write access (not append-only data access): a failed write is cut back off with
    // SetEndOfFile. Others may read and write the file while it is open, as on Linux.
    const HANDLE file = CreateFileW(name.c_str(), GENERIC_WRITE,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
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
    // Appending: each write goes to the end as it is then, also when someone else wrote
    // meanwhile. Pipes and devices have no end: they take what comes.
    const WritingTurn turn(file);
    const LONGLONG lengthBefore = lengthOfDiskFile(file);
    int code = 0;
    std::size_t written = 0;
    while (written < buffer_.size()) {
        OVERLAPPED end = atTheEnd();
        DWORD n = 0;
        if (!WriteFile(file, buffer_.data() + written, static_cast<DWORD>(buffer_.size() - written),
                       &n, lengthBefore >= 0 ? &end : nullptr)) {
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
