// Data-access failures through whole requests: each entry that can fail
// answers a failure in turn, or a creating entry makes nothing, for a
// column query, a lookup and a command. Each must end with its status (or
// with the list the rows before it make), release every object of the
// request, and leave the next request unharmed. A sweep fails every call of
// the driver's in turn, through the driver's own data-access seam.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "sqlgate/core/access_calls.h"
#include "started_driver.h"

namespace reliability {
namespace {

using nfolio::TextListValue;
using nfolio::TextValue;
using scripted::TextRow;

// What a request ends with: a failure status, or success with these rows.
struct Expected {
    std::optional<DriverStatus> status;
    std::vector<std::string> rows = {};
};

Expected Fails(DriverStatus status) {
    return {status};
}

Expected Answers(std::vector<std::string> rows) {
    return {std::nullopt, std::move(rows)};
}

struct AccessFault {
    const char* name;
    // The entry and its forced answer, or a creating entry that makes nothing.
    const char* entry;
    std::optional<std::uint32_t> answer;
    bool loginDeclined;  // the data source wants a login nobody may give
    Expected column;
    Expected lookup;
    Expected command;
    // The row (from 0) the data source fails to deliver.
    std::size_t failingRow = scripted::NO_FAILING_ROW;
};

void PrintTo(const AccessFault& fault, std::ostream* out) {
    *out << fault.name;
}

const std::vector<std::string> ALL_ROWS = {"ann", "bob"};
const std::vector<std::string> FIRST_ROW = {"ann"};
const std::vector<std::string> NO_ROWS = {};

const std::vector<AccessFault> FAULTS = {
    {"ConnectionOpenFails", "ConnectionOpen", ACCESS_FAILED, false, Fails(124), Fails(124),
     Fails(124)},
    {"ConnectionOpenCancelled", "ConnectionOpen", ACCESS_CANCELLED, false, Fails(152), Fails(152),
     Fails(152)},
    {"LoginDeclinedWithoutUser", nullptr, std::nullopt, true, Fails(153), Fails(153), Fails(153)},
    {"QuerySetTextRefuses", "QuerySetText", ACCESS_FAILED, false, Fails(155), Fails(155),
     Answers(ALL_ROWS)},
    {"StatementExecuteFails", "StatementExecute", ACCESS_FAILED, false, Fails(156), Fails(156),
     Fails(156)},
    {"StatementFirstRowFindsNone", "StatementFirstRow", ACCESS_FAILED, false, Answers(NO_ROWS),
     Answers(NO_ROWS), Answers(NO_ROWS)},
    {"StatementCheckColumnRefuses", "StatementCheckColumn", ACCESS_FAILED, false, Fails(125),
     Fails(125), Fails(125)},
    {"StatementPeekRowsFails", "StatementPeekRows", ACCESS_FAILED, false, Fails(128), Fails(128),
     Fails(128)},
    // A next-row failure the library does not mark as the data source's is
    // the end of the rows.
    {"StatementNextRowFails", "StatementNextRow", ACCESS_FAILED, false, Answers(FIRST_ROW),
     Answers(FIRST_ROW), Answers(FIRST_ROW)},
    {"DataSourceFailsTheFirstRow", nullptr, std::nullopt, false, Fails(156), Fails(156), Fails(156),
     0},
    {"DataSourceFailsMidResult", nullptr, std::nullopt, false, Fails(156), Fails(156), Fails(156),
     1},
    {"NoEnvironment", "EnvironmentCreate", std::nullopt, false, Fails(121), Fails(121), Fails(121)},
    {"NoStatementBuffer", "BufferAllocate", std::nullopt, false, Fails(121), Fails(121),
     Fails(121)},
    {"NoConnection", "ConnectionCreate", std::nullopt, false, Fails(124), Fails(124), Fails(124)},
    // A statement without a query has nothing to prepare; a command needs
    // no query.
    {"NoQuery", "QueryCreate", std::nullopt, false, Fails(155), Fails(155), Answers(ALL_ROWS)},
    {"NoStatement", "StatementCreate", std::nullopt, false, Fails(124), Fails(124), Fails(124)},
};

RequestShape ShapeFor(std::uint16_t function, const AccessFault& fault) {
    const auto script = [fault](scripted::Script& script) {
        script.rows = {TextRow("ann"), TextRow("bob")};
        script.failingRow = fault.failingRow;
        if (fault.entry != nullptr && fault.answer.has_value())
            script.answers[fault.entry] = *fault.answer;
        else if (fault.entry != nullptr)
            script.failCreate.push_back(fault.entry);
        if (fault.loginDeclined) {
            script.loginRequired = true;
            script.expectedUserId = "ann";
            script.expectedPassword = "pw";
        }
    };
    const char* user = fault.loginDeclined ? "" : "ann";
    switch (function) {
        case FN_COLUMN:
            return {"column", FN_COLUMN,
                    Connection({TextValue("staff"), TextValue("name")}, user, user), script};
        case FN_LOOKUP:
            return {"lookup", FN_LOOKUP,
                    Connection({TextValue("staff"), TextValue("name"), TextValue("dept"),
                                TextListValue({"sales", "audit"})},
                               user, user),
                    script};
        default:
            return {"command", FN_COMMAND,
                    Connection({TextValue("SELECT name FROM staff")}, user, user), script};
    }
}

// A request with nothing failing, made after each fault.
RequestShape Healthy() {
    return {"healthy", FN_COLUMN, Connection({TextValue("staff"), TextValue("name")}),
            [](scripted::Script& script) { script.rows = {TextRow("ok")}; }};
}

// The end every faulty request must have: nothing of it left alive, and a
// healthy request after it answers its list.
class FaultTest : public StartedDriverTest {
  protected:
    void ExpectCleanEnd(const Outcome& outcome) {
        EXPECT_EQ(outcome.handlesLeft, 0u) << "host handles left behind";
        EXPECT_EQ(outcome.objectsLeft, 0u) << "data-access objects left behind";

        const Outcome next = Perform(Healthy());
        EXPECT_EQ(next.result, 0);
        ASSERT_TRUE(next.list.has_value());
        EXPECT_EQ(next.list->texts, std::vector<std::string>{"ok"});
    }

