// The fixture of the fault sweeps: the driver started with DALInit over the
// scripted data-access library and one session open, and whole requests
// made through DALPerform as the host makes them. A request's outcome keeps
// what it left alive, so that a sweep can check every fault for leaks.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "nfolio/host.h"
#include "nfolio/host_values.h"
#include "sqlgate/connect/connect.h"
#include "sqlgate/core/driver_state.h"
#include "sqlgate/core/request_context.h"
#include "sqlgate/core/status.h"
#include "sqlgate/platform/dal_api.h"
#include "tests/support/driver_test.h"
#include "tests/support/scripted_access.h"
#include "win32_layer/layer.h"
#include "win32_layer/scripted_presenter.h"

namespace reliability {

inline constexpr int USER_ID_EDIT = 204;
inline constexpr int PASSWORD_EDIT = 205;

inline constexpr std::uint16_t Unreported(DriverStatus status) {
    return static_cast<std::uint16_t>(status + DalStatusBase);
}

inline constexpr std::uint16_t Reported(DriverStatus status) {
    return static_cast<std::uint16_t>((status | STATUS_REPORTED) + DalStatusBase);
}

// One kind of request: its function and parameters, what the data source
// does, and, for a request that prompts, what the user does at the dialog.
struct RequestShape {
    const char* name;
    std::uint16_t function;
    std::vector<nfolio::Bytes> params;
    std::function<void(scripted::Script&)> script;
    std::vector<win32_layer::ScriptedAction> dialog = {};
};

inline void PrintTo(const RequestShape& shape, std::ostream* out) {
    *out << shape.name;
}

struct Outcome {
    std::uint16_t result = 0;
    HostHandle handle = 0;
    std::uint32_t size = 0;
    std::optional<nfolio::List> list;  // the block handed back, read and released
    std::uint32_t handlesLeft = 0;     // beyond those alive before the request
    std::uint32_t objectsLeft = 0;     // data-access objects alive afterwards
    std::uint64_t allocations = 0;     // host allocations tried, failed ones included
};

class StartedDriverTest : public DriverTest {
  protected:
    void SetUp() override {
        DriverTest::SetUp();
        scripted::Reset();
        ThisThread().promptRefused = 0;
        NfolioMapLibrary("rowlink.dll", SCRIPTED_ACCESS_PATH);
        // DriverTest made this program the driver's module: its resources
        // are the driver's and it exports DALCallBack.
        HostModule module = Driver().driverModule;
        std::memcpy(info_.bytes + DRIVER_INFO_MODULE_OFFSET, &module, sizeof module);
        ASSERT_EQ(DALInit(&info_), 0);
        ASSERT_EQ(DALOpen(0, &session_), 0);
    }

    void TearDown() override {
        Win32SetPresenter(nullptr);
        EXPECT_EQ(DALClose(0, session_), 0);
        DALTerm(&info_);
        NfolioMapLibrary("rowlink.dll", nullptr);
        DriverTest::TearDown();
    }

    void SetInteractive(bool interactive) {
        ASSERT_EQ(DALSetContext(0, session_, 0, 0, 0, interactive ? 1 : 0), 0);
    }

    // Makes shape's request once, with a fresh script and dialog. The result
    // block, if any, is read and released.
    Outcome Perform(const RequestShape& shape) {
        scripted::Reset();
        if (shape.script)
            shape.script(scripted::CurrentScript());
        win32_layer::ScriptedPresenter presenter(shape.dialog);
        Win32SetPresenter(&presenter);
        Messages().clear();

        std::vector<std::uint32_t> lengths;
        std::vector<const HostValueBytes*> values;
        for (const nfolio::Bytes& param : shape.params) {
            lengths.push_back(static_cast<std::uint32_t>(param.size()));
            values.push_back(param.data());
        }
        Outcome outcome;
        const std::uint32_t handlesBefore = NfolioLiveHandles();
        const std::uint64_t allocationsBefore = NfolioAllocationCount();
        outcome.handle = 0xDEAD;
        outcome.size = 0xDEAD;
        outcome.result =
            DALPerform(0, session_, shape.function, static_cast<std::uint32_t>(values.size()),
                       lengths.data(), values.data(), &outcome.handle, &outcome.size);
        outcome.allocations = NfolioAllocationCount() - allocationsBefore;
        NfolioFailAllocation(0, 0);
        Win32SetPresenter(nullptr);
        outcome.objectsLeft = scripted::LiveObjects();
        if (outcome.result == 0 && outcome.handle != 0) {
            const nfolio::Bytes bytes = TakeResultBlock(outcome.handle, outcome.size);
            outcome.list = nfolio::ReadList(bytes.data(), bytes.size());
        }
        outcome.handlesLeft = NfolioLiveHandles() - handlesBefore;
        return outcome;
    }

    // The error messages the user was shown during the last request.
    static std::vector<std::string> ErrorsShown() {
        std::vector<std::string> errors;
        for (const HostMessage& message : Messages()) {
            if (message.code == 0)
                errors.push_back(message.text);
        }
        return errors;
    }

    SessionId session_ = 0;

  private:
    DALDriverInfo info_{};
};

// The parameters every request starts with: data source, user and password.
inline std::vector<nfolio::Bytes> Connection(std::vector<nfolio::Bytes> rest,
                                             const char* user = "ann",
                                             const char* password = "pw") {
    std::vector<nfolio::Bytes> params = {nfolio::TextValue("books"), nfolio::TextValue(user),
                                         nfolio::TextValue(password)};
    params.insert(params.end(), rest.begin(), rest.end());
    return params;
}

}  // namespace reliability
