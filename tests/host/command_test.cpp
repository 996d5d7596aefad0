// Runs the built sqlgate command in a child process, as a user would, against
// the demo data source, and checks its output, messages and exit status.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

extern char** environ;

namespace {

struct Outcome {
    int exit = -1;
    std::string out;
    std::string err;
};

std::string ReadAll(int fd) {
    std::string text;
    std::array<char, 4096> chunk;
    for (ssize_t n; (n = read(fd, chunk.data(), chunk.size())) > 0;)
        text.append(chunk.data(), n);
    return text;
}

// Runs the command with args; standard output and error are read after it
// ends, through files, so neither pipe can fill up.
Outcome RunSqlgate(std::vector<std::string> args) {
    args.insert(args.begin(), SQLGATE_COMMAND);
    std::vector<char*> argv;
    for (auto& arg : args)
        argv.push_back(arg.data());
    argv.push_back(nullptr);
    FILE* out = std::tmpfile();
    FILE* err = std::tmpfile();
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, fileno(out), STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, fileno(err), STDERR_FILENO);
    pid_t child = 0;
    Outcome outcome;
    if (posix_spawn(&child, argv[0], &actions, nullptr, argv.data(), environ) == 0) {
        int status = 0;
        waitpid(child, &status, 0);
        outcome.exit = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    posix_spawn_file_actions_destroy(&actions);
    for (auto [file, text] : {std::pair{out, &outcome.out}, std::pair{err, &outcome.err}}) {
        std::rewind(file);
        *text = ReadAll(fileno(file));
        std::fclose(file);
    }
    return outcome;
}

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
        lines.push_back(text.substr(start, end - start));
    }
    return lines;
}

class CommandTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        setenv("ODBCSYSINI", SQLGATE_DEMO_DIR, 1);
        setenv("ODBCINI", SQLGATE_DEMO_DIR "/odbc.ini", 1);
    }
};

TEST_F(CommandTest, ColumnQueryPrintsOneEntryPerLine) {
    const auto outcome = RunSqlgate({"column", "demo", "staff", "name", "--ascending"});
    EXPECT_EQ(outcome.exit, 0) << outcome.err;
    EXPECT_EQ(Lines(outcome.out),
              (std::vector<std::string>{"Ada Lindqvist", "Björn Åström", "Chloé Dubois",
                                        "Dmitri O'Neill", "Eun-ji Park", "Fatima Zahra"}));
    EXPECT_EQ(outcome.err, "");
}

TEST_F(CommandTest, LookupFindsTheRowsOfEveryKeyKind) {
    struct Case {
        std::vector<std::string> args;
        std::vector<std::string> lines;
    };
    const std::vector<Case> cases{
        {{"lookup", "demo", "staff", "name", "dept", "audit", "--descending"},
         {"Fatima Zahra", "Björn Åström"}},
        {{"lookup", "demo", "staff", "name", "id", "--keys", "number", "4", "1"},
         {"Ada Lindqvist", "Dmitri O'Neill"}},
        {{"lookup", "demo", "staff", "name", "name", "Dmitri O'Neill"}, {"Dmitri O'Neill"}},
        {{"lookup", "demo", "staff", "name", "hired", "t:2021-01-04"}, {"Chloé Dubois"}},
    };
    for (const auto& c : cases) {
        const auto outcome = RunSqlgate(c.args);
        EXPECT_EQ(outcome.exit, 0) << outcome.err;
        EXPECT_EQ(Lines(outcome.out), c.lines) << c.args[4];
    }
}

TEST_F(CommandTest, JsonNamesTheListTypeAndEntries) {
    const auto outcome =
        RunSqlgate({"command", "demo", "SELECT price FROM products ORDER BY code", "--json"});
    ASSERT_EQ(outcome.exit, 0) << outcome.err;
    const auto document = nlohmann::json::parse(outcome.out);
    EXPECT_EQ(document["type"], "number");
    EXPECT_EQ(document["entries"], nlohmann::json::parse("[12.9, 8.4, 6, 24.5]"));
    EXPECT_EQ(document["warnings"].size(), 0u);
}

