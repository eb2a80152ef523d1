/*
 * Runs a program with pipes on its standard output and error, and returns what it wrote and how it
 * ended. RunChild builds the argument and environment arrays before fork, since allocating is not
 * allowed in the child. The parent then polls both pipes against one deadline and reaps the child
 * once both have ended or the time is up.
 */
#include "ChildRun.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// The pointers lead into texts, which must outlive them unchanged; execve needs the closing
// nullptr to find the end.
std::vector<char*> Pointers(std::vector<std::string>& texts) {
    std::vector<char*> pointers;
    for (std::string& text : texts)
        pointers.push_back(text.data());
    pointers.push_back(nullptr);
    return pointers;
}

class Pipe {
public:
    Pipe() {
        // Close-on-exec keeps the original ends out of the program; the copies dup2 makes do not
        // inherit the flag.
        if (pipe2(fds_, O_CLOEXEC) != 0)
            fds_[0] = fds_[1] = -1;
    }
    ~Pipe() {
        CloseRead();
        CloseWrite();
    }
    Pipe(const Pipe&) = delete;
    Pipe& operator=(const Pipe&) = delete;
    int Read() const { return fds_[0]; }
    int Write() const { return fds_[1]; }
    void CloseRead() { Close(fds_[0]); }
    void CloseWrite() { Close(fds_[1]); }

private:
    static void Close(int& fd) {
        if (fd >= 0)
            close(fd);
        fd = -1;
    }
    int fds_[2];
};

} // namespace

ChildResult RunChild(const std::string& program, const std::vector<std::string>& arguments,
                     const std::vector<std::string>& environment, int timeoutMs) {
    ChildResult result;
    std::vector<std::string> argv{program};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    std::vector<std::string> envp = environment;
    std::vector<char*> argvPointers = Pointers(argv);
    std::vector<char*> envpPointers = Pointers(envp);
    Pipe out, err;
    const pid_t child = fork();
    if (child < 0)
        return result;
    if (child == 0) {
        // Only async-signal-safe calls between fork and exec.
        dup2(out.Write(), STDOUT_FILENO);
        dup2(err.Write(), STDERR_FILENO);
        execve(program.c_str(), argvPointers.data(), envpPointers.data());
        // Reached only when execve fails, which the caller sees as exit code 127.
        _exit(127);
    }
    // While the parent held a write end, the pipes would never report their end and the loop would
    // run to the deadline.
    out.CloseWrite();
    err.CloseWrite();

    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    pollfd fds[2] = {{out.Read(), POLLIN, 0}, {err.Read(), POLLIN, 0}};
    std::string* sinks[2] = {&result.out, &result.err};
    int open = 2;
    bool killed = false;
    while (open > 0) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            kill(child, SIGKILL);
            killed = true;
            break;
        }
        if (poll(fds, 2, static_cast<int>(left.count())) < 0 && errno != EINTR)
            break;
        for (int i = 0; i < 2; ++i) {
            // POLLHUP counts too: a closed pipe may report it alone, and the read that returns 0
            // is what ends the stream.
            if (fds[i].fd < 0 || (fds[i].revents & (POLLIN | POLLHUP)) == 0)
                continue;
            char buffer[4096];
            const ssize_t got = read(fds[i].fd, buffer, sizeof buffer);
            if (got > 0) {
                sinks[i]->append(buffer, static_cast<std::size_t>(got));
            } else {
                fds[i].fd = -1; // poll ignores negative descriptors
                --open;
            }
        }
    }
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    result.finished = !killed;
    if (WIFEXITED(status))
        result.exitCode = WEXITSTATUS(status);
    if (WIFSIGNALED(status))
        result.signal = WTERMSIG(status);
    return result;
}
