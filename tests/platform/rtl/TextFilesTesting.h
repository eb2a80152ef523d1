// What the text files' tests share on both systems: files read and written by their UTF-8
// names, the I/O code an operation raised, how many files this process holds open, and the
// table of failed opens, whose rows each system adds to.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <filesystem>
#include <functional>
#include <iosfwd>

#include "TempFolder.h"
#include "TextFiles.hpp"

namespace textfiletest {

using testsupport::TempFolder;

std::filesystem::path PathOf(const String& name);
String ContentOf(const String& name);
void WriteContent(const String& name, const String& content);

// The descriptors (or handles) this process has open now.
std::size_t OpenFileCount();

// The I/O code an operation raised with, or 0 when it raised nothing.
template <typename Operation>
int RaisedCode(Operation operation) {
    try {
        operation();
    } catch (const EInOutError& e) {
        return e.ErrorCode;
    }
    return 0;
}

enum class OpenMode { Append, Rewrite };

// An open that fails with the code, in a folder holding a file "plain" and a folder "folder".
struct OpenFailureCase {
    const char* label; // letters, digits and '_': the case's name
    OpenMode mode;
    std::function<String(const TempFolder&)> name;
    int code;
};

void PrintTo(const OpenFailureCase& c, std::ostream* out);
std::string OpenFailureName(const testing::TestParamInfo<OpenFailureCase>& info);

class OpenFailure : public testing::TestWithParam<OpenFailureCase> {};

} // namespace textfiletest
