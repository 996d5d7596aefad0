// The command line of the sqlgate command: its subcommands and options, and
// the request and output choices they make.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "request.h"

enum class Detail { kQuiet, kNormal, kVerbose };

struct CommandLine {
    Request request;
    std::string subcommand;  // column, lookup or command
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
    bool interactive = false;
    bool json = false;
    bool unescaped = false;  // text entries written byte for byte
    bool showSql = false;
    Detail detail = Detail::kNormal;
};

// What parsing the arguments asks the program to do next.
struct ParseOutcome {
    enum Action { kRun, kVersion, kExit } action = kRun;
    int exitStatus = 0;
};

// Parses argv into line. kVersion asks for the versions; on kExit the help or
// a usage error has been written and exitStatus says how the program ends;
// interactive starts as defaultInteractive unless an option sets it. An
// option that takes a value refuses one of the command's own options as its
// value (--null --json), unless written NAME=VALUE.
ParseOutcome ParseCommandLine(int argc, char** argv, bool defaultInteractive, CommandLine& line);

// Writes a command-line error as one line and the way to the help of line's
// subcommand (or the program's, when it has none); with --json, also the
// error as the command's JSON failure on standard output.
void WriteUsageError(const CommandLine& line, const std::string& message);

// The option words of line for the driver's options parameter, in the order
// the driver reads them: the query or command options, then the raw words.
std::vector<std::string> OptionWords(const CommandLine& line);
