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
#include "../params/options.h"
#include "../params/platform_text.h"
#include "../params/text_readers.h"
#include "../results/fetch_result_list.h"
#include "../results/fixed_lists.h"

namespace {

// Positions of the parameters, counted from the fourth.
constexpr std::uint16_t COMMAND_PARAM = 0;
constexpr std::uint16_t OPTIONS_PARAM = 1;

DriverStatus CheckParameters(std::uint16_t count, const HostParam* params) {
    const auto given = static_cast<std::int16_t>(count);
    if (given < 1)
        return STATUS_TOO_FEW_PARAMETERS;
    if (given > 2)
        return STATUS_TOO_MANY_PARAMETERS;
    return params[COMMAND_PARAM].length == 0 ? STATUS_INVALID_PARAMETER : STATUS_OK;
}

// A text of blanks and line ends only, which no data source can run.
bool IsBlank(const char* text) {
    for (; *text != '\0'; ++text) {
        if (*text != ' ' && *text != '\t' && *text != '\r' && *text != '\n')
            return false;
    }
    return true;
}

// Executes the host text in buffer and answers its first column, or the
// empty text list when it yields no row; 122 for a blank text or one the
// platform character set cannot hold, which is never sent; 156 when it fails to execute or the data
// source fails to deliver its first row.
DriverStatus ExecuteCommand(const RequestContext& context, std::uint16_t function,
                            const HostParam& command, char* buffer, HostHandle& resultHandle,
                            std::uint32_t& resultSize) {
    DriverStatus status = ReadTextEntries(command, true, COMMAND_TEXT_SIZE, buffer);
    if (status != STATUS_OK)
        return status;
    if (IsBlank(buffer))
        return STATUS_INVALID_PARAMETER;
    status = TranslateToPlatform(buffer, COMMAND_TEXT_SIZE, STATUS_TEXT_TOO_LONG);
    if (status != STATUS_OK)
        return status;
    const AccessCalls access = Access();
    if (access.StatementExecute(context.statement, buffer) != ACCESS_OK)
        return STATUS_EXECUTE_FAILED;
    access.StatementSetForm(context.statement, ACCESS_ALL_COLUMNS, ACCESS_FORM_TEXT);
    const bool onRow = access.StatementFirstRow(context.statement) == ACCESS_OK;
    if (!onRow && RowsFailed(context.statement))
        return STATUS_EXECUTE_FAILED;
    if (onRow && HasResultSet(context.statement))
        return FetchResultList(context, function, command, resultHandle, resultSize);
    return WriteEmptyTextList(resultHandle, resultSize);
}

DriverStatus PerformCommand(const RequestContext& context, std::uint16_t function,
                            std::uint16_t count, const HostParam* params, HostHandle& resultHandle,
                            std::uint32_t& resultSize) {
    DriverStatus status = CheckParameters(count, params);
    if (status != STATUS_OK)
        return status;
    if (count == 2) {
        CommandOptions options{};
        status = ReadCommandOptions(params[OPTIONS_PARAM], options);
        if (status != STATUS_OK)
            return status;
        if (options.credits != 0)
            return WriteContributorList(resultHandle, resultSize);
    }
    auto* buffer = static_cast<char*>(BlockAlloc(COMMAND_TEXT_SIZE));
    if (buffer == nullptr)
        return STATUS_NO_MEMORY;
    status =
        ExecuteCommand(context, function, params[COMMAND_PARAM], buffer, resultHandle, resultSize);
    BlockFree(buffer, COMMAND_TEXT_SIZE);
    return status;
}

}  // namespace

DriverStatus RunCommand(RequestContext& context, std::uint16_t function, std::uint16_t count,
                        const HostParam* params, HostHandle& resultHandle,
                        std::uint32_t& resultSize) {
    DriverStatus status =
        PerformCommand(context, function, count, params, resultHandle, resultSize);
    if (status != STATUS_OK)
        ReportStatus(status);
    return status;
}
