// The fixture of whole-request tests: a session opened as the host opens
// one, DALPerform called with host values, and after every request a check
// that it left no host handle and no data-access object behind.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "nfolio/host.h"
#include "nfolio/host_values.h"
#include "sqlgate/connect/connect.h"
#include "sqlgate/core/driver_state.h"
#include "sqlgate/core/session_table.h"
#include "sqlgate/platform/dal_api.h"
#include "tests/support/scripted_driver_test.h"
#include "win32_layer/layer.h"

// The edit controls of the login dialog, as the prompt scripts type into them.
inline constexpr int USER_ID_EDIT = 204;
inline constexpr int PASSWORD_EDIT = 205;

inline constexpr std::uint16_t Unreported(DriverStatus status) {
    return static_cast<std::uint16_t>(status + DalStatusBase);
}

inline constexpr std::uint16_t Reported(DriverStatus status) {
    return static_cast<std::uint16_t>((status | STATUS_REPORTED) + DalStatusBase);
}

class RequestTest : public ScriptedDriverTest {
  protected:
    struct Outcome {
        std::uint16_t result = 0;
        std::optional<nfolio::List> list;  // the block handed back, read and released
    };

    void SetUp() override {
        ScriptedDriverTest::SetUp();
        scripted::Reset();
        ThisThread().promptRefused = 0;
        ASSERT_EQ(SessionTableCreate(), STATUS_OK);
        ASSERT_EQ(DALOpen(0, &session_), 0);
        handlesAtRest_ = NfolioLiveHandles();
    }

    void TearDown() override {
        Win32SetPresenter(nullptr);
        EXPECT_EQ(DALClose(0, session_), 0);
        SessionTableRelease();
        ScriptedDriverTest::TearDown();
    }

    void MakeInteractive() { ASSERT_EQ(DALSetContext(0, session_, 0, 0, 0, 1), 0); }

    // Calls DALPerform over values, each with its size as length word unless
    // lengths gives another, and count the number of values unless given.
    // Expects the request to leave nothing alive but the result block.
    Outcome Perform(std::uint32_t function, const std::vector<nfolio::Bytes>& values,
                    std::optional<std::uint32_t> count = std::nullopt,
                    const std::vector<std::uint32_t>& lengths = {},
                    std::optional<SessionId> session = std::nullopt) {
        std::vector<std::uint32_t> words;
        std::vector<const HostValueBytes*> addresses;
        for (std::size_t i = 0; i < values.size(); ++i) {
            words.push_back(i < lengths.size() ? lengths[i]
                                               : static_cast<std::uint32_t>(values[i].size()));
            addresses.push_back(values[i].data());
        }
        HostHandle handle = 0xDEAD;
        std::uint32_t size = 0xDEAD;
        Outcome outcome;
        outcome.result = DALPerform(0, session.value_or(session_), function,
                                    count.value_or(static_cast<std::uint32_t>(values.size())),
                                    words.data(), addresses.data(), &handle, &size);
        if (outcome.result != 0) {
            EXPECT_EQ(handle, 0u);
            EXPECT_EQ(size, 0u);
        }
        if (handle != 0) {
            const nfolio::Bytes bytes = TakeResultBlock(handle, size);
            outcome.list = nfolio::ReadList(bytes.data(), bytes.size());
        }
        EXPECT_EQ(NfolioLiveHandles(), handlesAtRest_) << "host handles left by the request";
        EXPECT_EQ(scripted::LiveObjects(), 0u) << "data-access objects left by the request";
        return outcome;
    }

    // The connection parameters of a request to data source, as user and
    // password, followed by a column query of name in staff.
    static std::vector<nfolio::Bytes> ColumnQuery(
        const nfolio::Bytes& dataSource, const nfolio::Bytes& user = nfolio::TextValue("ann"),
        const nfolio::Bytes& password = nfolio::TextValue("pw")) {
        return {dataSource, user, password, nfolio::TextValue("staff"), nfolio::TextValue("name")};
    }

    static std::size_t CallsTo(const std::string& entry) {
        std::size_t calls = 0;
        for (const auto& name : scripted::EntryNames())
            calls += name == entry;
        return calls;
    }

    SessionId session_ = 0;
    std::uint32_t handlesAtRest_ = 0;
};
