// Reporting of failures and warnings: what the host's message routine
// receives, the beeps, what is posted under $DBOPTIKLastError and whether
// the status comes back marked, for every combination of the interactive
// flag and the posting key.
#include <string>
#include <tuple>
#include <vector>

#include "driver_test.h"
#include "nfolio/host.h"
#include "sqlgate/api/interface_status.h"
#include "sqlgate/core/driver_state.h"
#include "sqlgate/messages/reporting.h"

namespace {

// Drives ReportStatus, ShowWarning and InterfaceStatus against the host's recorded messages, beeps
// and environment texts. Failures are crossed with modes in one table, whose expectations follow
// from two things: whether the status is already marked, and what the mode allows. ReportStatus
// changes its argument in place, and that mark is what keeps a later caller from reporting the
// same failure again. Warnings and the conversion to the host's status numbers have tables of
// their own.
constexpr const char* kAccessLayer = "<Data Access Application Layer>";

struct Failure {
    DriverStatus status;
    std::string message;  // prefix and text as the user sees them; empty when already reported
};

// Status 100 carries the ODBC driver prefix and the others with a text carry the access layer
// prefix, although 100 and 110 share the same wording. The last entry repeats 121 with the mark
// set, so its empty message is never compared.
const Failure kFailures[] = {
    {100, "<ODBC Driver>No further information is available"},
    {110, std::string(kAccessLayer) + "No further information is available"},
    {121, std::string(kAccessLayer) + "Memory allocation/deallocation error"},
    {124, std::string(kAccessLayer) +
              "@Db connection to the external database failed - possible invalid data source "
              "name, id, password or insufficient permissions"},
    {159,
     std::string(kAccessLayer) + "Invalid null replacement value - possibly incorrect data type"},
    {121 | STATUS_REPORTED, ""},
};

struct Mode {
    const char* name;
    std::uint32_t interactive;
    bool posting;
    bool shown;   // shown with code 0 after one beep
    bool posted;  // message stored under $DBOPTIKLastError
    bool marked;  // STATUS_REPORTED set afterwards
};

void PrintTo(const Mode& mode, std::ostream* out) {
    *out << mode.name;
}
void PrintTo(const Failure& failure, std::ostream* out) {
    *out << failure.status;
}

// Posting takes the place of showing, even in interactive mode, while marking follows the
// interactive flag alone. That is why InteractivePosting expects a posted text, no message and a
// marked status.
const Mode kModes[] = {
    {"Quiet", 0, false, false, false, false},
    {"QuietPosting", 0, true, false, true, false},
    {"Interactive", 1, false, true, false, true},
    {"InteractivePosting", 1, true, false, true, true},
};

class ReportingTest : public DriverTest {};

class ReportTest : public DriverTest,
                   public ::testing::WithParamInterface<std::tuple<Mode, Failure>> {};

// Runs 24 times, four modes by six failures. For example, 124 under QuietPosting must be posted
// without message or beep and stay 124, while under Interactive it is shown once, beeps once and
// comes back marked.
TEST_P(ReportTest, ShowsOrPostsByFlagAndKey) {
    const auto& [mode, failure] = GetParam();
    Driver().interactiveFlag = mode.interactive;
    if (mode.posting)
        NfolioSetEnvironmentText("DBOPTIKPostError", "1");
    // An already marked status must cause no output in any mode, so this gates both the shown and
    // the posted expectation below.
    const bool fresh = !IsReported(failure.status);

    DriverStatus status = failure.status;
    ReportStatus(status);

    const bool shown = fresh && mode.shown;
    // An assertion rather than an expectation, because the lines below index the first message.
    ASSERT_EQ(Messages().size(), shown ? 1u : 0u);
    if (shown) {
        EXPECT_EQ(Messages()[0].text, failure.message);
        EXPECT_EQ(Messages()[0].code, 0);
    }
    EXPECT_EQ(Beeps(), shown ? 1u : 0u);

    const char* posted = NfolioEnvironmentText("$DBOPTIKLastError");
    if (fresh && mode.posted) {
        // Stops the test before a null pointer could reach the std::string constructor.
        ASSERT_NE(posted, nullptr);
        EXPECT_EQ(std::string(posted), failure.message);
    } else {
        EXPECT_EQ(posted, nullptr);
    }

    const bool marked = !fresh || mode.marked;
    EXPECT_EQ(status, marked ? (failure.status | STATUS_REPORTED) : failure.status);
}

INSTANTIATE_TEST_SUITE_P(Table, ReportTest,
                         ::testing::Combine(::testing::ValuesIn(kModes),
                                            ::testing::ValuesIn(kFailures)),
                         [](const auto& info) {
                             // The mark is stripped from the number and returned as a suffix,
                             // giving names such as Quiet_121 and Quiet_121_Marked. Without the
                             // suffix the two 121 entries would get the same name, which
                             // GoogleTest does not accept.
                             const DriverStatus status = std::get<1>(info.param).status;
                             return std::string(std::get<0>(info.param).name) + "_" +
                                    std::to_string(status & STATUS_CODE_MASK) +
                                    (IsReported(status) ? "_Marked" : "");
                         });

TEST_F(ReportingTest, UnmarkedStatusIsReportedAgainByTheNextCaller) {
    NfolioSetEnvironmentText("DBOPTIKPostError", "1");
    DriverStatus status = 124;
    ReportStatus(status);
    // Overwrites the first posting, since a second one with the same text could not otherwise be
    // told from it.
    NfolioSetEnvironmentText("$DBOPTIKLastError", "cleared");

    ReportStatus(status);

    EXPECT_EQ(status, 124);
    EXPECT_NE(std::string(NfolioEnvironmentText("$DBOPTIKLastError")), "cleared");
}

// The beep and the mark do not depend on a message routine being installed, so a failure counts as
// reported even when no text could be shown.
TEST_F(ReportingTest, InteractiveReportWithoutMessageRoutineStillBeepsAndMarks) {
    NfolioSetMessageRoutine(nullptr);
    Driver().interactiveFlag = 1;
    DriverStatus status = 156;

    ReportStatus(status);

    EXPECT_EQ(Beeps(), 1u);
    EXPECT_EQ(status, 156 | STATUS_REPORTED);
    EXPECT_TRUE(Messages().empty());
}

TEST_F(ReportingTest, SuccessIsNeverReported) {
    Driver().interactiveFlag = 1;
    DriverStatus status = STATUS_OK;
    ReportStatus(status);
    EXPECT_EQ(status, STATUS_OK);
    EXPECT_TRUE(Messages().empty());
    EXPECT_EQ(Beeps(), 0u);
}

struct WarningCase {
    std::uint16_t number;
    const char* text;
};

void PrintTo(const WarningCase& warning, std::ostream* out) {
    *out << warning.number;
}

class WarningTest : public DriverTest, public ::testing::WithParamInterface<WarningCase> {};

// The posting key is set on purpose: unlike a failure, a warning is still shown, and it is neither
// posted nor accompanied by a beep.
TEST_P(WarningTest, ShownWithWarningCodeEvenWhenNotInteractive) {
    NfolioSetEnvironmentText("DBOPTIKPostError", "1");
    ShowWarning(GetParam().number);

    ASSERT_EQ(Messages().size(), 1u);
    EXPECT_EQ(Messages()[0].text, GetParam().text);
    EXPECT_EQ(Messages()[0].code, 6);
    EXPECT_EQ(Beeps(), 0u);
    EXPECT_EQ(NfolioEnvironmentText("$DBOPTIKLastError"), nullptr);
}

// Number 599 expects an empty text, yet the message still has to reach the host with the warning
// code.
INSTANTIATE_TEST_SUITE_P(
    Numbers, WarningTest,
    ::testing::Values(WarningCase{500, "Warning: String(s) truncated in @Db list"},
                      WarningCase{501, "Warning: @Db list truncated"},
                      WarningCase{502, "Warning: NULL values discarded from @Db list"},
                      WarningCase{
                          503, "Warning: NULL value replaced with user-defined value in @Db list"},
                      WarningCase{599, ""}));

struct InterfaceCase {
    std::uint32_t interactive;
    DriverStatus status;
    std::uint16_t returned;
    std::size_t shown;
};

void PrintTo(const InterfaceCase& entry, std::ostream* out) {
    *out << "interactive " << entry.interactive << ", status " << entry.status;
}

class InterfaceStatusTest : public DriverTest,
                            public ::testing::WithParamInterface<InterfaceCase> {};

// Success stays 0 without the base. A quiet 110 gives 110 + 12564 = 12674; an interactive one is
// marked first, giving 32878 + 12564 = 45442, which still fits in 16 bits. The marked 122 keeps
// its mark in the result but shows nothing.
TEST_P(InterfaceStatusTest, HostReceivesStatusPlusBaseReportedOnce) {
    const InterfaceCase& entry = GetParam();
    Driver().interactiveFlag = entry.interactive;

    EXPECT_EQ(InterfaceStatus(entry.status), entry.returned);
    EXPECT_EQ(Messages().size(), entry.shown);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, InterfaceStatusTest,
    ::testing::Values(InterfaceCase{1, 0, 0, 0}, InterfaceCase{0, 110, 110 + 12564, 0},
                      InterfaceCase{1, 110, (110 | 0x8000) + 12564, 1},
                      InterfaceCase{1, 122 | 0x8000, (122 | 0x8000) + 12564, 0}));

}  // namespace
