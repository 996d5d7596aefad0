// The sqlgate command's subcommands and options, defined once for CLI11, and
// the handling of what CLI11 refuses: one line that says what is wrong, and
// where the help is.
#include "command_line.h"

#include <CLI/CLI.hpp>
#include <array>
#include <iostream>
#include <string_view>

#include "escaped_text.h"
#include "list_output.h"
#include "sqlgate/params/request_limits.h"

namespace {

constexpr int kExitUsage = 2;
// SubcommandOf searches these names and ParseCommandLine hands the one found to get_subcommand,
// outside its try block. Each therefore needs its add_subcommand in DefineSubcommands, or CLI11's
// exception would leave the function.
constexpr std::array<const char*, 5> kSubcommands{"column", "lookup", "command", "batch",
                                                  "sources"};

// A repeatable option takes one value each time it stands; CLI11 would
// otherwise take every word up to the next option, the positionals after it
// too.
CLI::Option* OneValueEachTime(CLI::Option* option) {
    return option->allow_extra_args(false);
}

void AddDriverOption(CLI::App& command, CommandLine& line) {
    command
        .add_option("--driver", line.driver,
                    "the driver module to load (default: $SQLGATE_DRIVER, or beside the program)")
        ->type_name("PATH");
}

// An option SECONDS, at least lowest, that sets the host environment key.
void AddSetting(CLI::App& command, CommandLine& line, const char* option, const std::string& key,
                int lowest, const char* description) {
    // The value stays text, so the host gets it as typed, while the check still refuses what is no
    // number from lowest to 2147483647, the largest signed 32-bit integer. The empty description
    // keeps that range out of the help.
    command
        .add_option_function<std::string>(
            option,
            [&line, key](const std::string& seconds) {
                // Runs during parsing, after AddSetting has returned: key is captured by copy for
                // that reason, and line has to outlive the parse. "--login-timeout 5" appends
                // "DBOPTIKLoginTimeout=5".
                line.environment.push_back(key + "=" + seconds);
            },
            description)
        ->type_name("SECONDS")
        ->check(CLI::Range(lowest, 2147483647).description(""));
}

// The host's settings, which hold for every request of the process.
void AddHostSettings(CLI::App& command, CommandLine& line) {
    // Has to be defined before the settings. CLI11 runs the options' callbacks in the order of
    // definition and assigns a bound vector as a whole, so a later --env would replace the entries
    // that AddSetting had appended.
    OneValueEachTime(
        command.add_option("--env", line.environment, "a host environment key (repeatable)"))
        ->type_name("KEY=VALUE");
    AddSetting(command, line, "--keep-connections", "DBOPTIKKeepConnections", 0,
               "keep a released connection idle SECONDS for a later request of the same process "
               "(sqlgate batch) to the same data source and login; one request a run has none "
               "to reuse (host setting DBOPTIKKeepConnections)");
    AddSetting(command, line, "--login-timeout", "DBOPTIKLoginTimeout", -1,
               "give up a connect after SECONDS; 0: 30, -1: no limit (host setting "
               "DBOPTIKLoginTimeout)");
    AddSetting(command, line, "--query-timeout", "DBOPTIKQueryTimeout", 0,
               "end a statement that runs longer than SECONDS; 0: no limit (host setting "
               "DBOPTIKQueryTimeout)");
}

// CLI11 fills positionals in the order they are defined, so this has to be called before the
// subcommand adds its own; that is what makes source the first word.
void AddConnectionOptions(CLI::App& command, CommandLine& line) {
    command.add_option("source", line.request.source, "ODBC data source name (a DSN)")
        ->required()
        ->type_name("");
    OneValueEachTime(
        command.add_option("--user", line.request.users, "user ID (repeatable; joined with ':')"))
        ->type_name("NAME");
    // Keeps only where each password comes from; nothing is read or prompted for while the command
    // line is parsed.
    OneValueEachTime(
        command.add_option("--password", line.passwordSources,
                           "password source: prompt, file:PATH or env:NAME (repeatable)"))
        ->type_name("SOURCE");
    command.add_flag("--silent", line.request.silent, "never prompt for a login");
    // These callbacks run only when their flag is given, so the default set before parsing stands
    // otherwise. With both flags given, the one defined later, --no-interactive, decides.
    command.add_flag_callback(
        "--interactive", [&line] { line.interactive = true; },
        "let the driver prompt and show messages (default: when on a terminal)");
    command.add_flag_callback(
        "--no-interactive", [&line] { line.interactive = false; },
        "never prompt; the driver shows nothing");
    AddHostSettings(command, line);
    OneValueEachTime(command.add_option("--raw", line.raw,
                                        "an option word passed exactly as typed (repeatable)"))
        ->type_name("WORD");
    command.add_flag("--json", line.json, "write the result or the failure as JSON");
    command.add_flag("--unescaped", line.unescaped,
                     "write text entries byte for byte, control characters unescaped");
    command.add_flag("--show-sql", line.showSql,
                     "show each statement the driver sends, from its data-access trace");
    // As with the interactive flags, the later definition wins: -q together with -v ends as
    // verbose.
    command.add_flag_callback(
        "-q,--quiet", [&line] { line.detail = Detail::kQuiet; },
        "show a failure's line only, without the data source's reason or a hint");
    command.add_flag_callback(
        "-v,--verbose", [&line] { line.detail = Detail::kVerbose; },
        "add the data-access library's full last diagnostic to a failure");
    AddDriverOption(command, line);
}

void AddNullOption(CLI::App& command, CommandLine& line) {
    command
        .add_option("--null", line.request.nullOption,
                    "null values: FAIL, DISCARD or a replacement; n:, t: or s: give its kind")
        ->type_name("WORD");
}

void AddQueryOptions(CLI::App& command, CommandLine& line) {
    command.add_option("table", line.request.table, "table name")->required()->type_name("");
    command.add_option("column", line.request.column, "column name")->required()->type_name("");
    AddNullOption(command, line);
    command.add_flag("--distinct", line.distinct, "distinct values only");
    // Both directions can be parsed together; ParseCommandLine refuses the pair afterwards.
    command.add_flag("--ascending", line.ascending, "sort ascending");
    command.add_flag("--descending", line.descending, "sort descending");
}

// All subcommands write into the same line. That works because exactly one of them is parsed, and
// options that are not given leave their fields alone.
void DefineSubcommands(CLI::App& app, CommandLine& line) {
    auto* column = app.add_subcommand("column", "every value of one column of a table");
    AddConnectionOptions(*column, line);
    AddQueryOptions(*column, line);

    auto* lookup = app.add_subcommand("lookup", "the column's values in rows whose key matches");
    AddConnectionOptions(*lookup, line);
    AddQueryOptions(*lookup, line);
    // Defined after source, table and column, with keys last to take what remains: "lookup demo
    // staff name id 1 4" has the key column id and the keys 1 and 4.
    lookup->add_option("keycolumn", line.request.keyColumn, "key column name")
        ->required()
        ->type_name("");
    lookup->add_option("keys", line.request.keys, "keys; n:5, t:2024-01-02 or s:text type one")
        ->required()
        ->type_name("");
    lookup->add_option("--keys", line.keys, "kind of untyped keys: text (default), number or time")
        ->check(CLI::IsMember({"text", "number", "time"}).description(""))
        ->type_name("KIND");

    auto* command = app.add_subcommand("command", "run a statement; the first column comes back");
    AddConnectionOptions(*command, line);
    command->add_option("statement", line.request.statement, "the statement")
        ->required()
        ->type_name("");
    AddNullOption(*command, line);
    command->add_flag("--credits", line.credits, "answer the driver's contributor list");
    command->add_flag("--update", line.update,
                      "pass the word UPDATE, which the driver accepts and ignores");

    auto* batch = app.add_subcommand(
        "batch", "run requests read as JSON lines from standard input, one JSON answer a line");
    batch->footer(
        "Each line is one JSON object with the fields of a subcommand, such as {\"command\": "
        "\"lookup\", \"source\": \"demo\", \"table\": \"staff\", \"column\": \"name\", "
        "\"keycolumn\": \"id\", \"keys\": [1, 4]}. All requests run through one driver "
        "session: with --keep-connections a request reuses the connection an earlier one "
        "released to the same data source and login.");
    // The batch itself takes only what holds for the whole process. Source, login and query
    // options come with each JSON line, and BatchRequestWords refuses a "driver" field there.
    AddHostSettings(*batch, line);
    AddDriverOption(*batch, line);

    auto* sources = app.add_subcommand(
        "sources", "list the data sources the ODBC driver manager knows, user and system");
    sources->add_flag("--json", line.json, "write the list as JSON");
    AddDriverOption(*sources, line);
}

bool IsSubcommand(const std::string& word) {
    for (const char* name : kSubcommands) {
        if (word == name)
            return true;
    }
    return false;
}

// The first argument that names a subcommand, or "".
std::string SubcommandOf(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        if (IsSubcommand(argv[i]))
            return argv[i];
    }
    return "";
}

