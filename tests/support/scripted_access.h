// A scripted data-access library for the driver's unit tests. The driver
// loads it in place of the real one; a test scripts what each entry answers
// and reads back every call that was made, with its arguments, in order.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "sqlgate/platform/data_access.h"

#define SCRIPTED_EXPORT __attribute__((visibility("default")))

namespace scripted {

// One row of the first result column.
struct Row {
    bool null = false;
    std::string text;                 // delivered under form 1
    std::vector<std::uint16_t> time;  // delivered under form 8: year, month, day / h, m, s
};

inline Row TextRow(std::string text) { return Row{false, std::move(text), {}}; }
inline Row NullRow() { return Row{true, {}, {}}; }
inline Row TimeRow(std::vector<std::uint16_t> fields) { return Row{false, {}, std::move(fields)}; }

struct Script {
    std::uint32_t typeCode = COLUMN_TEXT;  // of the first column
    std::vector<Row> rows;
    std::uint32_t resultSet = 1;  // the statement's result-set field after execution
    // Answers forced per entry name ("ConnectionOpen", "QuerySetText",
    // "StatementExecute", "StatementFirstRow", "StatementCheckColumn", ...);
    // entries not named answer ACCESS_OK or behave normally.
    std::map<std::string, std::uint32_t> answers;
    // Creating entries named here answer 0 ("EnvironmentCreate",
    // "BufferAllocate", "ConnectionCreate", "QueryCreate", "StatementCreate").
    std::vector<std::string> failCreate;
    // When set, ConnectionOpen sends the login request to the driver's
    // DALCallBack (unless the silent flag is set) and answers ACCESS_OK if
    // the callback answered ACCESS_OK with the expected credentials,
    // ACCESS_CANCELLED if it answered ACCESS_CANCELLED, ACCESS_FAILED else.
    bool loginRequired = false;
    std::string expectedUserId;
    std::string expectedPassword;
};

// One recorded call: the entry name and its arguments rendered as text
// (numbers in decimal, texts as the text, handles as "h<n>" with n the
// object's creation number, null as "0").
struct Call {
    std::string entry;
    std::vector<std::string> args;
};

SCRIPTED_EXPORT void Reset();  // clears the script, the record and every object
SCRIPTED_EXPORT Script& CurrentScript();
SCRIPTED_EXPORT const std::vector<Call>& Calls();
SCRIPTED_EXPORT std::vector<std::string> EntryNames();  // Calls() names only, in order
SCRIPTED_EXPORT std::uint32_t LiveObjects();  // environments, buffers, connections, queries, statements
SCRIPTED_EXPORT const ConnectRequest& LastConnectRequest();  // copy taken during ConnectionOpen
SCRIPTED_EXPORT const LoginReply& LastLoginReply();          // as DALCallBack left it
SCRIPTED_EXPORT std::uint32_t LastCallBackAnswer();
SCRIPTED_EXPORT std::string LastQueryText();    // given to QuerySetText
SCRIPTED_EXPORT std::string LastExecuteText();  // given to StatementExecute, "" for none

}  // namespace scripted
