// The platform's imports of wsock32 and winmm, bound at their first call: each test runs in a
// process of its own (CTest runs them one by one), so its call is the first.
#include <gtest/gtest.h>

#include <cwctype>
#include <string>

#include <windows.h>
#include <winsock.h>

#include <mmsystem.h>

namespace {

// The folder of the loaded module of this name, in lower case; empty when none is loaded.
std::wstring FolderOf(const wchar_t* module) {
    const HMODULE handle = GetModuleHandleW(module);
    wchar_t path[MAX_PATH];
    if (handle == nullptr || GetModuleFileNameW(handle, path, MAX_PATH) == 0)
        return std::wstring();
    std::wstring folder(path);
    folder.erase(folder.find_last_of(L'\\'));
    for (wchar_t& c : folder)
        c = static_cast<wchar_t>(std::towlower(c));
    return folder;
}

std::wstring SystemFolder() {
    wchar_t path[MAX_PATH];
    std::wstring folder(path, GetSystemDirectoryW(path, MAX_PATH));
    for (wchar_t& c : folder)
        c = static_cast<wchar_t>(std::towlower(c));
    return folder;
}

// WSAGetLastError reads the thread's last error: binding it at its first call (loading wsock32,
// looking the function up) leaves the caller's error as it was.
TEST(SystemImports, AFirstCallOfWSAGetLastErrorReadsTheCallersError) {
    ASSERT_EQ(GetModuleHandleW(L"wsock32.dll"), nullptr) << "wsock32 was loaded before the call";
    SetLastError(WSAENETDOWN);
    EXPECT_EQ(WSAGetLastError(), WSAENETDOWN);
    EXPECT_EQ(FolderOf(L"wsock32.dll"), SystemFolder());
}

TEST(SystemImports, TheFirstCallLoadsTheDllFromTheSystemFolderAndLaterCallsGoStraightThere) {
    ASSERT_EQ(GetModuleHandleW(L"winmm.dll"), nullptr) << "winmm was loaded before the call";
    // Stops what plays (nothing): no sound, and TRUE.
    EXPECT_TRUE(PlaySoundA(nullptr, nullptr, 0));
    EXPECT_EQ(FolderOf(L"winmm.dll"), SystemFolder());
    EXPECT_TRUE(PlaySoundA(nullptr, nullptr, 0));

    // 127.0.0.1 in network byte order, written out: htonl is wsock32's too, imported at start-up.
    constexpr unsigned long kLoopback = 0x0100007F;
    WSADATA data;
    ASSERT_EQ(WSAStartup(MAKEWORD(1, 1), &data), 0);
    EXPECT_EQ(inet_addr("127.0.0.1"), kLoopback);
    in_addr loopback;
    loopback.s_addr = kLoopback;
    EXPECT_STREQ(inet_ntoa(loopback), "127.0.0.1");
    EXPECT_EQ(WSACleanup(), 0);
    EXPECT_EQ(FolderOf(L"wsock32.dll"), SystemFolder());
}

} // namespace
