#include "TextFiles.hpp"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The platform's I/O codes.
constexpr int kFileNotFound = 2;
constexpr int kPathNotFound = 3; // also an invalid name
constexpr int kTooManyOpenFiles = 4;
constexpr int kAccessDenied = 5;
constexpr int kWriteFault = 29;
constexpr int kFileNotOpen = 103;
constexpr int kDiskFull = 112;

// Lines collect here before one write() takes them out.
constexpr std::size_t kBufferSize = 4096;

// True when the folder part of the name exists as a folder (a bare name lives in the
// current folder).
bool folderExists(const String& FileName) {
    const auto slash = FileName.find_last_of('/');
    if (slash == String::npos)
        return true;
    const String folder = slash == 0 ? String("/") : FileName.substr(0, slash);
    struct stat status {};
    return ::stat(folder.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

} // namespace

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

int InOutCodeOfErrno(int error, const String& FileName) {
    switch (error) {
    case ENOENT:
        // The platform tells a missing folder ("path not found") from a missing file.
        return folderExists(FileName) ? kFileNotFound : kPathNotFound;
    case ENOTDIR: // a part of the folder path is a file
    case EINVAL:
    case ENAMETOOLONG:
    case ELOOP: // a path that cannot be resolved
        return kPathNotFound;
    case EMFILE:
    case ENFILE:
        return kTooManyOpenFiles;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
    case EEXIST:
    case ETXTBSY:
    case EBUSY:
        return kAccessDenied;
    case ENOSPC:
    case EDQUOT:
    case EFBIG: // the file cannot grow: the platform knows only "disk full"
        return kDiskFull;
    default: // EIO and the rest: errno values are not platform codes
        return kWriteFault;
    }
}

TextFile::~TextFile() {
    if (fd_ >= 0)
        close();
}

int TextFile::open(int flags) {
    if (fd_ >= 0) {
        if (const int code = close(); code != 0)
            return code;
    }
    if (name_.empty() || name_.find('\0') != String::npos)
        return kPathNotFound;
    const int fd = ::open(name_.c_str(), flags | O_WRONLY | O_CLOEXEC, 0666);
    if (fd < 0)
        return InOutCodeOfErrno(errno, name_);
    fd_ = fd;
    buffer_.clear();
    buffer_.reserve(kBufferSize);
    return 0;
}

int TextFile::writeOut() {
    std::size_t written = 0;
    while (written < buffer_.size()) {
        const ssize_t n = ::write(fd_, buffer_.data() + written, buffer_.size() - written);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            const int code = InOutCodeOfErrno(errno, name_);
            buffer_.clear();
            return code;
        }
        if (n == 0) { // no progress and no reason: the device takes nothing more
            buffer_.clear();
            return kWriteFault;
        }
        written += static_cast<std::size_t>(n);
    }
    buffer_.clear();
    return 0;
}

int TextFile::close() {
    int code = writeOut();
    // The descriptor is released even when close() fails (EINTR included), so no retry; a
    // failure here can still be a delayed write error.
    if (::close(fd_) != 0 && code == 0)
        code = InOutCodeOfErrno(errno, name_);
    fd_ = -1;
    return code;
}

void AssignFile(TextFile& F, const String& FileName) {
    F.name_ = FileName;
}

int TryAppend(TextFile& F) {
    return F.open(O_APPEND);
}

int TryRewrite(TextFile& F) {
    return F.open(O_CREAT | O_TRUNC);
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
    if (F.fd_ < 0)
        throw EInOutError(kFileNotOpen);
    F.buffer_.insert(F.buffer_.end(), Line.begin(), Line.end());
    F.buffer_.push_back('\r');
    F.buffer_.push_back('\n');
    if (F.buffer_.size() < kBufferSize)
        return;
    if (const int code = F.writeOut(); code != 0) {
        ::close(F.fd_); // the write failure is what is reported
        F.fd_ = -1;
        throw EInOutError(code);
    }
}

int TryCloseFile(TextFile& F) {
    if (F.fd_ < 0)
        return kFileNotOpen;
    return F.close();
}

void CloseFile(TextFile& F) {
    if (const int code = TryCloseFile(F); code != 0)
        throw EInOutError(code);
}

bool IsOpen(const TextFile& F) {
    return F.fd_ >= 0;
}
