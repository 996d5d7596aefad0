// The command function: the formula's statement text is executed as written
// and the first column of its rows, if it yields any, comes back as a host
// list; the CREDITS option answers the contributor list instead.
#include "run_command.h"

#include <cstring>

#include "../core/access_calls.h"
#include "../core/access_objects.h"
#include "../core/blocks.h"
#include "../core/driver_state.h"
#include "../messages/reporting.h"
#include "../params/platform_text.h"
#include "../results/fetch_result_list.h"
#include "../results/fixed_lists.h"

namespace {

// A text of blanks and line ends only, which no data source can run.
bool IsBlank(const char* text) {
    for (; *text != '\0'; ++text) {
        if (*text != ' ' && *text != '\t' && *text != '\r' && *text != '\n')
            return false;
    }
    return true;
}

// Closes the command's result, which the data-access library reads to its
// end first so that the statement runs whole; a row that fails there fails
// the command, and the list made of the rows before it is released.
DriverStatus CloseCommandResult(const RequestContext& context, HostHandle& resultHandle,
                                std::uint32_t& resultSize) {
    if (Access().StatementClose(context.statement, ACCESS_CLOSE_MODE) == ACCESS_OK)
        return STATUS_OK;
    HostMemFree(resultHandle);
    resultHandle = 0;
    resultSize = 0;
    return STATUS_EXECUTE_FAILED;
}

// Copies the request's command text into buffer (COMMAND_TEXT_SIZE bytes),
// executes it and answers its first column, or the empty text list when it
// yields no row; the status of the text's read, 122 for a blank text or one
// the platform character set cannot hold, which is never sent; 156 when it
// fails to execute or the data source fails to deliver its first row, or a
// row past a full list.
DriverStatus ExecuteCommand(const RequestContext& context, const FunctionRequest& request,
                            char* buffer, HostHandle& resultHandle, std::uint32_t& resultSize) {
    const CommandText& command = request.command;
    if (command.status != STATUS_OK)
        return command.status;
    HostMemCopy(buffer, command.entry.text, command.entry.length);
    buffer[command.entry.length] = '\0';
    if (IsBlank(buffer))
        return STATUS_INVALID_PARAMETER;
    const DriverStatus status =
        TranslateToPlatform(buffer, COMMAND_TEXT_SIZE, STATUS_TEXT_TOO_LONG);
    if (status != STATUS_OK)
        return status;
    const AccessCalls access = Access();
    if (access.StatementExecute(context.statement, buffer) != ACCESS_OK)
        return StatementFailure(context.connection, STATUS_EXECUTE_FAILED);
    access.StatementSetForm(context.statement, ACCESS_ALL_COLUMNS, ACCESS_FORM_TEXT);
    const bool onRow = access.StatementFirstRow(context.statement) == ACCESS_OK;
    if (!onRow && RowsFailed(context.statement))
        return STATUS_EXECUTE_FAILED;
    if (onRow && HasResultSet(context.statement)) {
        const DriverStatus fetched =
            FetchResultList(context, request.function, request.nullWord, resultHandle, resultSize);
        return fetched == STATUS_OK ? CloseCommandResult(context, resultHandle, resultSize)
                                    : fetched;
    }
    return WriteEmptyTextList(resultHandle, resultSize);
}

DriverStatus PerformCommand(const RequestContext& context, const FunctionRequest& request,
                            HostHandle& resultHandle, std::uint32_t& resultSize) {
    if (request.shape != STATUS_OK)
        return request.shape;
    if (request.commandOptionsStatus != STATUS_OK)
        return request.commandOptionsStatus;
    if (request.commandOptions.credits != 0)
        return WriteContributorList(resultHandle, resultSize);
    auto* buffer = static_cast<char*>(BlockAlloc(COMMAND_TEXT_SIZE));
    if (buffer == nullptr)
        return STATUS_NO_MEMORY;
    const DriverStatus status = ExecuteCommand(context, request, buffer, resultHandle, resultSize);
    BlockFree(buffer, COMMAND_TEXT_SIZE);
    return status;
}

}  // namespace

DriverStatus RunCommand(RequestContext& context, const FunctionRequest& request,
                        HostHandle& resultHandle, std::uint32_t& resultSize) {
    DriverStatus status = PerformCommand(context, request, resultHandle, resultSize);
    if (status != STATUS_OK)
        ReportStatus(status);
    return status;
}
