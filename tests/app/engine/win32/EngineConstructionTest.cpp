// The engine's construction and destruction on Windows, one row per executable: each lies in a
// folder of its own beside the fake echo library of its row, which Wine is told to take before
// its own; the row without a library has Wine's own switched off.
#include <gtest/gtest.h>

#include <string>

#include "Bytes.h"
#include "ConstructionError.h"
#include "FakeIcmpModule.h"
#include "Icmp.h"

namespace {

// The fake's state, through a use of the module of the test's own, which keeps it readable
// after the engine has let go.
class FakeModule {
public:
    FakeModule() : module_(LoadLibraryA("icmp.dll")) {}
    FakeModule(const FakeModule&) = delete;
    FakeModule& operator=(const FakeModule&) = delete;
    ~FakeModule() {
        if (module_ != nullptr)
            FreeLibrary(module_);
    }
    FakeIcmpState* state() const {
        const FARPROC entry =
            module_ != nullptr ? GetProcAddress(module_, "FakeIcmpState") : nullptr;
        return entry != nullptr
                   ? reinterpret_cast<FakeIcmpStateProc>(reinterpret_cast<void (*)()>(entry))()
                   : nullptr;
    }

private:
    HMODULE module_;
};

} // namespace

#if defined(ENGINE_ROW_NO_MODULE)
TEST(EngineConstruction, NoEchoLibrary) {
    EXPECT_EQ(constructionError(), "Unable to register icmp.dll");
}
#elif defined(ENGINE_ROW_MISSING_ENTRY)
TEST(EngineConstruction, EchoLibraryLackingAnEntryPoint) {
    const FakeModule fake;
    ASSERT_NE(fake.state(), nullptr) << "the fake echo library was not loaded";
    EXPECT_EQ(constructionError(), "Error loading dll functions");
    EXPECT_EQ(fake.state()->createCalls, 0);
}
#elif defined(ENGINE_ROW_NO_HANDLE)
TEST(EngineConstruction, EchoLibraryGivingNoHandle) {
    const FakeModule fake;
    ASSERT_NE(fake.state(), nullptr) << "the fake echo library was not loaded";
    EXPECT_EQ(constructionError(), "Unable to get ping handle");
    EXPECT_EQ(fake.state()->createCalls, 1);
    EXPECT_EQ(fake.state()->closeCalls, 0); // no handle, nothing to close
}
#elif defined(ENGINE_ROW_READY)
TEST(EngineConstruction, ReadyEngineHoldsAHandleAndClosesIt) {
    const FakeModule fake;
    ASSERT_NE(fake.state(), nullptr) << "the fake echo library was not loaded";
    {
        TICMP engine;
        EXPECT_EQ(fake.state()->createCalls, 1);
        EXPECT_EQ(engine.Size, 56);
        EXPECT_EQ(engine.Timeout, 4000);
        EXPECT_EQ(engine.TTL, 64);
        EXPECT_EQ(engine.Flags, 0);
        const ICMP_ECHO_REPLY zero{};
        EXPECT_EQ(testsupport::BytesOf(engine.LastReply()), testsupport::BytesOf(zero));
    }
    EXPECT_EQ(fake.state()->closeCalls, 1);
    // The platform's records in their 32-bit layouts.
    EXPECT_EQ(sizeof(ICMP_ECHO_REPLY), 28u);
    EXPECT_EQ(sizeof(IP_OPTION_INFORMATION), 8u);
}
#endif
