// One database function's parameters (those after the connection's three),
// decoded once into a typed record: the statement builders and the result
// fetch read the record and never the host's parameters.
//
// Decoding reads every parameter the function takes and keeps the status of
// each read beside what it read; the builders look at those statuses in the
// order in which they use the parts, so that a request with several faults
// answers the status of the first part used.
#pragma once

#include "../core/status.h"
#include "host_value.h"
#include "key_literals.h"
#include "options.h"
#include "request_limits.h"

// A name read from the first entry of its parameter into text; status 122
// (not text, no entry, a zero byte) or 127 (too long) when it was not read.
template <std::uint16_t Size>
struct RequestName {
    DriverStatus status = STATUS_OK;
    char text[Size] = {};
};

// The first entry of the command's parameter; status 122 or 127 as for a
// name, where COMMAND_TEXT_SIZE holds the text and its terminator.
struct CommandText {
    DriverStatus status = STATUS_OK;
    TextEntry entry{nullptr, 0};
};

struct FunctionRequest {
    std::uint16_t function = 0;
    // The parameters given: their count, and the status of their one check
    // of counts and required lengths (0, 116, 119 or 122). Nothing else is
    // decoded when it is not 0.
    std::uint16_t count = 0;
    DriverStatus shape = STATUS_OK;

    // Column and lookup queries. The options are read only when their
    // parameter is given, the key column and the keys only for a lookup.
    DriverStatus optionsStatus = STATUS_OK;
    QueryOptions queryOptions{};
    RequestName<COLUMN_NAME_SIZE> column;
    RequestName<TABLE_NAME_SIZE> table;
    RequestName<COLUMN_NAME_SIZE> keyColumn;
    DriverStatus keysStatus = STATUS_OK;
    KeyList keys;

    // Commands; the options are read only when their parameter is given.
    DriverStatus commandOptionsStatus = STATUS_OK;
    CommandOptions commandOptions{};
    CommandText command;

    // The null option's word: the second entry of the column's parameter, or
    // of the command's.
    NullWord nullWord;
};

// Decodes the count parameters of function (FN_LOOKUP, FN_COLUMN or
// FN_COMMAND) into request, which the caller releases with
// ReleaseFunctionRequest whatever the outcome. Keys and texts point into
// the parameters' values or into blocks the request owns.
void DecodeFunctionRequest(std::uint16_t function, std::uint16_t count, const HostParam* params,
                           FunctionRequest& request);

// Releases what the request owns (its keys).
void ReleaseFunctionRequest(FunctionRequest& request);
