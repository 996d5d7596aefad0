// The trace of the driver's data-access calls: one line per call the library
// received, in order, with statement texts in full and readable back, and
// passwords never written, into a private file of the user's own.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "sqlgate/core/access_calls.h"
#include "started_driver.h"

namespace reliability {
namespace {

using nfolio::TextValue;

// The trailing space belongs to the prefix, because EntryOf skips exactly this many characters to
// reach the entry's name.
constexpr const char* LINE_PREFIX = "sqlgate-access: ";

class AccessTraceTest : public StartedDriverTest {
  protected:
    // The trace ends before its files are removed, and the base class is torn down last.
    // remove_all is used for path_ because a test can leave a folder there.
    void TearDown() override {
        StopAccessTrace();
        unsetenv("SQLGATE_TRACE_ACCESS");
        std::filesystem::remove_all(path_);
        std::filesystem::remove(other_);
        StartedDriverTest::TearDown();
    }

    // Starts the trace with the setting value.
    void Trace(const std::string& value) {
        // The setting must be in the environment before StartAccessTrace runs; the 1 replaces any
        // value left by an earlier call.
        setenv("SQLGATE_TRACE_ACCESS", value.c_str(), 1);
        StartAccessTrace();
    }

    void TraceToFile() { Trace("file:" + path_); }

    // The trace's lines, the trace ended first.
    std::vector<std::string> Lines() {
        // Only the trace ends here; the file stays, so a later trace to the same path adds to it
        // and the next call returns the lines of both.
        StopAccessTrace();
        std::ifstream in(path_);
        std::vector<std::string> lines;
        for (std::string line; std::getline(in, line);)
            lines.push_back(line);
        return lines;
    }

    // Takes the text between the prefix and the first parenthesis: "sqlgate-access:
    // ConnectionOpen(..." gives "ConnectionOpen", from position 16. A line shorter than the prefix
    // makes substr throw.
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

    // Returns the first matching line, or null if there is none. The pointer leads into lines, so
    // the vector must outlive it and stay unchanged.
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
    // Must be declared after path_, since members are initialized in the order of declaration.
    std::string other_ = path_ + ".other";  // a file the trace path may lead to
};

// A file that cannot be opened gives empty text, the same as an empty file.
std::string Contents(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

void WriteFile(const std::string& path, const std::string& text) {
    // The temporary stream closes at the end of this statement, so the text is in the file before
    // the caller goes on.
    std::ofstream(path) << text;
}

RequestShape Command(const char* statement, const char* password) {
    return {"command", FN_COMMAND, Connection({TextValue(statement)}, "ann", password),
            [](scripted::Script& script) { script.rows = {scripted::TextRow("x")}; }};
}

TEST_F(AccessTraceTest, WritesEveryCallInOrderWithTheStatementInFull) {
    TraceToFile();
    // The statement holds quotes, a line break, a tab and a backslash, the characters that would
    // break a one-line quoted text if written as they are.
    const Outcome outcome =
        Perform(Command("SELECT \"name\" FROM staff\n\tWHERE note = 'a\\b'", "s3cret pw"));
    ASSERT_EQ(outcome.result, 0);

    const std::vector<std::string> lines = Lines();
    std::vector<std::string> traced;
    for (const std::string& line : lines) {
        ASSERT_EQ(line.rfind(LINE_PREFIX, 0), 0u) << line;
        traced.push_back(EntryOf(line));
    }
    // Comparing whole lists catches a missing call, an extra one and a wrong order alike.
    EXPECT_EQ(traced, CallsReceived());

    const std::string* execute = LineOf(lines, "StatementExecute");
    ASSERT_NE(execute, nullptr);
    // In this raw string \n and \t are two characters each, as the trace must write them. The
    // match starts at the comma, so the first argument is left out of it.
    EXPECT_NE(execute->find(R"(, "SELECT \"name\" FROM staff\n\tWHERE note = 'a\\b'") = 500)"),
              std::string::npos)
        << *execute;
    const std::string* open = LineOf(lines, "ConnectionOpen");
    ASSERT_NE(open, nullptr);
    // The mask has eight characters and the password nine, so the mask does not follow the
    // password's length.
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
    // The first failable call of the request is EnvironmentCreate, as the first trace line below
    // shows.
    FailAccessCall(1);
    const Outcome outcome = Perform(Command("SELECT name FROM staff", "pw"));
    FailAccessCall(0);
    EXPECT_EQ(outcome.result, Unreported(STATUS_NO_MEMORY));
    const std::vector<std::string> lines = Lines();
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.front(), std::string(LINE_PREFIX) + "EnvironmentCreate(0, 49152, " +
                                 AddressText() + ", 0) = 0 (failed)");
    // The failed call has a trace line but never reached the library, whose own record therefore
    // starts with the next call.
    EXPECT_EQ(CallsReceived().front(), "BufferAllocate");
}

// The library hands out the texts of many rows in one call: the trace shows
// each of them with its indicator, as many as the library handed out, and
// none when the call failed.
TEST_F(AccessTraceTest, WritesEveryRowHandedOutInOneCall) {
    const RequestShape command = {
        "command", FN_COMMAND, Connection({TextValue("SELECT name FROM staff")}, "ann", "pw"),
        [](scripted::Script& script) {
            script.rows = {scripted::TextRow("a"), scripted::NullRow(), scripted::TextRow("b\"c"),
                           scripted::TextRow("d")};
            // With four rows and at most three to a call, the library is asked twice: three rows,
            // then one. The null row appears as an empty text with indicator -2, and b"c has
            // length 3.
            script.peekRows = 3;
        }};
    TraceToFile();
    ASSERT_EQ(Perform(command).result, 0);
    std::vector<std::string> peeks;
    for (const std::string& line : Lines()) {
        if (EntryOf(line) == "StatementPeekRows")
            peeks.push_back(line.substr(line.find(", ")));
    }
    EXPECT_EQ(peeks, (std::vector<std::string>{
                         R"(, 1, 511, 256, &["a", "", "b\"c"], &[1, -2, 3], &3) = 500)",
                         R"(, 1, 511, 256, &["d"], &[1], &1) = 500)"}));

    std::string failed;
    // The number of the StatementPeekRows call is not known beforehand, so each call is failed in
    // turn until a peek line is marked. The bound of 64 ends the search if none ever is.
    for (std::uint32_t n = 1; failed.empty() && n < 64; ++n) {
        // The trace appends, so without this the lines of earlier rounds would be read again.
        std::filesystem::remove(path_);
        TraceToFile();
        FailAccessCall(n);
        Perform(command);
        FailAccessCall(0);
        for (const std::string& line : Lines()) {
            if (EntryOf(line) == "StatementPeekRows" && line.ends_with("(failed)"))
                failed = line.substr(line.find(", "));
        }
    }
    EXPECT_EQ(failed, ", 1, 511, 256, &[], &[], &0) = 501 (failed)");
}