// batch and sources have no function of their own and fall through to FUNCTION_COLUMN, so for
// those two the value says nothing; line.subcommand tells them apart.
std::uint32_t FunctionOf(const std::string& subcommand) {
    if (subcommand == "lookup")
        return FUNCTION_LOOKUP;
    return subcommand == "command" ? FUNCTION_COMMAND : FUNCTION_COLUMN;
}

// Writes the message and returns the outcome in one step, so each refusal in ParseCommandLine is a
// single return and is reported once.
ParseOutcome UsageError(const CommandLine& line, const std::string& message) {
    WriteUsageError(line, message);
    return {ParseOutcome::kExit, kExitUsage};
}

// Whether word asks for JSON: --json, or --json=VALUE with a value CLI11
// reads as true (true, 1, yes, on, ...).
bool AsksForJson(const std::string& word) {
    constexpr std::string_view kGiven = "--json=";
    bool value = false;
    // "--json=no" converts but gives false, and a word CLI11 cannot read as a flag value fails to
    // convert; neither asks for JSON.
    return word == "--json" ||
           (word.rfind(kGiven, 0) == 0 &&
            CLI::detail::lexical_cast(word.substr(kGiven.size()), value) && value);
}

// Whether JSON is asked for among the arguments before any "--": the output
// asked for even when the arguments are refused.
bool JsonAsked(int argc, char** argv) {
    // Words after "--" are arguments, so a statement or key that reads "--json" does not switch
    // the output.
    for (int i = 1; i < argc && std::string(argv[i]) != "--"; ++i) {
        if (AsksForJson(argv[i]))
            return true;
    }
    return false;
}

