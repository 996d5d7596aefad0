// The sqlgate command: a host application for the shell. It loads the driver
// module as the desktop host does, hands it the host typed parameters of one
// database function, and prints the list that comes back.
#ifdef _WIN32
#include <io.h>
#else
#include <fcntl.h>
#include <unistd.h>
#endif

#include <CLI/CLI.hpp>
#include <cstdio>
#include <filesystem>
#include <iostream>

#include "console_text.h"
#include "driver_session.h"
#include "install_layout.h"
#include "list_output.h"
#include "module.h"
#include "nfolio/host.h"
#include "request.h"
#ifndef _WIN32
#include "win32_layer/layer.h"
#include "win32_layer/terminal_presenter.h"
#endif

namespace {

constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;

#ifdef _WIN32
constexpr char kDriverFile[] = "sqlgate.dll";
constexpr char kAccessFile[] = "rowlink.dll";
#else
constexpr char kDriverFile[] = "libsqlgate.so";
constexpr char kAccessFile[] = "librowlink.so";
#endif

bool InputIsTerminal() {
#ifdef _WIN32
    return _isatty(_fileno(stdin)) != 0;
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

// The host's message routine: every text goes to standard error as received.
std::int32_t NF_CALL PrintMessage(const char* text, std::uint16_t code) {
    std::cerr << text << '\n';
    (code == 6 ? Received().warnings : Received().errors).emplace_back(text);
    return 0;
}

struct CommandLine {
    Request request;
    std::vector<std::string> passwordSources;
    std::vector<std::string> environment;
    std::string keys = "text";
    std::string driver;
    bool distinct = false;
    bool ascending = false;
    bool descending = false;
    bool credits = false;
    bool update = false;
    std::vector<std::string> raw;
    bool interactive = InputIsTerminal();
    bool json = false;
    bool verbose = false;
};

void AddConnectionOptions(CLI::App& command, CommandLine& line) {
    command.add_option("source", line.request.source, "ODBC data source name")->required();
    command.add_option("--user", line.request.users, "user ID (repeatable; joined with ':')");
    command.add_option("--password", line.passwordSources,
                       "password source: prompt, file:PATH or env:NAME (repeatable)");
    command.add_flag("--silent", line.request.silent, "never prompt for a login");
    command.add_flag("--interactive,!--no-interactive", line.interactive,
                     "allow the driver to prompt and show messages (default: when on a terminal)");
    command.add_option("--env", line.environment, "host environment KEY=VALUE (repeatable)");
    command.add_option("--raw", line.raw, "an option word passed exactly as typed (repeatable)");
    command.add_flag("--json", line.json, "write the result as JSON");
    command.add_flag("-v,--verbose", line.verbose, "add the data-access library's diagnostic");
    command.add_option("--driver", line.driver, "the driver module to load");
}

void AddQueryOptions(CLI::App& command, CommandLine& line) {
    command.add_option("table", line.request.table, "table name")->required();
    command.add_option("column", line.request.column, "column name")->required();
    command.add_option("--null", line.request.nullOption,
                       "null values: FAIL, DISCARD or a replacement value");
    command.add_flag("--distinct", line.distinct, "distinct values only");
    auto* ascending = command.add_flag("--ascending", line.ascending, "sort ascending");
    command.add_flag("--descending", line.descending, "sort descending")->excludes(ascending);
}

std::string DefaultDriverPath() {
    if (const char* path = std::getenv("SQLGATE_DRIVER"))
        return path;
    return InstalledDriverPath(kDriverFile);
}

std::vector<std::string> OptionWords(const CommandLine& line) {
    std::vector<std::string> words;
    if (line.distinct)
        words.emplace_back("DISTINCT");
    if (line.ascending)
        words.emplace_back("ASCENDING");
    if (line.descending)
        words.emplace_back("DESCENDING");
    if (line.update)
        words.emplace_back("UPDATE");
    if (line.credits)
        words.emplace_back("CREDITS");
    words.insert(words.end(), line.raw.begin(), line.raw.end());
    return words;
}

bool ReadPasswords(CommandLine& line) {
    for (const auto& source : line.passwordSources) {
        std::string error;
        auto password = ReadPassword(source, error);
        if (!password) {
            std::cerr << "sqlgate: " << error << '\n';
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
            std::cerr << "sqlgate: --env takes KEY=VALUE, not " << pair << '\n';
            return false;
        }
        NfolioSetEnvironmentText(pair.substr(0, equals).c_str(), pair.substr(equals + 1).c_str());
    }
    return true;
}

void PrintDiagnostic(const std::string& driverPath) {
    const auto library = std::filesystem::path(driverPath).parent_path() / kAccessFile;
    void* module = LoadedModule(library.string());
    if (module == nullptr)
        return;
    using Diagnostic = const char*(DRIVER_CALL*)();
    if (auto diagnostic =
            reinterpret_cast<Diagnostic>(ModuleRoutine(module, "RowlinkLastDiagnostic"))) {
        if (const char* text = diagnostic(); text != nullptr && *text != '\0') {
            std::cerr << "diagnostic: " << text << '\n';
        }
    }
    UnloadModule(module);
}

// Says why a request failed when the driver did not show it itself: it was
// posted to the host environment, or the run was not interactive.
void ReportFailure(const DriverSession& driver, std::uint16_t status) {
    if (const char* posted = NfolioEnvironmentText("$DBOPTIKLastError")) {
        std::cerr << "sqlgate: posted: " << posted << '\n';
    } else if (Received().errors.empty()) {
        std::cerr << "sqlgate: " << driver.MessageFor(status) << " (status " << status << ")\n";
    }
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

int Run(CommandLine& line) {
    if (!SetEnvironment(line) || !ReadPasswords(line))
        return kExitUsage;
    line.request.optionWords = OptionWords(line);
    line.request.keyKind = line.keys == "number" ? KeyKind::kNumber
                           : line.keys == "time" ? KeyKind::kTime
                                                 : KeyKind::kText;
    NfolioSetMessageRoutine(&PrintMessage);
    std::string error;
    auto parameters = BuildParameters(line.request, error);
    if (!parameters) {
        std::cerr << "sqlgate: " << error << '\n';
        return kExitUsage;
    }
    const std::string driverPath = line.driver.empty() ? DefaultDriverPath() : line.driver;
    UseAccessLibraryBeside(driverPath, kAccessFile);
    int exitStatus = 0;
    {
        DriverSession driver(driverPath);
        if (!driver.ready()) {
            std::cerr << "sqlgate: " << driver.error() << '\n';
            WipeParameters(*parameters);
            return kExitFailure;
        }
        driver.SetInteractive(line.interactive);
        const PerformResult result = PerformPresented(driver, line, *parameters);
        WipeParameters(*parameters);
        if (result.status != 0 && line.verbose)
            PrintDiagnostic(driverPath);
        if (line.json) {
            WriteJson(std::cout, result.list ? &*result.list : nullptr, result.status,
                      Received().warnings, Received().errors);
        } else if (result.list) {
            WriteLines(std::cout, *result.list);
        }
        if (result.status != 0) {
            ReportFailure(driver, result.status);
            exitStatus = kExitFailure;
        }
    }
#ifndef NDEBUG
    if (const auto live = NfolioLiveHandles(); live != 0) {
        std::cerr << "sqlgate: " << live << " host memory handles were left alive\n";
    }
#endif
    return exitStatus;
}

}  // namespace

int main(int argc, char** argv) {
    Utf8Arguments arguments(argc, argv);
    Utf8Console console;
    CLI::App app{"Runs the driver's database functions against an ODBC data source."};
    app.require_subcommand(1);
    app.failure_message(CLI::FailureMessage::help);
    CommandLine line;

    auto* column = app.add_subcommand("column", "every value of one column of a table");
    AddConnectionOptions(*column, line);
    AddQueryOptions(*column, line);

    auto* lookup = app.add_subcommand("lookup", "the column's values in rows whose key matches");
    AddConnectionOptions(*lookup, line);
    AddQueryOptions(*lookup, line);
    lookup->add_option("keycolumn", line.request.keyColumn, "key column name")->required();
    lookup->add_option("keys", line.request.keys, "keys; n:5, t:2024-01-02 or s:text type one")
        ->required();
    lookup->add_option("--keys", line.keys, "kind of untyped keys")
        ->check(CLI::IsMember({"text", "number", "time"}));

    auto* command = app.add_subcommand("command", "run a statement; the first column comes back");
    AddConnectionOptions(*command, line);
    command->add_option("statement", line.request.statement, "the statement")->required();
    command->add_option("--null", line.request.nullOption,
                        "null values: FAIL, DISCARD or a replacement value");
    command->add_flag("--credits", line.credits, "answer the contributor list");
    command->add_flag("--update", line.update, "mark the command as an update");

    try {
        app.parse(arguments.count(), arguments.values());
    } catch (const CLI::ParseError& error) {
        const int status = app.exit(error);
        return status == 0 ? 0 : kExitUsage;
    }
    line.request.function = lookup->parsed()    ? FUNCTION_LOOKUP
                            : command->parsed() ? FUNCTION_COMMAND
                                                : FUNCTION_COLUMN;
    const int status = Run(line);
    if (status == kExitUsage) {
        const CLI::App* used = lookup->parsed() ? lookup : command->parsed() ? command : column;
        std::cerr << CLI::Formatter().make_usage(used, "sqlgate " + used->get_name())
                  << "Run with --help for more information.\n";
    }
    return status;
}