TEST_F(AccessTraceTest, MakesANewTraceFileForTheUserAloneAndAppendsToIt) {
    // With no mask, the file's mode is just what the trace asks for. Under a mask of 077, even a
    // request for 0666 would end as 0600 and pass the check below. The mask belongs to the whole
    // process, so it is put back at once.
    const mode_t mask = umask(0);
    TraceToFile();
    umask(mask);
    ASSERT_NE(Watch().trace, nullptr);
    Perform(Command("SELECT name FROM staff", ""));
    const std::size_t first = Lines().size();

    struct stat status;
    ASSERT_EQ(stat(path_.c_str(), &status), 0);
    // Masking with 0777 drops the file type bits that st_mode also holds.
    EXPECT_EQ(status.st_mode & 0777, 0600u);
    TraceToFile();
    Perform(Command("SELECT name FROM staff", ""));
    // The same request writes the same number of lines, so twice the first count shows that the
    // second trace kept the first one's lines.
    EXPECT_EQ(Lines().size(), 2 * first);
}

// A trace path that leads anywhere but to a regular file of the user's, of
// one name, leaves the trace off: nothing is written through it and the
// request runs as without a trace.
TEST_F(AccessTraceTest, RefusesAPathThatIsNotTheUsersOwnFile) {
    struct Case {
        const char* name;
        std::function<void(const std::string& path, const std::string& other)> make;
        bool asRoot;  // needs a file of another user
    };
    const Case cases[] = {
        {"symbolic link to a file",
         [](const std::string& path, const std::string& other) {
             WriteFile(other, "kept\n");
             std::filesystem::create_symlink(other, path);
         },
         false},
        {"symbolic link to no file yet",
         [](const std::string& path, const std::string& other) {
             // The target does not exist, so a trace that followed the link would create it; the
             // check on otherExisted below would show that.
             std::filesystem::create_symlink(other, path);
         },
         false},
        {"second name of a file",
         [](const std::string& path, const std::string& other) {
             WriteFile(other, "kept\n");
             // Both names are regular files here, so a check of the file type alone would not
             // refuse this path.
             std::filesystem::create_hard_link(other, path);
         },
         false},
        {"named pipe",
         [](const std::string& path, const std::string&) { mkfifo(path.c_str(), 0600); }, false},
        {"folder",
         [](const std::string& path, const std::string&) {
             std::filesystem::create_directory(path);
         },
         false},
        {"file of another user",
         [](const std::string& path, const std::string&) {
             WriteFile(path, "kept\n");
             // ASSERT_EQ returns only from this lambda; the test itself goes on with the case.
             ASSERT_EQ(chown(path.c_str(), 65534, 65534), 0);
         },
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Only root can give a file to another user, so this case is skipped for everyone else.
        if (c.asRoot && geteuid() != 0)
            continue;
        c.make(path_, other_);
        const bool otherExisted = std::filesystem::exists(other_);
        // is_regular_file follows links, so for a link to a file this reads the target. The pipe
        // and the folder are not opened; reading a pipe that has no writer would block.
        const std::string pathBefore =
            std::filesystem::is_regular_file(path_) ? Contents(path_) : "";

        TraceToFile();
        EXPECT_EQ(Watch().trace, nullptr);
        EXPECT_EQ(Perform(Command("SELECT name FROM staff", "pw")).result, 0);
        StopAccessTrace();

        EXPECT_EQ(std::filesystem::exists(other_), otherExisted);
        if (otherExisted) {
            EXPECT_EQ(Contents(other_), "kept\n");
        }
        if (std::filesystem::is_regular_file(path_)) {
            EXPECT_EQ(Contents(path_), pathBefore);
        }
        // Removes a folder as well as a file, and a link without its target, which the next line
        // removes. The next case needs both names free.
        std::filesystem::remove_all(path_);
        std::filesystem::remove(other_);
    }
}

TEST_F(AccessTraceTest, SettingZeroOrUnsetWritesNothing) {
    for (const char* value : {"0", ""}) {
        SCOPED_TRACE(std::string("setting \"") + value + "\"");
        setenv("SQLGATE_TRACE_ACCESS", value, 1);
        StartAccessTrace();
        EXPECT_EQ(Watch().trace, nullptr);
    }
    // An unset variable is a state of its own that setenv cannot produce, so it gets a separate
    // start.
    unsetenv("SQLGATE_TRACE_ACCESS");
    StartAccessTrace();
    EXPECT_EQ(Watch().trace, nullptr);
}

}  // namespace
}  // namespace reliability
