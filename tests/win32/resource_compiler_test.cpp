// The resource compiler's refusals: a script it cannot compile stops the
// build with the line at fault, and no half-written source is left to link.

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

namespace {

// Runs the resource compiler as a separate process on one malformed script after another and
// judges it by exit status, error output and the files it leaves. Each BadScript pairs a script
// with the message it must provoke. The fixture makes a fresh folder before each case, and the
// test writes the script there, starts the compiler through the shell and reads back the captured
// errors.
struct BadScript {
    const char* what;
    const char* script;
    const char* message;  // expected in the error output, after "script.rc:<line>: error: "
};

std::ostream& operator<<(std::ostream& out, const BadScript& c) {
    return out << c.what;
}

const BadScript kBadScripts[] = {
    {"unterminated string", "STRINGTABLE\nBEGIN\n 1, \"open\nEND\n",
     "3: error: unterminated string"},
    {"duplicate string", "STRINGTABLE\nBEGIN\n 1, \"a\"\n 1, \"b\"\nEND\n",
     "4: error: string 1 defined twice"},
    {"string number too large", "STRINGTABLE\nBEGIN\n 65536, \"a\"\nEND\n",
     "3: error: number out of range"},
    {"text not UTF-8", "STRINGTABLE\nBEGIN\n 1, \"\xC3(\"\nEND\n", "3: error: text is not UTF-8"},
    {"unknown escape", "STRINGTABLE\nBEGIN\n 1, \"\\q\"\nEND\n", "3: error: unsupported escape"},
    {"missing END", "STRINGTABLE\nBEGIN\n 1, \"a\"\n", "4: error: expected END"},
    {"unsupported control", "D DIALOG 0, 0, 10, 10\nBEGIN\n CHECKBOX \"x\", 1, 0, 0, 5, 5\nEND\n",
     "3: error: unsupported control 'CHECKBOX'"},
    {"missing coordinate", "D DIALOG 0, 0, 10\nBEGIN\nEND\n", "2: error: expected ','"},
    {"unknown statement", "ACCELERATORS\n", "1: error: unexpected 'ACCELERATORS'"},
};

class ResourceCompilerRefusal : public ::testing::TestWithParam<BadScript> {
  protected:
    void SetUp() override {
        char folder[] = "/tmp/sqlgate_rc_test_XXXXXX";
        // mkdtemp fills in the X's in place, so the array must be writable and is copied to
        // folder_ only afterwards.
        ASSERT_NE(mkdtemp(folder), nullptr);
        folder_ = folder;
    }
    void TearDown() override {
        std::remove((folder_ + "/script.rc").c_str());
        std::remove((folder_ + "/errors.txt").c_str());
        std::remove((folder_ + "/out.cpp").c_str());
        // rmdir takes only an empty folder, hence the files go first.
        rmdir(folder_.c_str());
    }

    std::string folder_;
};

TEST_P(ResourceCompilerRefusal, FailsWithTheLineAtFault) {
    // The temporary stream closes at the end of this statement, so the script is on disk before
    // the compiler starts.
    std::ofstream(folder_ + "/script.rc", std::ios::binary) << GetParam().script;
    const std::string command = std::string(RESOURCE_COMPILER_PATH) + " " + folder_ +
                                "/script.rc " + folder_ + "/out.cpp 2>" + folder_ + "/errors.txt";
    const int status = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 1);
    std::stringstream errors;
    errors << std::ifstream(folder_ + "/errors.txt").rdbuf();
    EXPECT_NE(errors.str().find(std::string("script.rc:") + GetParam().message), std::string::npos)
        << errors.str();
    EXPECT_FALSE(std::ifstream(folder_ + "/out.cpp").good());
}

INSTANTIATE_TEST_SUITE_P(Scripts, ResourceCompilerRefusal, ::testing::ValuesIn(kBadScripts));

}  // namespace
