// The trace of the driver's data-access calls: one line per call the library
// received, in order, with statement texts in full and readable back, and
// passwords never written.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "sqlgate/core/access_calls.h"
#include "started_driver.h"

namespace reliability {
namespace {

using nfolio::TextValue;

constexpr const char* LINE_PREFIX = "sqlgate-access: ";

class AccessTraceTest : public StartedDriverTest {
  protected:
    void TearDown() override {
        StopAccessTrace();
        unsetenv("SQLGATE_TRACE_ACCESS");
        std::remove(path_.c_str());
        StartedDriverTest::TearDown();
    }

    // Starts the trace with the setting value.
    void Trace(const std::string& value) {
        setenv("SQLGATE_TRACE_ACCESS", value.c_str(), 1);
        StartAccessTrace();
    }

    void TraceToFile() { Trace("file:" + path_); }

    // The trace's lines, the trace ended first.
    std::vector<std::string> Lines() {
        StopAccessTrace();
        std::ifstream in(path_);
        std::vector<std::string> lines;
        for (std::string line; std::getline(in, line);)
            lines.push_back(line);
        return lines;
    }

    static std::string EntryOf(const std::string& line) {
        const std::size_t start = std::string(LINE_PREFIX).size();
        return line.substr(start, line.find('(') - start);
    }

    // The calls the scripted library received, without its own messages.
    static std::vector<std::string> CallsReceived() {
        std::vector<std::string> names;
        for (const std::string& name : scripted::EntryNames()) {
            if (name != "Attach" && name != "Detach")
                names.push_back(name);
        }
        return names;
    }

    static const std::string* LineOf(const std::vector<std::string>& lines,
                                     const std::string& entry) {
        for (const std::string& line : lines) {
            if (EntryOf(line) == entry)
                return &line;
        }
        return nullptr;
    }

    // The driver module's address as the trace writes addresses.
    static std::string AddressText() {
        char text[32];
        std::snprintf(text, sizeof text, "%p", Driver().driverModule);
        return text;
    }

    // Named by test and a random number: test processes run at once, from
    // more than one build, and can place their fixtures at the same address.
    std::string path_ = ::testing::TempDir() + "access_trace_" +
                        ::testing::UnitTest::GetInstance()->current_test_info()->name() + "_" +
                        std::to_string(std::random_device{}()) + ".txt";
};

RequestShape Command(const char* statement, const char* password) {
    return {"command", FN_COMMAND, Connection({TextValue(statement)}, "ann", password),
            [](scripted::Script& script) { script.rows = {scripted::TextRow("x")}; }};
}

TEST_F(AccessTraceTest, WritesEveryCallInOrderWithTheStatementInFull) {
    TraceToFile();
    const Outcome outcome =
        Perform(Command("SELECT \"name\" FROM staff\n\tWHERE note = 'a\\b'", "s3cret pw"));
    ASSERT_EQ(outcome.result, 0);

    const std::vector<std::string> lines = Lines();
    std::vector<std::string> traced;
    for (const std::string& line : lines) {
        ASSERT_EQ(line.rfind(LINE_PREFIX, 0), 0u) << line;
        traced.push_back(EntryOf(line));
    }
    EXPECT_EQ(traced, CallsReceived());

    const std::string* execute = LineOf(lines, "StatementExecute");
    ASSERT_NE(execute, nullptr);
    EXPECT_NE(execute->find(R"(, "SELECT \"name\" FROM staff\n\tWHERE note = 'a\\b'") = 500)"),
              std::string::npos)
        << *execute;
    const std::string* open = LineOf(lines, "ConnectionOpen");
    ASSERT_NE(open, nullptr);
    EXPECT_NE(open->find(R"(userIds="ann", passwords="********"})"), std::string::npos) << *open;
}

TEST_F(AccessTraceTest, NeverWritesAPassword) {
    TraceToFile();
    Perform(Command("SELECT name FROM staff", "s3cret pw"));
    for (const std::string& line : Lines())
        EXPECT_EQ(line.find("s3cret"), std::string::npos) << line;
}

TEST_F(AccessTraceTest, MarksTheCallThatWasFailed) {
    TraceToFile();
    FailAccessCall(1);
    const Outcome outcome = Perform(Command("SELECT name FROM staff", "pw"));
    FailAccessCall(0);
    EXPECT_EQ(outcome.result, Unreported(STATUS_NO_MEMORY));
    const std::vector<std::string> lines = Lines();
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.front(), std::string(LINE_PREFIX) + "EnvironmentCreate(0, 49152, " +
                                 AddressText() + ", 0) = 0 (failed)");
    EXPECT_EQ(CallsReceived().front(), "BufferAllocate");
}

TEST_F(AccessTraceTest, SettingZeroOrUnsetWritesNothing) {
    for (const char* value : {"0", ""}) {
        SCOPED_TRACE(std::string("setting \"") + value + "\"");
        setenv("SQLGATE_TRACE_ACCESS", value, 1);
        StartAccessTrace();
        EXPECT_EQ(Watch().trace, nullptr);
    }
    unsetenv("SQLGATE_TRACE_ACCESS");
    StartAccessTrace();
    EXPECT_EQ(Watch().trace, nullptr);
}

}  // namespace
}  // namespace reliability
