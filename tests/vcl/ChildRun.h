// Runs a program in a child process with an environment of the test's choosing.
#pragma once

#include <string>
#include <vector>

struct ChildResult {
    bool finished = false; // false: it was killed after the time-out
    int exitCode = -1;     // when it exited
    int signal = 0;        // when a signal ended it
    std::string out;
    std::string err;
};

// Runs `program` with the arguments and exactly the environment given ("NAME=value"),
// collecting its standard output and error; kills it after timeoutMs.
ChildResult RunChild(const std::string& program, const std::vector<std::string>& arguments,
                     const std::vector<std::string>& environment, int timeoutMs);
