// The sqlgate command: a host application for the shell. It loads the driver
// module as the desktop host does, hands it the host typed parameters of one
// database function, and prints the list that comes back or says why none did.
#ifndef _WIN32
#include <fcntl.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <cstdio>
#include <iostream>
#include <sstream>

#include "access_library.h"
#include "batch_request.h"
#include "command_line.h"
#include "console_text.h"
#include "data_sources.h"
#include "driver_session.h"
#include "escaped_text.h"
#include "failure.h"
#include "install_layout.h"
#include "interrupt.h"
#include "list_output.h"
#include "nfolio/host.h"
#include "platform_text.h"
#include "request.h"
#include "statement_trace.h"
#include "versions.h"
#ifndef _WIN32
#include "win32_layer/layer.h"
#include "win32_layer/terminal_presenter.h"
#endif

namespace {

constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;
constexpr std::uint16_t kWarningCode = 6;

#ifdef _WIN32
constexpr char kDriverFile[] = "sqlgate.dll";
#else
constexpr char kDriverFile[] = "libsqlgate.so";
#endif

// Whether a user can answer at standard input. On Windows only a console
// can: the C runtime counts the NUL device as a terminal too.
bool InputIsTerminal() {
#ifdef _WIN32
    return IsConsole(STD_INPUT_HANDLE);
#else
    return isatty(STDIN_FILENO) != 0;
#endif
}

struct Messages {
    std::vector<std::string> warnings;
    std::vector<std::string> errors;
};

Messages& Received() {
    static Messages messages;
    return messages;
}

// The host's message routine: a warning goes to standard error as received;
// a failure is kept, and told with its code once the request has ended.
std::int32_t NF_CALL ReceiveMessage(const char* text, std::uint16_t code) {
    if (code == kWarningCode) {
        std::cerr << EscapedText(text) << '\n';
        Received().warnings.emplace_back(text);
    } else {
        Received().errors.emplace_back(text);
    }
    return 0;
}

std::string DriverPath(const CommandLine& line) {
    if (!line.driver.empty())
        return line.driver;
    if (const char* path = std::getenv("SQLGATE_DRIVER"))
        return path;
    return InstalledDriverPath(kDriverFile);
}

// Reads line's passwords from their sources; false with error set when one
// cannot be read.
bool ReadPasswords(CommandLine& line, std::string& error) {
    for (const auto& source : line.passwordSources) {
        auto password = ReadPassword(source, error);
        if (!password)
            return false;
        line.request.passwords.push_back(std::move(*password));
    }
    return true;
}

// Sets line's host environment keys; false with error set for one that is
// no KEY=VALUE.
bool SetEnvironment(const CommandLine& line, std::string& error) {
    for (const auto& pair : line.environment) {
        const auto equals = pair.find('=');
        if (equals == std::string::npos || equals == 0) {
            error = "--env takes KEY=VALUE, not " + pair;
            return false;
        }
        NfolioSetEnvironmentText(pair.substr(0, equals).c_str(), pair.substr(equals + 1).c_str());
    }
    return true;
}

// Readies line's request (its host settings, passwords, option words and
// key kind) and builds its parameters; nullopt with error set, a usage error,
// when one of them cannot be read.
std::optional<std::vector<nfolio::Bytes>> PrepareRequest(CommandLine& line, std::string& error) {
    if (!SetEnvironment(line, error) || !ReadPasswords(line, error))
        return std::nullopt;
    line.request.optionWords = OptionWords(line);
    line.request.keyKind = line.keys == "number" ? KeyKind::kNumber
                           : line.keys == "time" ? KeyKind::kTime
                                                 : KeyKind::kText;
    return BuildParameters(line.request, error);
}

// Runs the request; on an interactive run the driver's login dialog is
// presented on the terminal (Windows shows the real dialog).
PerformResult PerformPresented(DriverSession& driver, const CommandLine& line,
                               const std::vector<nfolio::Bytes>& parameters) {
#ifdef _WIN32
    return driver.Perform(line.request.function, parameters);
#else
    const int terminal = line.interactive ? open("/dev/tty", O_RDWR | O_CLOEXEC) : -1;
    win32_layer::TerminalPresenter presenter(terminal, terminal, &EscapedText);
    if (terminal >= 0)
        Win32SetPresenter(&presenter);
    PerformResult result = driver.Perform(line.request.function, parameters);
    Win32SetPresenter(nullptr);
    if (terminal >= 0)
        close(terminal);
    return result;
#endif
}

// The statements the driver sent, on standard error, one line each.
void WriteStatements(const std::vector<std::string>& statements) {
    for (const auto& statement : statements)
        std::cerr << "sql: " << EscapedText(statement) << '\n';
}

// Prints what the request answered: the list, or the failure; JSON on
// standard output when asked for, the failure's lines on standard error.
int WriteOutcome(const CommandLine& line, const PerformResult& result,
                 const std::vector<Warning>& warnings, const std::optional<Failure>& failure,
                 const std::optional<std::vector<std::string>>& statements) {
    if (statements && !line.json)
        WriteStatements(*statements);
    const nfolio::List* list = result.list ? &*result.list : nullptr;
    if (line.json) {
        WriteJson(std::cout, list, result.status, warnings, failure ? &*failure : nullptr,
                  statements ? &*statements : nullptr);
    } else if (list != nullptr) {
        WriteLines(std::cout, *list, !line.unescaped);
    }
    if (!failure)
        return 0;
    WriteFailureText(std::cerr, *failure, line.detail);
    return kExitFailure;
}

// What the driver answered one request.
struct Answer {
    PerformResult result;
    std::vector<Warning> warnings;
    std::optional<Failure> failure;
    bool interrupted = false;  // the user pressed Ctrl-C while it ran
};

// Runs line's request with parameters through driver, which wipes them.
Answer AnswerRequest(DriverSession& driver, const CommandLine& line,
                     std::vector<nfolio::Bytes>& parameters, const std::string& driverPath) {
    Received() = {};
    Answer answer;
    driver.SetInteractive(line.interactive);
    {
        const InterruptCancel interrupt(AccessCancelRoutine(driverPath));
        answer.result = PerformPresented(driver, line, parameters);
        answer.interrupted = interrupt.interrupted();
    }
    WipeParameters(parameters);
    for (const auto& text : Received().warnings)
        answer.warnings.push_back({WarningCode(driver, text), text});
    if (answer.result.status != 0) {
        answer.failure = DescribeFailure(driver, line, answer.result.status,
                                         !Received().errors.empty(), driverPath);
    }
    return answer;
}

// Writes a failure of the command's own, such as a driver that could not be
// started: its line, and the same failure as JSON when JSON was asked for.
int CommandFailed(const CommandLine& line, const std::string& message) {
    std::cerr << "sqlgate: " << EscapedText(message) << '\n';
    if (line.json)
        WriteCommandFailureJson(std::cout, message);
    return kExitFailure;
}

void CheckLiveHandles() {
#ifndef NDEBUG
    if (const auto live = NfolioLiveHandles(); live != 0) {
        std::cerr << "sqlgate: " << live << " host memory handles were left alive\n";
    }
#endif
}

int Run(CommandLine& line, const std::string& driverPath) {
    NfolioSetMessageRoutine(&ReceiveMessage);
    std::string error;
    auto parameters = PrepareRequest(line, error);
    if (!parameters) {
        WriteUsageError(line, error);
        return kExitUsage;
    }
    std::optional<StatementTrace> trace;
    if (line.showSql) {
        trace.emplace();
        if (!trace->ready())
            std::cerr << "sqlgate: --show-sql: no temporary file could be made for the trace\n";
    }
    Answer answer;
    {
        DriverSession driver(driverPath);
        if (!driver.ready()) {
            WipeParameters(*parameters);
            return CommandFailed(line, driver.error());
        }
        answer = AnswerRequest(driver, line, *parameters, driverPath);
    }
    std::optional<std::vector<std::string>> statements;
    if (trace)
        statements = trace->Statements();
    int exitStatus = WriteOutcome(line, answer.result, answer.warnings, answer.failure, statements);
    if (answer.interrupted && exitStatus != 0)
        exitStatus = kExitInterrupted;
    CheckLiveHandles();
    return exitStatus;
}

// Reads the words of one batch request as the command reads its own
// arguments; nullopt with error set, what the command would have written
// after "sqlgate: ", when they are no request.
std::optional<CommandLine> ParseBatchRequest(const std::vector<std::string>& words,
                                             std::string& error) {
    std::vector<std::string> texts = words;
    std::vector<char*> argv;
    for (auto& text : texts)
        argv.push_back(text.data());
    argv.push_back(nullptr);
    CommandLine line;
    // A usage error goes to standard error as two lines; the answer holds
    // the first.
    std::ostringstream written;
    std::streambuf* const saved = std::cerr.rdbuf(written.rdbuf());
    const ParseOutcome parsed =
        ParseCommandLine(static_cast<int>(texts.size()), argv.data(), false, line);
    std::cerr.rdbuf(saved);
    if (parsed.action == ParseOutcome::kRun)
        return line;
    const std::string first = written.str().substr(0, written.str().find('\n'));
    error = first.rfind("sqlgate: ", 0) == 0 ? first.substr(9) : first;
    return std::nullopt;
}

// The host settings a batch request sets hold for that request alone: the
// values the keys had before it come back when it ends, so that a later
// request runs as it would have run alone.
class RequestSettings {
  public:
    explicit RequestSettings(const CommandLine& line) {
        for (const auto& pair : line.environment) {
            std::string key = pair.substr(0, pair.find('='));
            const char* text = NfolioEnvironmentText(key.c_str());
            saved_.push_back(
                {std::move(key), text ? std::optional<std::string>(text) : std::nullopt});
        }
    }
    ~RequestSettings() {
        // Last first, so that a key the request set twice gets its first value back.
        for (auto saved = saved_.rbegin(); saved != saved_.rend(); ++saved)
            NfolioSetEnvironmentText(saved->first.c_str(),
                                     saved->second ? saved->second->c_str() : nullptr);
    }
    RequestSettings(const RequestSettings&) = delete;
    RequestSettings& operator=(const RequestSettings&) = delete;

