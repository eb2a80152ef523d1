/*
 * Reads and writes whole test files as raw bytes, and labels the failed-open cases.
 */
#include "TextFilesTesting.h"

#include <fstream>
#include <ostream>
#include <sstream>

namespace textfiletest {

std::filesystem::path PathOf(const String& name) {
    // A path made from plain char would be read in the ANSI code page on Windows.
    return std::filesystem::path(std::u8string(name.begin(), name.end()));
}

String ContentOf(const String& name) {
    // Binary keeps CR LF visible; an unopenable file reads as empty.
    std::ifstream in(PathOf(name), std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

void WriteContent(const String& name, const String& content) {
    std::ofstream(PathOf(name), std::ios::binary) << content;
}

void PrintTo(const OpenFailureCase& c, std::ostream* out) {
    *out << c.label << " (code " << c.code << ")";
}

std::string OpenFailureName(const testing::TestParamInfo<OpenFailureCase>& info) {
    return info.param.label;
}

} // namespace textfiletest
