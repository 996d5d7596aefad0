// The fixture of the query and command tests: runs RunQuery or RunCommand
// on a fresh request context as the dispatcher would, and keeps the status
// and the list that came back.
#pragma once

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "nfolio/host.h"
#include "nfolio/host_values.h"
#include "sqlgate/core/request_context.h"
#include "sqlgate/core/status.h"
#include "sqlgate/params/function_request.h"
#include "sqlgate/params/host_value.h"
#include "sqlgate/platform/host_services.h"
#include "tests/support/scripted_access.h"
#include "tests/support/scripted_driver_test.h"

class SqlTest : public ScriptedDriverTest {
  protected:
    using Runner = DriverStatus (*)(RequestContext&, const FunctionRequest&, HostHandle&,
                                    std::uint32_t&);

    struct Outcome {
        DriverStatus status = STATUS_OK;
        std::optional<nfolio::List> list;  // the block handed back, read and released
    };

    void SetUp() override {
        ScriptedDriverTest::SetUp();
        StartCase();
    }

    // Clears the record, the script (one text row "x") and the messages, for
    // the next case of a table.
    void StartCase() {
        scripted::Reset();
        runStart = 0;
        scripted::CurrentScript().rows = {scripted::TextRow("x")};
        Messages().clear();
    }

    void TearDown() override {
        NfolioSetPlatformCharset(nullptr);
        ScriptedDriverTest::TearDown();
    }

    // When nonzero, the host allocation of that number (1 for the first)
    // made by the next run fails.
    std::uint32_t failAllocation = 0;

    // The literal rules the connection states for its session in each run,
    // as the data-access library left them when it opened the connection.
    std::uint32_t connectionLiterals = LITERALS_UNKNOWN;
    // How the connection's system quotes identifiers, likewise.
    std::uint32_t connectionQuoting = QUOTING_DOUBLE_QUOTES;

  private:
    static constexpr std::size_t kGuardSize = 32;
    static constexpr char kGuard = '\x5A';
    std::size_t runStart = 0;  // the first call of the last run in the record

  protected:
    // Runs function over values, each with its size as length word unless
    // lengths gives another; count is the number of values unless given.
    Outcome Run(Runner runner, std::uint16_t function, const std::vector<nfolio::Bytes>& values,
                const std::vector<std::uint32_t>& lengths = {},
                std::optional<std::uint16_t> count = std::nullopt) {
        std::vector<HostParam> params;
        for (std::size_t i = 0; i < values.size(); ++i) {
            const auto length =
                i < lengths.size() ? lengths[i] : static_cast<std::uint32_t>(values[i].size());
            params.push_back({length, values[i].data()});
        }
        runStart = scripted::Calls().size();
        RequestContext context = NewContext();
        if (context.connection != 0) {
            scripted::SetObjectWord(context.connection, CONNECTION_LITERALS_OFFSET,
                                    connectionLiterals);
            scripted::SetObjectWord(context.connection, CONNECTION_QUOTING_OFFSET,
                                    connectionQuoting);
        }
        // The statement buffer is the test's own, followed by guard bytes
        // that show any write past its STATEMENT_TEXT_SIZE bytes.
        std::vector<char> statementBuffer(STATEMENT_TEXT_SIZE + kGuardSize, kGuard);
        char* const libraryBuffer = std::exchange(context.textBuffer, statementBuffer.data());
        HostHandle handle = 0;
        std::uint32_t size = 0;
        Outcome outcome;
        NfolioFailAllocation(failAllocation, 0);
        FunctionRequest request;
        DecodeFunctionRequest(function, count.value_or(static_cast<std::uint16_t>(values.size())),
                              params.data(), request);
        outcome.status = runner(context, request, handle, size);
        ReleaseFunctionRequest(request);
        NfolioFailAllocation(0, 0);
        if (handle != 0) {
            const nfolio::Bytes bytes = TakeResultBlock(handle, size);
            outcome.list = nfolio::ReadList(bytes.data(), bytes.size());
        }
        context.textBuffer = libraryBuffer;
        ReleaseContext(context);
        EXPECT_TRUE(std::all_of(statementBuffer.begin() + STATEMENT_TEXT_SIZE,
                                statementBuffer.end(), [](char c) { return c == kGuard; }))
            << "written past the statement buffer";
        return outcome;
    }

    // Calls to entry made by the last run.
    std::size_t CallsTo(const std::string& entry) const {
        const auto& calls = scripted::Calls();
        return static_cast<std::size_t>(
            std::count_if(calls.begin() + static_cast<std::ptrdiff_t>(runStart), calls.end(),
                          [&](const scripted::Call& call) { return call.entry == entry; }));
    }

    // The host time of the given fields; a negative year or hour leaves out
    // the date or the time of day.
    static nfolio::Time MakeTime(std::int32_t year, std::int32_t month, std::int32_t day,
                                 std::int32_t hour, std::int32_t minute, std::int32_t second) {
        nfolio::Time time{};
        NfolioMakeTime(year, month, day, hour, minute, second, time.data());
        return time;
    }
};
