#include "TextFiles.hpp"

#include <cerrno>
#include <csignal>
#include <ctime>
#include <fcntl.h>
#include <pthread.h>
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
constexpr int kPipeClosing = 232; // the reading end of a pipe has gone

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

// While it lives, a SIGPIPE raised by this thread's writes is held back and then dropped, so a
// pipe whose reader has gone fails the write (EPIPE) instead of ending the program. Only this
// thread's mask is touched: the process's own handling of SIGPIPE stays as it is.
class SigpipeHeld {
public:
    SigpipeHeld() {
        sigemptyset(&pipeSignal_);
        sigaddset(&pipeSignal_, SIGPIPE);
        sigset_t pending;
        sigpending(&pending);
        // One already pending belongs to someone else: leave it for them.
        wasPending_ = sigismember(&pending, SIGPIPE) == 1;
        pthread_sigmask(SIG_BLOCK, &pipeSignal_, &previousMask_);
    }
    SigpipeHeld(const SigpipeHeld&) = delete;
    SigpipeHeld& operator=(const SigpipeHeld&) = delete;
    ~SigpipeHeld() {
        if (!wasPending_) {
            const timespec noWait{};
            while (sigtimedwait(&pipeSignal_, nullptr, &noWait) == -1 && errno == EINTR) {
            }
        }
        pthread_sigmask(SIG_SETMASK, &previousMask_, nullptr);
    }

private:
    sigset_t pipeSignal_;
    sigset_t previousMask_;
    bool wasPending_ = false;
};

// The length of an ordinary file, to cut it back to after a failed write; -1 for pipes and
// devices, which cannot be cut.
off_t lengthOfOrdinaryFile(int fd) {
    struct stat status {};
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode))
        return -1;
    return status.st_size;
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
    case EPIPE:
        return kPipeClosing;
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
    // Never blocking: a FIFO without a reader fails at once (ENXIO) instead of waiting for
    // one, and a write that a pipe cannot take now fails instead of waiting for its reader.
    const int fd = ::open(name_.c_str(), flags | O_WRONLY | O_CLOEXEC | O_NONBLOCK, 0666);
    if (fd < 0)
        return InOutCodeOfErrno(errno, name_);
    fd_ = fd;
    buffer_.clear();
    buffer_.reserve(kBufferSize);
    return 0;
}

int TextFile::writeOut() {
    if (buffer_.empty())
        return 0;
    // The buffer holds whole lines only: when a write fails part-way, what it wrote is cut off
    // again, so the file never ends in a torn line that the next line would be glued onto.
    const off_t lengthBefore = lengthOfOrdinaryFile(fd_);
    const SigpipeHeld sigpipeHeld;
    int code = 0;
    std::size_t written = 0;
    while (written < buffer_.size()) {
        const ssize_t n = ::write(fd_, buffer_.data() + written, buffer_.size() - written);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            code = InOutCodeOfErrno(errno, name_);
            break;
        }
        if (n == 0) { // no progress and no reason: the device takes nothing more
            code = kWriteFault;
            break;
        }
        written += static_cast<std::size_t>(n);
    }
    if (code != 0 && written > 0 && lengthBefore >= 0)
        while (::ftruncate(fd_, lengthBefore) != 0 && errno == EINTR) {
        }
    buffer_.clear();
    return code;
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
