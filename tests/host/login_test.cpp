// A login prompt answered through a pseudo-terminal, as a user at a
// terminal answers it: the sqlgate command runs against a PostgreSQL data
// source that needs a password and prompts for it.
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "odbc_sandbox.h"

namespace {

// A child process on the slave side of a pseudo-terminal.
class TerminalSession {
  public:
    explicit TerminalSession(std::vector<std::string> args) {
        args.insert(args.begin(), SQLGATE_COMMAND);
        std::vector<char*> argv;
        for (auto& arg : args)
            argv.push_back(arg.data());
        argv.push_back(nullptr);
        child_ = forkpty(&master_, nullptr, nullptr, nullptr);
        if (child_ == 0) {
            execv(argv[0], argv.data());
            _exit(127);
        }
    }

    ~TerminalSession() {
        if (master_ >= 0)
            close(master_);
    }

    // Reads until text has appeared in the transcript or the child has gone
    // quiet for long enough to be stuck; answers whether it appeared.
    bool WaitFor(const std::string& text) {
        while (transcript_.find(text) == std::string::npos) {
            pollfd ready{master_, POLLIN, 0};
            if (poll(&ready, 1, 20000) <= 0)
                return false;
            char chunk[512];
            const ssize_t n = read(master_, chunk, sizeof chunk);
            if (n <= 0)
                return false;
            transcript_.append(chunk, static_cast<std::size_t>(n));
        }
        return true;
    }

    void Type(const std::string& line) {
        const std::string typed = line + "\n";
        ASSERT_EQ(write(master_, typed.data(), typed.size()), static_cast<ssize_t>(typed.size()));
    }

    // Reads what is left and answers the exit status.
    int Finish() {
        WaitFor(std::string(1, '\0'));
        int status = 0;
        waitpid(child_, &status, 0);
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    const std::string& transcript() const { return transcript_; }

  private:
    int master_ = -1;
    pid_t child_ = -1;
    std::string transcript_;
};

// Answers the prompt's two questions with the test server's login.
void AnswerWithTheLogin(TerminalSession& session, const testdb::PostgresServer& server) {
    ASSERT_TRUE(session.WaitFor("UserID:")) << session.transcript();
    session.Type(server.user);
    ASSERT_TRUE(session.WaitFor("Password:")) << session.transcript();
    session.Type(server.password);
}

TEST(LoginPromptTest, APromptAnsweredAtTheTerminalConnectsWithoutEchoingThePassword) {
    REQUIRE_POSTGRES();
    const auto& server = *testdb::OdbcSandbox::Get().postgres;
    TerminalSession session(
        {"command", testdb::POSTGRES_DSN, "SELECT 'connected' || 'ok'", "--interactive"});
    ASSERT_TRUE(session.WaitFor("Data Source:")) << session.transcript();
    EXPECT_TRUE(session.WaitFor(testdb::POSTGRES_DSN)) << session.transcript();
    AnswerWithTheLogin(session, server);
    EXPECT_EQ(session.Finish(), 0) << session.transcript();
    EXPECT_NE(session.transcript().find("connectedok"), std::string::npos) << session.transcript();
    EXPECT_EQ(session.transcript().find(server.password), std::string::npos)
        << "the password was echoed or printed";
}

// The prompt shows the data source's name as the request gave it, its
// control characters escaped as in every text the command writes.
TEST(LoginPromptTest, ThePromptShowsTheDataSourceNameEscaped) {
    REQUIRE_POSTGRES();
    const auto& server = *testdb::OdbcSandbox::Get().postgres;
    TerminalSession session(
        {"command", testdb::POSTGRES_CONTROL_NAME_DSN, "SELECT 1", "--interactive"});
    AnswerWithTheLogin(session, server);
    EXPECT_EQ(session.Finish(), 0) << session.transcript();
    EXPECT_NE(session.transcript().find("Data Source: sqlgate_pg_\\x1b[2J\\x07\r\n"),
              std::string::npos)
        << session.transcript();
    EXPECT_EQ(session.transcript().find('\x1b'), std::string::npos) << session.transcript();
}

}  // namespace
