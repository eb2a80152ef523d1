// Text files of the run-time library: bind a name, open for appending or create, write lines,
// close. Failures carry the platform's I/O codes (2 file not found, 3 path not found or invalid
// name, 4 too many open files, 5 access denied, 29 write fault, 112 disk full, 232 the pipe's
// reader has gone; on Windows the system's own codes as they are). Nothing blocks: a FIFO or
// pipe without a free reader's end cannot be opened, and a write that a pipe cannot take at once
// fails. A failed write leaves the file as long as it was before that write, so the file holds
// whole lines only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "SysUtils.hpp"
#include "System.hpp"

// An I/O failure with the platform's code; the message comes from the code ("File not found",
// "I/O error 112").
class EInOutError : public Exception {
public:
    explicit EInOutError(int code);
    int ErrorCode;
};

// The message of an I/O code: 2 "File not found", 3 "Invalid filename", 4 "Too many open
// files", 5 "File access denied", 100 "Read beyond end of file", 101 "Disk full", 106 "Invalid
// numeric input", any other "I/O error <code>".
String InOutErrorMessage(int code);

// A text file variable: bound to a name with AssignFile, then opened for writing. Lines are
// buffered in memory and written out when the buffer fills and at CloseFile. Destruction closes
// an open file silently (what is buffered is written out, failures are ignored).
class TextFile {
public:
    TextFile() = default;
    TextFile(const TextFile&) = delete;
    TextFile& operator=(const TextFile&) = delete;
    ~TextFile();

private:
    friend void AssignFile(TextFile& F, const String& FileName);
    friend int TryAppend(TextFile& F);
    friend int TryRewrite(TextFile& F);
    friend void Writeln(TextFile& F, const String& Line);
    friend int TryCloseFile(TextFile& F);
    friend bool IsOpen(const TextFile& F);

    enum class OpenMode { Append, Rewrite };

    // Closes an open file first, refuses an empty name, then opens.
    int open(OpenMode mode);
    // Writes out what is buffered, then releases the handle: the first failure's code.
    int close();

    // The platform's side, one source per platform:
    // opens name_ (non-empty, no NUL) and sets handle_; 0 or the I/O code.
    int openHandle(OpenMode mode);
    // Writes the buffer out and empties it; a failed write leaves the file as long as before.
    int writeOut();
    // Releases handle_ (which becomes kNoHandle whatever happens); 0 or the I/O code.
    int closeHandle();

    // The open file: a descriptor or a handle, whatever the platform gives; both platforms
    // mark "none" with -1 (a descriptor of -1, INVALID_HANDLE_VALUE).
    static constexpr std::intptr_t kNoHandle = -1;

    String name_;
    std::intptr_t handle_ = kNoHandle;
    std::vector<char> buffer_;
};

// Binds the name; an open file stays open (and keeps writing to what it opened).
void AssignFile(TextFile& F, const String& FileName);

// Opens the existing file for writing at its end (each write goes to the end as it then is);
// creates nothing. An open file is closed first (a failure closing it is returned and nothing is
// opened). 0, or the I/O code of the failure (the file is then not open).
int TryAppend(TextFile& F);
// Creates the file, or empties the one that exists, open for writing (on POSIX mode 0666 less
// umask); never writes into a folder (5). An open file is closed first. 0, or the I/O code.
int TryRewrite(TextFile& F);
// The raising forms of the two above: EInOutError on failure.
void Append(TextFile& F);
void Rewrite(TextFile& F);

// Writes Line followed by CR LF. EInOutError when the file is not open (code 103 "file not
// open" is the platform's; it shows as "I/O error 103") or when writing out the buffer fails;
// after a write failure the file is closed.
void Writeln(TextFile& F, const String& Line);

// Writes out what is buffered and closes. 0 or the I/O code; the file is closed either way.
// Closing a file that is not open gives 103.
int TryCloseFile(TextFile& F);
// The raising form: EInOutError on failure (the file is closed all the same).
void CloseFile(TextFile& F);

bool IsOpen(const TextFile& F);
