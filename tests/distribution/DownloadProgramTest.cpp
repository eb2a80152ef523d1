// The download's pingmon.exe as Explorer and the system's loader read it: its version
// information, its application manifest and its icon.
#include <fstream>
#include <iterator>
#include <regex>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "PeResources.h"

namespace {

// Binary mode keeps every byte as it is, which the program image needs. A file that can't be
// opened records a failure but does not end the test, as ASSERT can't be used in a function that
// returns a value; the caller then gets an empty string.
std::string ReadText(const char* path) {
    std::ifstream file(path, std::ios::binary);
    EXPECT_TRUE(file) << "cannot read " << path;
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// The project's version in the resource's four numbers, the parts it leaves out 0.
std::array<std::uint16_t, 4> VersionNumbers(const std::string& version) {
    // Zeroed first, so "1.2" gives 1, 2, 0, 0. Parts after the fourth are ignored, and std::stoul
    // throws on a part with no number at its start.
    std::array<std::uint16_t, 4> numbers{};
    std::istringstream parts(version);
    std::string part;
    for (std::size_t index = 0; index < numbers.size() && std::getline(parts, part, '.'); ++index)
        numbers[index] = static_cast<std::uint16_t>(std::stoul(part));
    return numbers;
}

std::string Dotted(const std::array<std::uint16_t, 4>& numbers) {
    return std::to_string(numbers[0]) + "." + std::to_string(numbers[1]) + "." +
           std::to_string(numbers[2]) + "." + std::to_string(numbers[3]);
}

// The program is read once for the suite, and each test looks up its own resource in that shared
// image.
class DownloadProgramTest : public testing::Test {
protected:
    static void SetUpTestSuite() {
        const std::string bytes = ReadText(PINGMON_DOWNLOAD_EXE);
        image_ = peres::Bytes(bytes.begin(), bytes.end());
    }

    // A resource that is not found comes back as empty bytes, so callers check for that before
    // they parse.
    static peres::Bytes Resource(const peres::ResourceKey& type, const peres::ResourceKey& name) {
        std::optional<peres::Bytes> resource = peres::FindResource(image_, type, name);
        return resource ? *resource : peres::Bytes();
    }

    static inline peres::Bytes image_;
};

TEST_F(DownloadProgramTest, VersionInformationCarriesTheProjectsVersionNamesCopyrightAndHolder) {
    const peres::Bytes resource = Resource(peres::kVersion, std::uint16_t{1});
    ASSERT_FALSE(resource.empty()) << "no version information";
    const peres::VersionInfo info = peres::ParseVersionInfo(resource);
    EXPECT_EQ(info.fileVersion, VersionNumbers(PINGMON_VERSION));
    EXPECT_EQ(info.productVersion, VersionNumbers(PINGMON_VERSION));
    EXPECT_EQ(info.fileOs, 0x40004u); // VOS_NT_WINDOWS32
    EXPECT_EQ(info.fileType, 1u);     // VFT_APP
    // US English in UTF-16: the table's key and the translation that points Explorer to it.
    ASSERT_EQ(info.strings.count("040904B0"), 1u);
    // The pair is the key in numbers: 0x409 is the key's 0409, and 1200 is 0x04B0, its second
    // half.
    EXPECT_EQ(info.translations,
              (std::vector<std::pair<std::uint16_t, std::uint16_t>>{{0x409, 1200}}));

    // The match holds iterators into the licence text, so that text has to be a named string that
    // lives as long as the match is read.
    std::smatch copyright;
    const std::string licence = ReadText(PINGMON_LICENSE_FILE);
    // "Copyright (c) YEARS HOLDER": the holder is the company the properties name.
    ASSERT_TRUE(std::regex_search(
        licence, copyright, std::regex("Copyright (?:\\([cC]\\) )?[0-9][0-9, -]* ([^\r\n]+)")));
    // The two version strings are the project's version as written, not filled up to four numbers.
    const std::map<std::string, std::string> expected{
        {"CompanyName", copyright.str(1)},    {"FileDescription", "Ping Monitor"},
        {"FileVersion", PINGMON_VERSION},     {"InternalName", "pingmon"},
        {"LegalCopyright", copyright.str(0)}, {"OriginalFilename", "pingmon.exe"},
        {"ProductName", "Pingmon"},           {"ProductVersion", PINGMON_VERSION}};
    // Comparing whole maps also fails on a string that is missing or was not expected. The count
    // asserted above keeps at() from throwing.
    EXPECT_EQ(info.strings.at("040904B0"), expected);
}

TEST_F(DownloadProgramTest, ManifestAsksForTheUsersRightsNamesVistaToWindows11AndIsSystemAware) {
    // The manifest the loader reads for a program: RT_MANIFEST number 1.
    const peres::Bytes resource = Resource(peres::kManifest, std::uint16_t{1});
    ASSERT_FALSE(resource.empty()) << "no application manifest";
    const std::string manifest(resource.begin(), resource.end());
    // Searches the manifest as plain text, not as parsed XML, so the patterns depend on how
    // attributes are ordered and quoted.
    const auto has = [&](const std::string& pattern) {
        return std::regex_search(manifest, std::regex(pattern));
    };
    EXPECT_TRUE(has(R"(<requestedExecutionLevel\s+level="asInvoker")"));
    // The identity's version has four numbers, or the loader refuses to start the program.
    EXPECT_TRUE(
        has(R"(<assemblyIdentity[^>]*\sversion=")" +
            std::regex_replace(Dotted(VersionNumbers(PINGMON_VERSION)), std::regex("\\."), "\\.") +
            "\""));
    // The braces are escaped because they would otherwise be read as a repeat count; the
    // identifier is printed on failure to tell which system is missing.
    for (const char* os : {"e2011457-1546-43c5-a5fe-008deee3d3f0",  // Vista
                           "35138b9a-5d96-4fbd-8e2d-a2440225f93a",  // 7
                           "4a2f28e3-53b9-4441-ba9c-d69d4a4a6e38",  // 8
                           "1f676c76-80e1-4239-95bb-83d0f6d0da78",  // 8.1
                           "8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a"}) // 10 and 11
        EXPECT_TRUE(has(std::string(R"(<supportedOS\s+Id="\{)") + os + R"(\}")")) << os;
    // Both settings ask for system awareness: Windows versions that know dpiAwareness use it in
    // place of dpiAware, and older ones read only dpiAware.
    EXPECT_TRUE(has(
        R"(<dpiAware\s+xmlns="http://schemas\.microsoft\.com/SMI/2005/WindowsSettings">true</dpiAware>)"));
    EXPECT_TRUE(has(
        R"(<dpiAwareness\s+xmlns="http://schemas\.microsoft\.com/SMI/2016/WindowsSettings">system</dpiAwareness>)"));
}

TEST_F(DownloadProgramTest, IconIsTheOne32By32PictureIn256Colours) {
    const peres::Bytes group = Resource(peres::kGroupIcon, std::string("PINGMON"));
    ASSERT_FALSE(group.empty()) << "no icon group PINGMON";
    const std::vector<peres::IconEntry> entries = peres::ParseIconGroup(group);
    // Has to stop the test on failure, as the first entry is used next.
    ASSERT_EQ(entries.size(), 1u);
    const peres::IconEntry& entry = entries[0];
    EXPECT_EQ(entry.width, 32);
    EXPECT_EQ(entry.height, 32);
    // The count is stored in one byte, which can't hold 256, so 0 stands for it; the 8 bits per
    // pixel below give the same 256.
    EXPECT_EQ(entry.colorCount, 0); // 256 colours
    EXPECT_EQ(entry.planes, 1);
    EXPECT_EQ(entry.bitCount, 8);

    // The group only describes the picture; its entry's number leads to the resource with the
    // pixels, whose length must agree with the entry.
    const peres::Bytes picture = Resource(peres::kIcon, entry.iconId);
    ASSERT_EQ(picture.size(), entry.size);
    const peres::IconBitmap bitmap = peres::ParseIconBitmap(picture);
    EXPECT_EQ(bitmap.width, 32);
    EXPECT_EQ(bitmap.height, 64); // the picture and its mask
    EXPECT_EQ(bitmap.bitCount, 8);
    // An upper limit, since 8 bits can't index more colours; a smaller palette passes too.
    EXPECT_LE(bitmap.coloursUsed, 256u);
}

} // namespace
