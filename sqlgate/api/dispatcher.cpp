// The request dispatcher: one @Db function from the host's call to the
// host's result. It connects with the first three parameters, hands the rest
// to the query builder or the command runner, and releases every object the
// request made.
#include <cstring>

#include "../connect/connect.h"
#include "../core/access_calls.h"
#include "../core/access_objects.h"
#include "../core/blocks.h"
#include "../core/driver_state.h"
#include "../core/request_context.h"
#include "../core/secrets.h"
#include "../core/session_table.h"
#include "../params/function_request.h"
#include "../params/platform_text.h"
#include "../params/text_readers.h"
#include "../platform/dal_api.h"
#include "../sql/run_command.h"
#include "../sql/run_query.h"
#include "interface_status.h"

namespace {

constexpr const char* STATEMENT_BUFFER_FILE = "dal_api";
constexpr std::uint32_t STATEMENT_BUFFER_LINE = 880;
constexpr std::uint16_t CONNECTION_PARAMETERS = 3;
constexpr const char* SILENT_WORD = "silent";

// The parameters as the host hands them: count length words and count value
// addresses.
struct HostArguments {
    const std::uint32_t* lengths;
    const HostValueBytes* const* values;

    HostParam At(std::uint16_t i) const { return {lengths[i], values[i]}; }
};

// The connection texts of one request, in the platform character set.
struct ConnectionTexts {
    char dataSource[PARAM_TEXT_SIZE];
    char firstOption[PARAM_TEXT_SIZE];
    char secondOption[PARAM_TEXT_SIZE];
    char userIds[PARAM_TEXT_SIZE];
    char passwords[PARAM_TEXT_SIZE];
    std::uint32_t silent;
};

// Translates the text a reader left in buffer to platform text in place
// when the read answered 0; answers the read's status, 127 when the
// translation would not fit the buffer (it is never passed on cut), or 122
// when the platform character set cannot hold the text.
DriverStatus TranslateReadText(DriverStatus read, char* buffer) {
    if (read != STATUS_OK)
        return read;
    return TranslateToPlatform(buffer, PARAM_TEXT_SIZE, STATUS_TEXT_TOO_LONG);
}

// Reads the data source, the silent flag, the user IDs and the passwords
// from the first three parameters: 0, 122 or 127. The option texts are
// empty again afterwards.
DriverStatus ReadConnectionTexts(const HostArguments& arguments, ConnectionTexts& texts) {
    const HostParam dataSource = arguments.At(0);
    DriverStatus status = TranslateReadText(
        ReadTextEntries(dataSource, true, PARAM_TEXT_SIZE, texts.dataSource), texts.dataSource);
    if (status == STATUS_OK)
        status = TranslateReadText(ReadTextEntry(dataSource, 2, PARAM_TEXT_SIZE, texts.firstOption),
                                   texts.firstOption);
    if (status == STATUS_OK)
        status = TranslateReadText(
            ReadTextEntry(dataSource, 3, PARAM_TEXT_SIZE, texts.secondOption), texts.secondOption);
    if (status != STATUS_OK)
        return status;
    texts.silent = HostTextCompare(texts.firstOption, SILENT_WORD) == 0 ||
                   HostTextCompare(texts.secondOption, SILENT_WORD) == 0;
    texts.firstOption[0] = '\0';
    texts.secondOption[0] = '\0';
    status = TranslateReadText(
        ReadTextEntries(arguments.At(1), false, PARAM_TEXT_SIZE, texts.userIds), texts.userIds);
    if (status == STATUS_OK)
        status = TranslateReadText(
            ReadTextEntries(arguments.At(2), false, PARAM_TEXT_SIZE, texts.passwords),
            texts.passwords);
    return status;
}

// Parameters first to first + count - 1 as length and value pairs, in a
// block the caller frees; null when count is 0 or the block cannot be had.
HostParam* CollectParameters(const HostArguments& arguments, std::uint16_t first,
                             std::uint16_t count) {
    auto* params =
        static_cast<HostParam*>(BlockAlloc(static_cast<std::uint32_t>(count * sizeof(HostParam))));
    for (std::uint16_t i = 0; params != nullptr && i < count; ++i)
        params[i] = arguments.At(static_cast<std::uint16_t>(first + i));
    return params;
}

// Decodes the parameters from the fourth on and runs the database function
// over them.
DriverStatus RunFunction(RequestContext& context, std::uint16_t function, std::uint16_t count,
                         const HostArguments& arguments, HostHandle& resultHandle,
                         std::uint32_t& resultSize) {
    const auto rest = static_cast<std::uint16_t>(count - CONNECTION_PARAMETERS);
    HostParam* params = CollectParameters(arguments, CONNECTION_PARAMETERS, rest);
    if (rest != 0 && params == nullptr)
        return STATUS_NO_MEMORY;
    FunctionRequest request;
    DecodeFunctionRequest(function, rest, params, request);
    const DriverStatus status = function == FN_COMMAND
                                    ? RunCommand(context, request, resultHandle, resultSize)
                                    : RunQuery(context, request, resultHandle, resultSize);
    ReleaseFunctionRequest(request);
    BlockFree(params);
    return status;
}

// Closes and destroys the statement after releasing its hold on its query
// and that query's connection.
void ReleaseStatement(AccessHandle statement) {
    const AccessCalls access = Access();
    ReleaseUsageHolds(statement);
    access.StatementClose(statement, ACCESS_CLOSE_MODE);
    access.StatementDestroy(statement);
}

// Releases what the request made, in the order the library expects; the
// query object goes with its connection.
void ReleaseRequest(const RequestContext& context) {
    const AccessCalls access = Access();
    if (context.textBuffer != nullptr)
        access.BufferFree(context.textBuffer);
    if (context.statement != 0)
        ReleaseStatement(context.statement);
    if (context.connection != 0)
        access.ConnectionDestroy(context.connection);
    if (context.environment != 0)
        access.EnvironmentDestroy(context.environment);
}

// Whether every one of the count parameters can be read: both arrays are
// there, and no value with a nonzero length is missing.
bool ArgumentsReadable(std::uint16_t count, const HostArguments& arguments) {
    if (arguments.lengths == nullptr || arguments.values == nullptr)
        return false;
    for (std::uint16_t i = 0; i < count; ++i) {
        if (arguments.values[i] == nullptr && arguments.lengths[i] != 0)
            return false;
    }
    return true;
}

DriverStatus CheckRequest(SessionId session, std::uint16_t function, std::uint16_t count,
                          const HostArguments& arguments) {
    const DriverStatus status = SessionFind(session);
    if (status != STATUS_OK)
        return status;
    if (function != FN_LOOKUP && function != FN_COLUMN && function != FN_COMMAND)
        return STATUS_UNKNOWN_FUNCTION;
    if (count < CONNECTION_PARAMETERS)
        return STATUS_TOO_FEW_PARAMETERS;
    return ArgumentsReadable(count, arguments) ? STATUS_OK : STATUS_INVALID_PARAMETER;
}

}  // namespace

