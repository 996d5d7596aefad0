// Reading statements back from the driver's data-access trace. A trace line
// is "sqlgate-access: Entry(argument, ...) = answer"; a text argument is
// quoted, with \\, \", \n, \r, \t and \xHH standing for its bytes.
#include "statement_trace.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#ifdef _WIN32
#include <windows.h>
#else
#include <unistd.h>
#endif

namespace {

constexpr char kTraceSetting[] = "SQLGATE_TRACE_ACCESS";
constexpr char kLinePrefix[] = "sqlgate-access: ";
// The opening parenthesis is part of each name, so an entry whose name merely begins the same way
// does not match.
constexpr const char* kStatementEntries[] = {"QuerySetText(", "StatementExecute("};

// A new, empty file of this user's in the temporary folder; "" when none
// could be made.
std::string NewTraceFile() {
    std::error_code error;
    const std::string folder = std::filesystem::temp_directory_path(error).string();
    if (error)
        return "";
#ifdef _WIN32
    char path[MAX_PATH] = "";
    return GetTempFileNameA(folder.c_str(), "sql", 0, path) != 0 ? path : "";
#else
    std::string path = folder + "/sqlgate-sql-XXXXXX";
    // mkstemp overwrites the six X in place and creates the file, so path holds the real name
    // afterwards.
    const int file = mkstemp(path.data());
    if (file < 0)
        return "";
    close(file);
    return path;
#endif
}

void SetSetting(const std::string& value) {
#ifdef _WIN32
    _putenv_s(kTraceSetting, value.c_str());
#else
    setenv(kTraceSetting, value.c_str(), 1);
#endif
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

// The text of the quoted argument at line[at], unescaped.
std::string QuotedText(const std::string& line, std::size_t at) {
    std::string text;
    // Starts past the opening quote and stops at the closing one, or at the end of a line that has
    // none.
    for (++at; at < line.size() && line[at] != '"'; ++at) {
        if (line[at] != '\\' || at + 1 >= line.size()) {
            text += line[at];
            continue;
        }
        const char escaped = line[++at];
        if (escaped == 'n') {
            text += '\n';
        } else if (escaped == 'r') {
            text += '\r';
        } else if (escaped == 't') {
            text += '\t';
        } else if (escaped == 'x' && at + 2 < line.size() && HexDigit(line[at + 1]) >= 0 &&
                   HexDigit(line[at + 2]) >= 0) {
            // For \x41 the digits give 4 * 16 + 1 = 65, the letter A; at then moves to the second
            // digit and the loop's own step goes past it.
            text += static_cast<char>(HexDigit(line[at + 1]) * 16 + HexDigit(line[at + 2]));
            at += 2;
        } else {
            text += escaped;
        }
    }
    return text;
}

}  // namespace

std::string TracedStatement(const std::string& line) {
    if (line.rfind(kLinePrefix, 0) != 0)
        return "";
    const std::size_t entry = sizeof kLinePrefix - 1;
    for (const char* name : kStatementEntries) {
        if (line.compare(entry, std::char_traits<char>::length(name), name) != 0)
            continue;
        // The statement is the second argument, after the object.
        const std::size_t separator = line.find(", ", entry);
        // In sqlgate-access: QuerySetText(7, "select 1", 8) = 0 the first comma and space after
        // the prefix end the object 7, and the quote right behind them opens the statement. A
        // second argument without a quote gives "".
        if (separator == std::string::npos || separator + 2 >= line.size() ||
            line[separator + 2] != '"') {
            return "";
        }
        return QuotedText(line, separator + 2);
    }
    return "";
}

StatementTrace::StatementTrace() : path_(NewTraceFile()) {
    if (ready())
        SetSetting("file:" + path_);
}

StatementTrace::~StatementTrace() {
    if (!ready())
        return;
    std::error_code error;
    // A failed removal lands in error, which is ignored, rather than being thrown from the
    // destructor.
    std::filesystem::remove(path_, error);
}

std::vector<std::string> StatementTrace::Statements() const {
    std::vector<std::string> statements;
    std::ifstream trace(path_);
    for (std::string line; std::getline(trace, line);) {
        // A statement whose text is empty is left out too, as it looks the same as a line that
        // records none.
        if (std::string statement = TracedStatement(line); !statement.empty())
            statements.push_back(std::move(statement));
    }
    return statements;
}
