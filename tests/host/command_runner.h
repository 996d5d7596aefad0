// Runs the built sqlgate command in a child process, as a user runs it from
// a shell: POSIX spawn natively, CreateProcess in the Windows build (under
// Wine). Standard input is given (empty unless the test gives one);
// standard output and error are collected.
#pragma once

#include <string>
#include <vector>

struct Outcome {
    int exit = -1;
    std::string out;
    std::string err;
};

// Runs the command with args; output and error are read after it ends,
// through files, so that neither can fill up. Standard input is input.
Outcome RunSqlgate(const std::vector<std::string>& args, const std::string& input = "");

// The lines of text, without their line ends (LF or CRLF).
std::vector<std::string> Lines(const std::string& text);
