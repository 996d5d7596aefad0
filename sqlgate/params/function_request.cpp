// Decoding a database function's parameters into its request record, with
// the one check of their counts and required lengths.
#include "function_request.h"

#include "../core/request_context.h"
#include "text_readers.h"

namespace {

// Positions of a query's parameters, counted from the fourth.
constexpr std::uint16_t TABLE_PARAM = 0;
constexpr std::uint16_t COLUMN_PARAM = 1;
constexpr std::uint16_t KEY_COLUMN_PARAM = 2;
constexpr std::uint16_t KEYS_PARAM = 3;

// Positions of a command's parameters.
constexpr std::uint16_t COMMAND_PARAM = 0;
constexpr std::uint16_t COMMAND_OPTIONS_PARAM = 1;

// The parameters a function requires, every one with a nonzero length word;
// one more, the options, may follow.
std::uint16_t RequiredParameters(std::uint16_t function) {
    switch (function) {
        case FN_LOOKUP:
            return 4;
        case FN_COLUMN:
            return 2;
        default:
            return 1;
    }
}

DriverStatus CheckShape(std::uint16_t function, std::uint16_t count, const HostParam* params) {
    const std::uint16_t required = RequiredParameters(function);
    const auto given = static_cast<std::int16_t>(count);
    if (given < required)
        return STATUS_TOO_FEW_PARAMETERS;
    if (given > required + 1)
        return STATUS_TOO_MANY_PARAMETERS;
    // A command requires only its text to have a length word; a query every
    // one of its names and keys.
    for (std::uint16_t i = 0; i < required; ++i) {
        if (params[i].length == 0)
            return STATUS_INVALID_PARAMETER;
    }
    return STATUS_OK;
}

template <std::uint16_t Size>
void ReadName(const HostParam& param, RequestName<Size>& name) {
    name.status = ReadTextEntries(param, true, Size, name.text);
}

// The command's first entry, to be copied into a buffer of COMMAND_TEXT_SIZE
// bytes.
CommandText ReadCommandText(const HostParam& param) {
    CommandText command;
    command.status = FirstTextEntry(param, COMMAND_TEXT_SIZE, command.entry);
    return command;
}

void DecodeQuery(std::uint16_t count, const HostParam* params, FunctionRequest& request) {
    const std::uint16_t required = RequiredParameters(request.function);
    if (count > required)
        request.optionsStatus = ReadQueryOptions(params[required], request.queryOptions);
    ReadName(params[COLUMN_PARAM], request.column);
    ReadName(params[TABLE_PARAM], request.table);
    if (request.function == FN_LOOKUP) {
        ReadName(params[KEY_COLUMN_PARAM], request.keyColumn);
        request.keysStatus = BuildKeyList(params[KEYS_PARAM], request.keys);
    }
    request.nullWord = ReadNullWord(params[COLUMN_PARAM]);
}

void DecodeCommand(std::uint16_t count, const HostParam* params, FunctionRequest& request) {
    if (count > RequiredParameters(FN_COMMAND))
        request.commandOptionsStatus =
            ReadCommandOptions(params[COMMAND_OPTIONS_PARAM], request.commandOptions);
    request.command = ReadCommandText(params[COMMAND_PARAM]);
    request.nullWord = ReadNullWord(params[COMMAND_PARAM]);
}

}  // namespace

void DecodeFunctionRequest(std::uint16_t function, std::uint16_t count, const HostParam* params,
                           FunctionRequest& request) {
    request.function = function;
    request.count = count;
    request.shape = CheckShape(function, count, params);
    if (request.shape != STATUS_OK)
        return;
    if (function == FN_COMMAND)
        DecodeCommand(count, params, request);
    else
        DecodeQuery(count, params, request);
}

void ReleaseFunctionRequest(FunctionRequest& request) {
    FreeKeyList(request.keys);
}