// The option of command, or of the program, that word names, alone or as
// NAME=VALUE, or as the first of a cluster of short flags (-qv); null when
// it names none.
const CLI::Option* OwnOption(const CLI::App& command, const std::string& word) {
    if (word.size() < 2 || word[0] != '-')
        return nullptr;
    // "--login-timeout=5" is looked up as "--login-timeout", and "-qv" as "-q".
    const std::string name = word[1] == '-' ? word.substr(0, word.find('=')) : word.substr(0, 2);
    // Climbs from the subcommand to the program, whose parent is null, so that --version, which
    // only the program defines, is recognised too.
    for (const CLI::App* app = &command; app != nullptr; app = app->get_parent()) {
        const CLI::Option* option = app->get_option_no_throw(name);
        if (option != nullptr && option->nonpositional())
            return option;
    }
    return nullptr;
}

// What is wrong when an option that takes a value is followed by one of
// command's own options instead, which CLI11 would take as the value; ""
// when no option is.
std::string OptionTakenAsValue(const CLI::App& command, int argc, char** argv) {
    // Stops one short of the end, since the last word has no follower; a value missing there is
    // left for CLI11 to report.
    for (int i = 1; i + 1 < argc; ++i) {
        const std::string word = argv[i];
        if (word == "--")
            break;
        const CLI::Option* option = OwnOption(command, word);
        // Passes over words that are no option, options that need no value, such as flags, and
        // options whose value is already attached with '='.
        if (option == nullptr || option->get_expected_min() == 0 ||
            word.find('=') != std::string::npos)
            continue;
        const std::string next = argv[i + 1];
        // "--user --silent" is refused here, while "--login-timeout -1" passes, because -1 names
        // no option.
        if (OwnOption(command, next) != nullptr) {
            return word + " takes a value, not the option " + next +
                   " (to give that word as its value, write " + word + "=" + next + ")";
        }
        // The next word is this option's value, so it is stepped over. A "--" standing there then
        // counts as the value and does not end the search.
        ++i;
    }
    return "";
}

}  // namespace

