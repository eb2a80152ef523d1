// Text files, POSIX side: descriptors, errno values turned into the platform's I/O codes.
#include "TextFiles.hpp"

#include <cerrno>
#include <csignal>
#include <ctime>
#include <fcntl.h>
#include <optional>
#include <pthread.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "TextFilesPlatform.h"

namespace {

// The platform's I/O codes.
using textfiles::kPathNotFound;
using textfiles::kWriteFault;
constexpr int kFileNotFound = 2;
constexpr int kTooManyOpenFiles = 4;
constexpr int kAccessDenied = 5;
constexpr int kDiskFull = 112;
constexpr int kPipeClosing = 232; // the reading end of a pipe has gone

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

// Held while the library writes out to an ordinary file: its writers of one file (two monitors
// with one log) take turns, so that each measures the length it may cut back to, appends and
// cuts back with no other write in between. flock, not fcntl: an fcntl lock belongs to the
// process, so two descriptors of one program would not take turns, and closing any descriptor
// of the file would drop it; flock's belongs to the open file. Advisory, it keeps nobody from
// the file's data; a file system without locks writes without turns.
class WritingTurn {
public:
    explicit WritingTurn(int fd) : fd_(fd) {
        int result;
        while ((result = ::flock(fd_, LOCK_EX)) != 0 && errno == EINTR) {
        }
        held_ = result == 0;
    }
    WritingTurn(const WritingTurn&) = delete;
    WritingTurn& operator=(const WritingTurn&) = delete;
    ~WritingTurn() {
        if (held_)
            ::flock(fd_, LOCK_UN);
    }

private:
    int fd_;
    bool held_ = false;
};

// The platform's I/O code for an errno value of a failed open, write or close on FileName
// (ENOENT gives 3 when the folder part is missing, else 2).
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

} // namespace

int TextFile::openHandle(OpenMode mode) {
    const int flags = mode == OpenMode::Append ? O_APPEND : O_CREAT | O_TRUNC;
    // Never blocking: a FIFO without a reader fails at once (ENXIO) instead of waiting for
    // one, and a write that a pipe cannot take now fails instead of waiting for its reader.
    const int fd = ::open(name_.c_str(), flags | O_WRONLY | O_CLOEXEC | O_NONBLOCK, 0666);
    if (fd < 0)
        return InOutCodeOfErrno(errno, name_);
    handle_ = fd;
    return 0;
}

int TextFile::writeOut() {
    if (buffer_.empty())
        return 0;
    // The buffer holds whole lines only: when a write fails part-way, what it wrote is cut off
    // again, so the file never ends in a torn line that the next line would be glued onto.
    const int fd = static_cast<int>(handle_);
    std::optional<WritingTurn> turn;
    if (lengthOfOrdinaryFile(fd) >= 0)
        turn.emplace(fd);
    const off_t lengthBefore = lengthOfOrdinaryFile(fd); // measured in the turn
    const SigpipeHeld sigpipeHeld;
    int code = 0;
    std::size_t written = 0;
    while (written < buffer_.size()) {
        const ssize_t n = ::write(fd, buffer_.data() + written, buffer_.size() - written);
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
    // A failed step may have written part of its bytes without saying so; cutting a file
    // that did not grow changes nothing.
    if (code != 0 && lengthBefore >= 0)
        while (::ftruncate(fd, lengthBefore) != 0 && errno == EINTR) {
        }
    buffer_.clear();
    return code;
}

int TextFile::closeHandle() {
    // The descriptor is released even when close() fails (EINTR included), so no retry; a
    // failure here can still be a delayed write error.
    const int code = ::close(static_cast<int>(handle_)) != 0 ? InOutCodeOfErrno(errno, name_) : 0;
    handle_ = kNoHandle;
    return code;
}
