// Text files: what every platform shares. The platform's side (opening, writing out, closing
// a handle) lies in the platform's folder.
#include "TextFiles.hpp"

#include "TextFilesPlatform.h"

// Drives a text file's life through one handle and one memory buffer, leaving the actual opening,
// writing and closing to the platform's methods. A name is bound first, an open then sets the
// handle, lines gather in the buffer, and closing flushes it. The Try forms return a code, and
// their raising forms turn a nonzero code into an exception.
String InOutErrorMessage(int code) {
    switch (code) {
    case 2:
        return "File not found";
    case 3:
        return "Invalid filename";
    case 4:
        return "Too many open files";
    case 5:
        return "File access denied";
    case 100:
        return "Read beyond end of file";
    case 101:
        return "Disk full";
    case 106:
        return "Invalid numeric input";
    default:
        return Format("I/O error %d", code);
    }
}

EInOutError::EInOutError(int code) : Exception(InOutErrorMessage(code)), ErrorCode(code) {}

TextFile::~TextFile() {
    if (handle_ != kNoHandle)
        close();
}

int TextFile::open(OpenMode mode) {
    if (handle_ != kNoHandle) {
        // Even when this close fails the old handle is gone, so a second attempt goes straight to
        // opening.
        if (const int code = close(); code != 0)
            return code;
    }
    // An embedded NUL would cut the name short in a C string and open a different file.
    if (name_.empty() || name_.find('\0') != String::npos)
        return textfiles::kPathNotFound;
    if (const int code = openHandle(mode); code != 0)
        return code;
    buffer_.clear();
    buffer_.reserve(textfiles::kBufferSize);
    return 0;
}

int TextFile::close() {
    // The flush needs the live handle, so it comes first; the handle is released even if the flush
    // fails.
    const int writeCode = writeOut();
    const int closeCode = closeHandle();
    return writeCode != 0 ? writeCode : closeCode;
}

void AssignFile(TextFile& F, const String& FileName) {
    F.name_ = FileName;
}

int TryAppend(TextFile& F) {
    return F.open(TextFile::OpenMode::Append);
}

int TryRewrite(TextFile& F) {
    return F.open(TextFile::OpenMode::Rewrite);
}

void Append(TextFile& F) {
    if (const int code = TryAppend(F); code != 0)
        throw EInOutError(code);
}

void Rewrite(TextFile& F) {
    if (const int code = TryRewrite(F); code != 0)
        throw EInOutError(code);
}

void Writeln(TextFile& F, const String& Line) {
    if (F.handle_ == TextFile::kNoHandle)
        throw EInOutError(textfiles::kFileNotOpen);
    F.buffer_.insert(F.buffer_.end(), Line.begin(), Line.end());
    F.buffer_.push_back('\r');
    F.buffer_.push_back('\n');
    // Checked only after the line and its CR LF are in, so a flush never splits a line: 4094 bytes
    // plus "a" makes 4097, all written together.
    if (F.buffer_.size() < textfiles::kBufferSize)
        return;
    if (const int code = F.writeOut(); code != 0) {
        F.closeHandle(); // the write failure is what is reported
        throw EInOutError(code);
    }
}

int TryCloseFile(TextFile& F) {
    if (F.handle_ == TextFile::kNoHandle)
        return textfiles::kFileNotOpen;
    return F.close();
}

void CloseFile(TextFile& F) {
    if (const int code = TryCloseFile(F); code != 0)
        throw EInOutError(code);
}

bool IsOpen(const TextFile& F) {
    return F.handle_ != TextFile::kNoHandle;
}
