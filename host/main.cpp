// The sqlgate command: a host application for the shell. It loads the driver
// module as the desktop host does, hands it the host typed parameters of one
// database function, and prints the list that comes back or says why none did.
#ifndef _WIN32
#include <fcntl.h>
#include <unistd.h>
#endif

#include <cstdio>
#include <iostream>

#include "access_library.h"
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

bool ReadPasswords(CommandLine& line) {
    for (const auto& source : line.passwordSources) {
        std::string error;
        auto password = ReadPassword(source, error);
        if (!password) {
            WriteUsageError(line, error);
            return false;
        }
        line.request.passwords.push_back(std::move(*password));
    }
    return true;
}

bool SetEnvironment(const CommandLine& line) {
    for (const auto& pair : line.environment) {
        const auto equals = pair.find('=');
        if (equals == std::string::npos || equals == 0) {
            WriteUsageError(line, "--env takes KEY=VALUE, not " + pair);
            return false;
        }
        NfolioSetEnvironmentText(pair.substr(0, equals).c_str(), pair.substr(equals + 1).c_str());
    }
    return true;
}

// Runs the request; on an interactive run the driver's login dialog is
// presented on the terminal (Windows shows the real dialog).
PerformResult PerformPresented(DriverSession& driver, const CommandLine& line,
                               const std::vector<nfolio::Bytes>& parameters) {
#ifdef _WIN32
    return driver.Perform(line.request.function, parameters);
#else
    const int terminal = line.interactive ? open("/dev/tty", O_RDWR | O_CLOEXEC) : -1;
    win32_layer::TerminalPresenter presenter(terminal, terminal);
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

int Run(CommandLine& line, const std::string& driverPath) {
    if (!SetEnvironment(line) || !ReadPasswords(line))
        return kExitUsage;
    line.request.optionWords = OptionWords(line);
    line.request.keyKind = line.keys == "number" ? KeyKind::kNumber
                           : line.keys == "time" ? KeyKind::kTime
                                                 : KeyKind::kText;
    NfolioSetMessageRoutine(&ReceiveMessage);
    std::string error;
    auto parameters = BuildParameters(line.request, error);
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
    PerformResult result;
    std::vector<Warning> warnings;
    std::optional<Failure> failure;
    bool interrupted = false;
    {
        DriverSession driver(driverPath);
        if (!driver.ready()) {
            std::cerr << "sqlgate: " << EscapedText(driver.error()) << '\n';
            if (line.json)
                WriteCommandFailureJson(std::cout, driver.error());
            WipeParameters(*parameters);
            return kExitFailure;
        }
        driver.SetInteractive(line.interactive);
        const InterruptCancel interrupt(AccessCancelRoutine(driverPath));
        result = PerformPresented(driver, line, *parameters);
        interrupted = interrupt.interrupted();
        WipeParameters(*parameters);
        for (const auto& text : Received().warnings)
            warnings.push_back({WarningCode(driver, text), text});
        if (result.status != 0) {
            failure = DescribeFailure(driver, line, result.status, !Received().errors.empty(),
                                      driverPath);
        }
    }
    std::optional<std::vector<std::string>> statements;
    if (trace)
        statements = trace->Statements();
    int exitStatus = WriteOutcome(line, result, warnings, failure, statements);
    if (interrupted && exitStatus != 0)
        exitStatus = kExitInterrupted;
#ifndef NDEBUG
    if (const auto live = NfolioLiveHandles(); live != 0) {
        std::cerr << "sqlgate: " << live << " host memory handles were left alive\n";
    }
#endif
    return exitStatus;
}

// Lists the data sources through the data-access library the driver loads.
int RunSources(const CommandLine& line, const std::string& driverPath) {
    DriverSession driver(driverPath);
    if (!driver.ready()) {
        std::cerr << "sqlgate: " << driver.error() << '\n';
        return kExitFailure;
    }
    const auto sources = AccessDataSources(driverPath);
    if (!sources) {
        std::cerr << "sqlgate: the data sources cannot be listed: "
                  << FromPlatform(LastAccessDiagnostic(driverPath)) << '\n';
        return kExitFailure;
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
    return Run(line, driverPath);
}
