// A request of `sqlgate batch`: one JSON object a line, whose fields are the
// subcommand's arguments, turned into the words of that subcommand's command
// line, which the command then reads as it reads its own.
#pragma once

#include <optional>
#include <string>
#include <vector>

// The words of the request in line: "command" names the subcommand (column,
// lookup or command); "source", "table", "column", "keycolumn", "keys" and
// "statement" are its arguments ("keys" a list, or one key); "kind" is the
// kind of the keys (--keys), taken as number when every key is a JSON
// number; any other field is the option of its name: true for a flag (false
// leaves it out), a text or number for a value, a list for a repeated option.
// nullopt with error set when the line is no such object.
std::optional<std::vector<std::string>> BatchRequestWords(const std::string& line,
                                                          std::string& error);
