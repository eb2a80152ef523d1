// The engine's construction and destruction, one failure row per executable: each lies in a
// folder of its own beside the fake echo library of its row (or none), found the way the real
// one is. The platform calls the engine makes are recorded: the module calls by wrapping the
// kernel's (found next in the search order), and sockets by a fake of this test's own.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Bytes.h"
#include "ConstructionError.h"
#include "FakeIcmpModule.h"
#include "Icmp.h"

namespace {

std::vector<std::string> platformCalls;
int startupResult = 0;

template <typename Function>
Function next(const char* name) {
    return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

} // namespace

// The kernel's module calls, recorded and passed on.
extern "C" HMODULE WINAPI LoadLibraryA(LPCSTR name) {
    platformCalls.push_back(std::string("LoadLibraryA ") + name);
    return next<HMODULE (*)(LPCSTR)>("LoadLibraryA")(name);
}
extern "C" FARPROC WINAPI GetProcAddress(HMODULE module, LPCSTR name) {
    platformCalls.push_back(std::string("GetProcAddress ") + name);
    return next<FARPROC (*)(HMODULE, LPCSTR)>("GetProcAddress")(module, name);
}
extern "C" BOOL WINAPI FreeLibrary(HMODULE module) {
    platformCalls.push_back("FreeLibrary");
    return next<BOOL (*)(HMODULE)>("FreeLibrary")(module);
}

// Sockets: only start-up and clean-up are reached by construction and destruction.
int WINAPI WSAStartup(WORD version, LPWSADATA) {
    platformCalls.push_back("WSAStartup " + std::to_string(version));
    return startupResult;
}
int WINAPI WSACleanup(void) {
    platformCalls.push_back("WSACleanup");
    return 0;
}
u_long WINAPI inet_addr(const char*) {
    ADD_FAILURE() << "not reached by construction";
    return INADDR_NONE;
}
char* WINAPI inet_ntoa(in_addr) {
    ADD_FAILURE() << "not reached by construction";
    return nullptr;
}
hostent* WINAPI gethostbyname(const char*) {
    ADD_FAILURE() << "not reached by construction";
    return nullptr;
}

namespace {

[[maybe_unused]] const std::vector<std::string> kStartAndLoad = {"WSAStartup 257",
                                                                 "LoadLibraryA icmp.dll"};
[[maybe_unused]] const std::vector<std::string> kBind = {"GetProcAddress IcmpCreateFile",
                                                         "GetProcAddress IcmpCloseHandle",
                                                         "GetProcAddress IcmpSendEcho"};

[[maybe_unused]] std::vector<std::string>
joined(std::initializer_list<std::vector<std::string>> parts) {
    std::vector<std::string> all;
    for (const auto& part : parts)
        all.insert(all.end(), part.begin(), part.end());
    return all;
}

} // namespace

#if defined(ENGINE_ROW_WINSOCK_FAILS)
TEST(EngineConstruction, SocketsThatDoNotStart) {
    startupResult = WSASYSNOTREADY;
    EXPECT_EQ(constructionError(), "Error initialising Winsock");
    // Cleaned up all the same, and nothing else touched.
    EXPECT_EQ(platformCalls, (std::vector<std::string>{"WSAStartup 257", "WSACleanup"}));
}
#elif defined(ENGINE_ROW_NO_MODULE)
TEST(EngineConstruction, NoEchoLibrary) {
    EXPECT_EQ(constructionError(), "Unable to register icmp.dll");
    EXPECT_EQ(platformCalls, joined({kStartAndLoad, {"WSACleanup"}}));
}
#elif defined(ENGINE_ROW_MISSING_ENTRY)
TEST(EngineConstruction, EchoLibraryLackingAnEntryPoint) {
    EXPECT_EQ(constructionError(), "Error loading dll functions");
    // All three looked up in order although the second is missing; then unloaded.
    EXPECT_EQ(platformCalls, joined({kStartAndLoad, kBind, {"FreeLibrary", "WSACleanup"}}));
}
#elif defined(ENGINE_ROW_NO_HANDLE)
TEST(EngineConstruction, EchoLibraryGivingNoHandle) {
    // The test's own use of the module keeps its state readable after the engine let go.
    const HMODULE module = LoadLibraryA("icmp.dll");
    ASSERT_NE(module, nullptr);
    FakeIcmpState* state = reinterpret_cast<FakeIcmpStateProc>(
        reinterpret_cast<void (*)()>(GetProcAddress(module, "FakeIcmpState")))();
    platformCalls.clear();

    EXPECT_EQ(constructionError(), "Unable to get ping handle");
    EXPECT_EQ(platformCalls, joined({kStartAndLoad, kBind, {"FreeLibrary", "WSACleanup"}}));
    EXPECT_EQ(state->createCalls, 1);
    EXPECT_EQ(state->closeCalls, 0); // no handle, nothing to close
    EXPECT_TRUE(FreeLibrary(module));
}
#elif defined(ENGINE_ROW_READY)
TEST(EngineConstruction, ReadyEngineReleasesHandleLibraryAndSocketsInOrder) {
    const HMODULE module = LoadLibraryA("icmp.dll");
    ASSERT_NE(module, nullptr);
    FakeIcmpState* state = reinterpret_cast<FakeIcmpStateProc>(
        reinterpret_cast<void (*)()>(GetProcAddress(module, "FakeIcmpState")))();
    platformCalls.clear();
    {
        TICMP engine;
        EXPECT_EQ(platformCalls, joined({kStartAndLoad, kBind}));
        EXPECT_EQ(state->createCalls, 1);
        // The defaults.
        EXPECT_EQ(engine.Size, 56);
        EXPECT_EQ(engine.Timeout, 4000);
        EXPECT_EQ(engine.TTL, 64);
        EXPECT_EQ(engine.Flags, 0);
        EXPECT_EQ(engine.TargetAddr(), 0u);
        EXPECT_EQ(engine.LastError(), 0u);
        EXPECT_FALSE(engine.Resolved());
        EXPECT_TRUE(engine.Address().empty());
        EXPECT_TRUE(engine.TargetHost().empty());
        EXPECT_TRUE(engine.TargetIP().empty());
        const ICMP_ECHO_REPLY zero{};
        EXPECT_EQ(testsupport::BytesOf(engine.LastReply()), testsupport::BytesOf(zero));
        platformCalls.clear();
    }
    EXPECT_EQ(state->closeCalls, 1);
    EXPECT_EQ(platformCalls, (std::vector<std::string>{"FreeLibrary", "WSACleanup"}));
    EXPECT_TRUE(FreeLibrary(module));
}
#endif
