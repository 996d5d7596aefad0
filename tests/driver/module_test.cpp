// The built driver module loaded the way the host loads it: start-up hands
// the host the six entry points through its record, the data-access library
// is attached and detached, and nothing but the eight entry points leaves
// the module.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "nfolio/host.h"
#include "scripted_access.h"
#include "sqlgate/core/status.h"
#include "sqlgate/platform/dal_api.h"
#include "tests/support/message_capture.h"

namespace {

// The tests reach the module by two routes: by name through dlsym, and by the addresses DALInit
// leaves in the host's record. This list ties the two together. The position of a name is its slot
// number in the record, so Recorded<...>(2) must be called as DALOpen and Recorded<...>(4) as
// DALSetContext.
constexpr const char* kRecordedEntries[DRIVER_INFO_ENTRY_COUNT] = {
    "DALInit", "DALTerm", "DALOpen", "DALClose", "DALSetContext", "DALPerform"};

class DriverModuleTest : public ::testing::Test {
  protected:
    void SetUp() override {
        scripted::Reset();
        CapturedMessages().clear();
        NfolioClearEnvironment();
        NfolioSetMessageRoutine(&CaptureMessage);
        NfolioMapLibrary("rowlink.dll", SCRIPTED_ACCESS_PATH);
        driver_ = dlopen(DRIVER_MODULE_PATH, RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(driver_, nullptr) << dlerror();
        // The filler makes a write by start-up visible. It has to come before the module handle is
        // stored, or it would overwrite the handle.
        std::memset(info_.bytes, 0xA5, sizeof info_.bytes);
        std::memcpy(info_.bytes + DRIVER_INFO_MODULE_OFFSET, &driver_, sizeof driver_);
    }

    // This also runs after a failed load, hence the null check. A test that starts the driver must
    // close its sessions and call DALTerm, or the handle count here is not zero.
    void TearDown() override {
        if (driver_ != nullptr)
            dlclose(driver_);
        NfolioMapLibrary("rowlink.dll", nullptr);
        NfolioSetMessageRoutine(nullptr);
        EXPECT_EQ(NfolioLiveHandles(), 0u) << "host handles left alive";
    }

    void* Symbol(const char* name) const { return dlsym(driver_, name); }

    // The entry point whose address start-up wrote into slot n of the record.
    template <typename Routine>
    Routine Recorded(std::size_t n) const {
        std::uintptr_t address = 0;
        // The record is a plain byte array, so the address is copied out rather than read through
        // a cast pointer, which could be misaligned.
        std::memcpy(&address, info_.bytes + DriverInfoEntryOffset(n), sizeof address);
        return reinterpret_cast<Routine>(address);
    }

    void* driver_ = nullptr;
    DALDriverInfo info_{};
};

TEST_F(DriverModuleTest, StartUpWritesTheEntryPointsAndAttachesTheLibrary) {
    const auto init = reinterpret_cast<DALInitRoutine>(Symbol("DALInit"));
    ASSERT_NE(init, nullptr);

    // The first call has to go through the exported name, because the record holds no addresses
    // until DALInit has run.
    ASSERT_EQ(init(&info_), 0);

    for (std::size_t n = 0; n < DRIVER_INFO_ENTRY_COUNT; ++n) {
        EXPECT_EQ(Recorded<void*>(n), Symbol(kRecordedEntries[n])) << kRecordedEntries[n];
    }
    for (std::size_t byte = 0; byte < DRIVER_INFO_MODULE_OFFSET; ++byte) {
        EXPECT_EQ(info_.bytes[byte], 0xA5) << "host byte " << byte << " was written";
    }
    EXPECT_EQ(scripted::EntryNames(), (std::vector<std::string>{"Attach"}));

    SessionId session = 0;
    ASSERT_EQ(Recorded<DALOpenRoutine>(2)(0, &session), 0);
    // The session is closed before DALTerm, since the driver keeps its table for sessions still
    // open.
    EXPECT_EQ(Recorded<DALCloseRoutine>(3)(0, session), 0);
    EXPECT_EQ(Recorded<DALTermRoutine>(1)(&info_), 0);
    EXPECT_EQ(scripted::EntryNames(), (std::vector<std::string>{"Attach", "Detach"}));
}

TEST_F(DriverModuleTest, MessagesComeFromTheModulesOwnCatalogue) {
    ASSERT_EQ(reinterpret_cast<DALInitRoutine>(Symbol("DALInit"))(&info_), 0);
    const auto setContext = Recorded<DALSetContextRoutine>(4);

    // Session 99 was never opened, and the last argument turns interactive use on, so the refusal
    // is also shown. The reported mark is combined with the status before the base is added.
    EXPECT_EQ(
        setContext(0, 99, 0, 0, 0, 1),
        static_cast<std::uint16_t>((STATUS_SESSION_NOT_OPEN | STATUS_REPORTED) + DalStatusBase));

    EXPECT_EQ(CapturedTexts(),
              (std::vector<std::string>{
                  "<Data Access Application Layer>No further information is available"}));
    Recorded<DALTermRoutine>(1)(&info_);
}

TEST_F(DriverModuleTest, OnlyTheEightEntryPointsAreExported) {
    for (const char* name : {"DALInit", "DALTerm", "DALOpen", "DALClose", "DALSetContext",
                             "DALPerform", "UserIdDlg", "DALCallBack"}) {
        EXPECT_NE(Symbol(name), nullptr) << name;
    }
    // dlsym compares names literally, so these C++ functions are looked up in their mangled form.
    // A plain name would give null even if the function were exported.
    for (const char* internal : {"_Z10BlockAllocj", "_Z6Driverv", "_Z12ReportStatusRt",
                                 "_Z13CatalogueTexttPct", "_Z8Sessionsv"}) {
        EXPECT_EQ(Symbol(internal), nullptr) << internal;
    }
}

}  // namespace