    // The number of the failable call of shape's request that binds its
    // statement to its query: the one whose failure alone keeps the bind from
    // the library while the connect still opens; 0 for none.
    std::uint32_t BindCallOf(const RequestShape& shape) {
        for (std::uint32_t n = 1;; ++n) {
            FailAccessCall(n);
            Perform(shape);
            const std::uint32_t made = FailableAccessCalls();
            FailAccessCall(0);
            if (made < n)
                return 0;
            if (CallsTo("StatementBindQuery") == 0 && CallsTo("ConnectionOpen") != 0)
                return n;
        }
    }

    static std::size_t CallsTo(const std::string& entry) {
        const std::vector<std::string> names = scripted::EntryNames();
        return static_cast<std::size_t>(std::count(names.begin(), names.end(), entry));
    }
};

class AccessFailureTest : public FaultTest, public ::testing::WithParamInterface<AccessFault> {
  protected:
    void Check(std::uint16_t function, const Expected& expected) {
        const Outcome outcome = Perform(ShapeFor(function, GetParam()));
        if (expected.status.has_value()) {
            EXPECT_EQ(outcome.result, Unreported(*expected.status));
            EXPECT_EQ(outcome.handle, 0u);
            EXPECT_EQ(outcome.size, 0u);
        } else {
            ASSERT_EQ(outcome.result, 0);
            ASSERT_TRUE(outcome.list.has_value());
            EXPECT_EQ(outcome.list->type, nfolio::kTextList);
            EXPECT_EQ(outcome.list->texts, expected.rows);
        }
        ExpectCleanEnd(outcome);
    }
};

TEST_P(AccessFailureTest, ColumnQuery) {
    Check(FN_COLUMN, GetParam().column);
}

TEST_P(AccessFailureTest, Lookup) {
    Check(FN_LOOKUP, GetParam().lookup);
}

TEST_P(AccessFailureTest, Command) {
    Check(FN_COMMAND, GetParam().command);
}

// A statement the library did not bind to the query has no query to take the
// statement's text: the query fails to prepare, and nothing is executed.
TEST_F(FaultTest, AStatementBoundToNoQueryFailsToPrepare) {
    const AccessFault none{"None", nullptr, std::nullopt, false, {}, {}, {}};
    for (const std::uint16_t function : {FN_COLUMN, FN_LOOKUP}) {
        const RequestShape shape = ShapeFor(function, none);
        SCOPED_TRACE(shape.name);
        const std::uint32_t bind = BindCallOf(shape);
        ASSERT_NE(bind, 0u);
        FailAccessCall(bind);
        const Outcome outcome = Perform(shape);
        FailAccessCall(0);
        EXPECT_EQ(outcome.result, Unreported(STATUS_PREPARE_FAILED));
        EXPECT_EQ(CallsTo("StatementExecute"), 0u);
        ExpectCleanEnd(outcome);
    }
}

// Fails each failable data-access call of a request in turn: whatever the
// call, the request ends with a failure status and no list, or with a list
// of at most the rows there are; it releases every object and handle, and
// the next request is unharmed.
class AccessCallSweepTest : public FaultTest,
                            public ::testing::WithParamInterface<std::uint16_t> {};

TEST_P(AccessCallSweepTest, EveryFailedCallEndsCleanly) {
    const AccessFault none{"None", nullptr, std::nullopt, false, {}, {}, {}};
    const RequestShape shape = ShapeFor(GetParam(), none);
    std::uint32_t points = 0;
    for (std::uint32_t n = 1;; ++n) {
        FailAccessCall(n);
        const Outcome failed = Perform(shape);
        const std::uint32_t made = FailableAccessCalls();
        FailAccessCall(0);
        if (made < n) {
            EXPECT_EQ(failed.result, 0) << "no call failed at " << n;
            break;
        }
        ++points;
        SCOPED_TRACE("failable call " + std::to_string(n) + " failed");
        if (failed.result != 0) {
            EXPECT_EQ(failed.handle, 0u);
            EXPECT_EQ(failed.size, 0u);
        } else {
            ASSERT_TRUE(failed.list.has_value());
            // A failed StatementNextRow or StatementFirstRow ends the rows
            // early, so only the count of rows is known.
            EXPECT_LE(failed.list->texts.size(), ALL_ROWS.size());
        }
        ExpectCleanEnd(failed);
        if (HasFailure())
            break;
    }
    // Every request environment, buffer, object and connection can fail.
    EXPECT_GE(points, 8u);
}

INSTANTIATE_TEST_SUITE_P(Functions, AccessCallSweepTest,
                         ::testing::Values(FN_COLUMN, FN_LOOKUP, FN_COMMAND),
                         [](const ::testing::TestParamInfo<std::uint16_t>& info) {
                             return std::string(info.param == FN_COLUMN   ? "Column"
                                                : info.param == FN_LOOKUP ? "Lookup"
                                                                          : "Command");
                         });

INSTANTIATE_TEST_SUITE_P(Faults, AccessFailureTest, ::testing::ValuesIn(FAULTS),
                         [](const ::testing::TestParamInfo<AccessFault>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace
}  // namespace reliability