std::uint16_t SG_CALL DALPerform(std::uint32_t /*first*/, SessionId session, std::uint32_t function,
                                 std::uint32_t count, const std::uint32_t* lengths,
                                 const HostValueBytes* const* values, HostHandle* resultHandle,
                                 std::uint32_t* resultLength) {
    if (resultHandle == nullptr || resultLength == nullptr)
        return UnreportedInterfaceStatus(STATUS_INVALID_PARAMETER);
    *resultHandle = 0;
    *resultLength = 0;
    const std::shared_lock<std::shared_mutex> held(EntryLock());
    if (!AccessAttached())
        return UnreportedInterfaceStatus(STATUS_SESSION_NOT_OPEN);
    ConnectionTexts texts;
    std::memset(&texts, 0, sizeof texts);
    RequestContext context;
    const AccessCalls access = Access();
    context.environment =
        access.EnvironmentCreate(0, ACCESS_ENVIRONMENT_FLAGS, Driver().driverModule, 0);
    context.textBuffer = static_cast<char*>(access.BufferAllocate(
        context.environment, STATEMENT_TEXT_SIZE, STATEMENT_BUFFER_FILE, STATEMENT_BUFFER_LINE));

    const auto code = static_cast<std::uint16_t>(function);
    const auto given = static_cast<std::uint16_t>(count);
    const HostArguments arguments{lengths, values};
    DriverStatus status = context.environment == 0 || context.textBuffer == nullptr
                              ? STATUS_NO_MEMORY
                              : CheckRequest(session, code, given, arguments);
    if (status == STATUS_OK)
        status = ReadConnectionTexts(arguments, texts);
    if (status == STATUS_OK)
        status = ConnectDataSource(texts.dataSource, texts.firstOption, texts.secondOption, session,
                                   texts.userIds, texts.passwords, texts.silent, context);
    WipeSecret(texts.userIds, sizeof texts.userIds);
    WipeSecret(texts.passwords, sizeof texts.passwords);
    if (status == STATUS_OK)
        status = RunFunction(context, code, given, arguments, *resultHandle, *resultLength);
    ReleaseRequest(context);
    return InterfaceStatus(status);
}