  private:
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

// Answers one line of a batch on standard output; its exit status.
int AnswerBatchLine(DriverSession& driver, const std::string& text, const std::string& driverPath,
                    bool& interrupted) {
    std::string error;
    const auto words = BatchRequestWords(text, error);
    std::optional<CommandLine> line;
    if (words)
        line = ParseBatchRequest(*words, error);
    std::optional<RequestSettings> settings;
    std::optional<std::vector<nfolio::Bytes>> parameters;
    if (line) {
        settings.emplace(*line);
        parameters = PrepareRequest(*line, error);
    }
    if (!parameters) {
        WriteCommandFailureJson(std::cout, error, JsonLayout::kOneLine);
        return kExitUsage;
    }
    const Answer answer = AnswerRequest(driver, *line, *parameters, driverPath);
    interrupted = answer.interrupted;
    const nfolio::List* list = answer.result.list ? &*answer.result.list : nullptr;
    WriteJson(std::cout, list, answer.result.status, answer.warnings,
              answer.failure ? &*answer.failure : nullptr, nullptr, JsonLayout::kOneLine);
    return answer.failure ? kExitFailure : 0;
}

// Runs the requests of standard input, one JSON object a line, through one
// driver session. Exit status: 0 when all succeeded, 1 when one failed, 2
// when a line was no request; 130 when Ctrl-C ended the batch.
int RunBatch(const CommandLine& batch, const std::string& driverPath) {
    std::string error;
    if (!SetEnvironment(batch, error)) {
        WriteUsageError(batch, error);
        return kExitUsage;
    }
    NfolioSetMessageRoutine(&ReceiveMessage);
    int exitStatus = 0;
    {
        DriverSession driver(driverPath);
        if (!driver.ready())
            return CommandFailed(batch, driver.error());
        for (std::string text; std::getline(std::cin, text);) {
            if (text.find_first_not_of(" \t\r") == std::string::npos)
                continue;
            bool interrupted = false;
            exitStatus =
                std::max(exitStatus, AnswerBatchLine(driver, text, driverPath, interrupted));
            std::cout.flush();
            if (interrupted)
                return kExitInterrupted;
        }
    }
    CheckLiveHandles();
    return exitStatus;
}

// Lists the data sources through the data-access library the driver loads.
int RunSources(const CommandLine& line, const std::string& driverPath) {
    DriverSession driver(driverPath);
    if (!driver.ready())
        return CommandFailed(line, driver.error());
    const auto sources = AccessDataSources(driverPath);
    if (!sources) {
        return CommandFailed(line, "the data sources cannot be listed: " +
                                       FromPlatform(LastAccessDiagnostic(driverPath)));
    }
    WriteDataSources(std::cout, *sources, line.json);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    Utf8Arguments arguments(argc, argv);
    Utf8Console console;
    CommandLine line;
    const ParseOutcome parsed =
        ParseCommandLine(arguments.count(), arguments.values(), InputIsTerminal(), line);
    if (parsed.action == ParseOutcome::kExit)
        return parsed.exitStatus;
    const std::string driverPath = DriverPath(line);
    UseAccessLibraryBeside(driverPath);
    if (parsed.action == ParseOutcome::kVersion)
        return WriteVersions(std::cout, driverPath) ? 0 : kExitFailure;
    if (line.subcommand == "sources")
        return RunSources(line, driverPath);
    if (line.subcommand == "batch")
        return RunBatch(line, driverPath);
    return Run(line, driverPath);
}
