// A scripted data-access library for the driver's unit tests, built against
// the real library's interface header (whose AccessEntry it exports). The
// driver loads it in place of the real one; a test scripts what each entry
// answers and reads back every call that was made, with its arguments, in
// order.
#pragma once

#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "rowlink/access_api.h"

#define SCRIPTED_EXPORT __attribute__((visibility("default")))

namespace scripted {

// One row of the first result column.
struct Row {
    bool null = false;
    std::string text;                 // delivered under form 1
    std::vector<std::uint16_t> time;  // delivered under form 8: year, month, day / h, m, s
};

inline Row TextRow(std::string text) {
    return Row{false, std::move(text), {}};
}
inline Row NullRow() {
    return Row{true, {}, {}};
}
inline Row TimeRow(std::vector<std::uint16_t> fields) {
    return Row{false, {}, std::move(fields)};
}

inline constexpr std::size_t NO_FAILING_ROW = static_cast<std::size_t>(-1);

// What every entry does unless the script says otherwise: ConnectionOpen
// opens, QuerySetText and StatementExecute accept, StatementExecute sets the
// result-set field to resultSet and describes the first column with typeCode
// (a statement also describes it from creation on, with the typeCode of that
// moment), StatementFirstRow and StatementNextRow answer ROWLINK_OK while a row
// is current. EnvironmentDestroy releases the queries made in it, which no
// entry destroys; every other object stays alive until its own release entry,
// so a release the driver forgets shows in LiveObjects().
struct Script {
    std::uint32_t typeCode = ROWLINK_TYPE_TEXT;  // of the first column
    std::vector<Row> rows;
    std::uint32_t resultSet = 1;  // the statement's result-set field after execution
    // Answers forced per entry name ("ConnectionOpen", "QuerySetText",
    // "StatementExecute", "StatementFirstRow", "StatementCheckColumn", ...);
    // entries not named answer ROWLINK_OK or behave normally. A forced answer
    // replaces only the answer: the entry still does its work, except that a
    // forced ConnectionOpen sends no login request.
    std::map<std::string, std::uint32_t> answers;
    // Creating entries named here answer 0 ("EnvironmentCreate",
    // "BufferAllocate", "ConnectionCreate", "QueryCreate", "StatementCreate").
    std::vector<std::string> failCreate;
    // When set, ConnectionOpen sends the login request to the driver's
    // DALCallBack (unless the silent flag is set) and answers ROWLINK_OK if
    // the callback answered ROWLINK_OK with the expected credentials,
    // ROWLINK_CANCELLED if it answered ROWLINK_CANCELLED, ROWLINK_FAILED else.
    bool loginRequired = false;
    std::string expectedUserId;
    std::string expectedPassword;
    // The row (counted from 0) the data source fails to deliver: the move
    // onto it answers ROWLINK_FAILED with the statement's rows-failed field
    // set, and no row is current after it. NO_FAILING_ROW for none.
    std::size_t failingRow = NO_FAILING_ROW;
    // The most rows one StatementPeekRows points at: the current row and
    // those after it, as the library hands out the rows of its block.
    std::size_t peekRows = 1;
    // The connection's literal-rules field after ConnectionOpen answered
    // ROWLINK_OK; ROWLINK_LITERALS_UNKNOWN after any other answer.
    std::uint32_t literals = ROWLINK_LITERALS_UNKNOWN;
    // The connection's identifier-quoting field after ConnectionOpen answered
    // ROWLINK_OK, double quotes unless set; ROWLINK_QUOTING_NONE after any
    // other answer.
    std::uint32_t quoting = ROWLINK_QUOTING_DOUBLE_QUOTES;
};

// One recorded call: the entry name and its arguments rendered as text
// (numbers in decimal, texts as the text, handles as "h<n>" with n the
// object's creation number since Reset, null as "0", other places by their
// role: "request", "value", "buffer", "indicator"). StatementClose adds
// "connectionUsage=<n>" and "queryUsage=<n>", the usage counts at the call.
// The dispatcher's messages are recorded as "Attach" and "Detach".
struct Call {
    std::string entry;
    std::vector<std::string> args;
};

SCRIPTED_EXPORT void Reset();  // clears the script, the record and every object
SCRIPTED_EXPORT Script& CurrentScript();
SCRIPTED_EXPORT const std::vector<Call>& Calls();
SCRIPTED_EXPORT std::vector<std::string> EntryNames();  // Calls() names only, in order
SCRIPTED_EXPORT std::uint32_t
LiveObjects();  // environments, buffers, connections, queries, statements
SCRIPTED_EXPORT const RowlinkConnectRequest&
LastConnectRequest();                                       // copy taken during ConnectionOpen
SCRIPTED_EXPORT const RowlinkLoginReply& LastLoginReply();  // as DALCallBack left it
SCRIPTED_EXPORT std::uint32_t LastCallBackAnswer();         // 0 while no login request was sent
SCRIPTED_EXPORT std::string LastQueryText();                // given to QuerySetText
SCRIPTED_EXPORT std::string LastExecuteText();  // given to StatementExecute, "" for none

// The object fields the driver reads, at their byte offsets: a 32-bit word
// and an address, read and written with memcpy as the driver does.
inline std::uint32_t ObjectWord(RowlinkHandle object, std::size_t offset) {
    std::uint32_t value = 0;
    std::memcpy(&value, reinterpret_cast<const unsigned char*>(object) + offset, sizeof value);
    return value;
}
inline void SetObjectWord(RowlinkHandle object, std::size_t offset, std::uint32_t value) {
    std::memcpy(reinterpret_cast<unsigned char*>(object) + offset, &value, sizeof value);
}
inline RowlinkHandle ObjectAddress(RowlinkHandle object, std::size_t offset) {
    RowlinkHandle value = 0;
    std::memcpy(&value, reinterpret_cast<const unsigned char*>(object) + offset, sizeof value);
    return value;
}
inline void SetObjectAddress(RowlinkHandle object, std::size_t offset, RowlinkHandle value) {
    std::memcpy(reinterpret_cast<unsigned char*>(object) + offset, &value, sizeof value);
}

}  // namespace scripted