// Relies on line.json and line.subcommand, which ParseCommandLine sets before its first refusal.
// The text goes to standard error, and with JSON asked for the failure also goes to standard
// output, where the result would have been.
void WriteUsageError(const CommandLine& line, const std::string& message) {
    // The message can quote words of the command line, so control characters in them are escaped
    // before they reach the terminal.
    std::cerr << "sqlgate: " << EscapedText(message) << '\n'
              << "Run 'sqlgate " << (line.subcommand.empty() ? "" : line.subcommand + " ")
              << "--help'\n";
    if (line.json)
        WriteCommandFailureJson(std::cout, message);
}

// Defaults and the early look at the words come first, then the checks CLI11 would not make, then
// the parse itself, then the rules between options. A refusal at any stage returns at once, with
// line only partly filled.
ParseOutcome ParseCommandLine(int argc, char** argv, bool defaultInteractive, CommandLine& line) {
    CLI::App app{"Runs the driver's database functions against an ODBC data source.", "sqlgate"};
    app.require_subcommand(1);
    // The version text is empty because the caller prints the versions, on the outcome kVersion.
    app.set_version_flag("--version", std::string(),
                         "print the versions of the command, the "
                         "driver and the data-access library");
    line.interactive = defaultInteractive;
    // Determined before the parse, which may fail before it reaches the flag; a parse that
    // succeeds sets the field again from --json.
    line.json = JsonAsked(argc, argv);
    DefineSubcommands(app, line);
    // Searched for in the raw words, so that an error found before or during the parse can still
    // point to the subcommand's own help.
    line.subcommand = SubcommandOf(argc, argv);
    // Only a first word that is no option is called an unknown command. An empty first word counts
    // as one, as its first character is the terminating zero.
    if (line.subcommand.empty() && argc > 1 && argv[1][0] != '-') {
        return UsageError(line,
                          std::string("unknown command '") + argv[1] +
                              "': the commands are column, lookup, command, batch and sources");
    }
    if (!line.subcommand.empty()) {
        const std::string taken =
            OptionTakenAsValue(*app.get_subcommand(line.subcommand), argc, argv);
        if (!taken.empty())
            return UsageError(line, taken);
    }
    // The help, version and required exceptions all derive from ParseError, so their handlers have
    // to stand before the general one.
    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp&) {
        // CLI11 passes this call on to the subcommand that was parsed, so "sqlgate lookup --help"
        // prints the help of lookup.
        std::cout << app.help();
        return {ParseOutcome::kExit, 0};
    } catch (const CLI::CallForVersion&) {
        return {ParseOutcome::kVersion, 0};
    } catch (const CLI::RequiredError& error) {
        // CLI11 throws the same exception for a missing subcommand and for a missing argument such
        // as source; an empty subcommand tells the first case from the second.
        if (line.subcommand.empty())
            return UsageError(line,
                              "a command is required: column, lookup, command, batch or sources");
        return UsageError(line, error.what());
    } catch (const CLI::ParseError& error) {
        return UsageError(line, error.what());
    }
    if (line.ascending && line.descending)
        return UsageError(line, "--ascending and --descending exclude each other");
    line.request.function = FunctionOf(line.subcommand);
    return {};
}

// The order is fixed and does not follow the command line: "--descending --distinct" still puts
// the distinct word first. The spellings come from the driver's own word table, so the two cannot
// drift apart.
std::vector<std::string> OptionWords(const CommandLine& line) {
    std::vector<std::string> words;
    if (line.distinct)
        words.emplace_back(WORD_DISTINCT.builtIn);
    if (line.ascending)
        words.emplace_back(WORD_ASCENDING.builtIn);
    if (line.descending)
        words.emplace_back(WORD_DESCENDING.builtIn);
    if (line.update)
        words.emplace_back(WORD_UPDATE.builtIn);
    if (line.credits)
        words.emplace_back(WORD_CREDITS.builtIn);
    // Raw words go last and unchanged, and add to the words of the flags without replacing any.
    words.insert(words.end(), line.raw.begin(), line.raw.end());
    return words;
}