TEST_F(CommandTest, WarningsGoToStandardErrorAndTheListStillPrints) {
    const auto outcome = RunSqlgate({"column", "demo", "log", "message", "--json"});
    ASSERT_EQ(outcome.exit, 0) << outcome.err;
    EXPECT_NE(outcome.err.find("Warning: @Db list truncated"), std::string::npos) << outcome.err;
    const auto document = nlohmann::json::parse(outcome.out);
    EXPECT_EQ(document["warnings"], nlohmann::json::parse(R"(["Warning: @Db list truncated"])"));
    const std::size_t entries = document["entries"].size();
    EXPECT_GT(entries, 100u);
    EXPECT_LT(entries, 2000u);
}

TEST_F(CommandTest, FailuresShowTheirCatalogueTextAndExitOne) {
    struct Case {
        std::vector<std::string> args;
        std::string text;
    };
    const std::vector<Case> cases{
        {{"column", "demo", "no_such_table", "name", "--no-interactive"},
         "Could not prepare SQL statement"},
        {{"column", "demo", "no_such_table", "name", "--interactive"},
         "<Data Access Application Layer>Could not prepare SQL statement"},
        {{"column", "missing_dsn", "staff", "name", "--no-interactive"},
         "@Db connection to the external database failed"},
    };
    for (const auto& c : cases) {
        const auto outcome = RunSqlgate(c.args);
        EXPECT_EQ(outcome.exit, 1) << c.args[1];
        EXPECT_NE(outcome.err.find(c.text), std::string::npos) << outcome.err;
        EXPECT_EQ(outcome.out, "");
    }
}

TEST_F(CommandTest, PostingReplacesShowing) {
    const auto outcome = RunSqlgate({"column", "demo", "no_such_table", "name", "--interactive",
                                     "--env", "DBOPTIKPostError=1"});
    EXPECT_EQ(outcome.exit, 1);
    // Nothing is shown: the only message is the posted text the command reports.
    const std::string posted = "sqlgate: posted: <Data Access Application Layer>Could not prepare";
    EXPECT_EQ(outcome.err.rfind(posted, 0), 0u) << outcome.err;
    EXPECT_EQ(Lines(outcome.err).size(), 1u) << outcome.err;
}

TEST_F(CommandTest, CreditsAnswerTheContributorList) {
    const auto outcome = RunSqlgate({"command", "demo", "SELECT 1", "--credits"});
    EXPECT_EQ(outcome.exit, 0) << outcome.err;
    EXPECT_EQ(Lines(outcome.out).size(), 18u);
}

TEST_F(CommandTest, BadUsageExitsTwoWithAUsageHint) {
    const std::vector<std::vector<std::string>> cases{
        {},
        {"column", "demo", "staff"},
        {"lookup", "demo", "staff", "name", "id", "--keys", "number", "five"},
        {"lookup", "demo", "staff", "name", "id", "n:1", "t:2020-01-01"},
        {"column", "demo", "staff", "name", "--ascending", "--descending"},
        {"column", "demo", "staff", "name", "--password", "secret"},
    };
    for (const auto& args : cases) {
        const auto outcome = RunSqlgate(args);
        EXPECT_EQ(outcome.exit, 2) << (args.empty() ? "" : args.back());
        EXPECT_NE(outcome.err.find("Usage: "), std::string::npos) << outcome.err;
    }
}

TEST_F(CommandTest, EverySubcommandHasHelp) {
    for (const char* subcommand : {"column", "lookup", "command"}) {
        const auto outcome = RunSqlgate({subcommand, "--help"});
        EXPECT_EQ(outcome.exit, 0);
        EXPECT_NE(outcome.out.find("--password"), std::string::npos) << subcommand;
    }
}

}  // namespace
