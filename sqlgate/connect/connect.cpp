// Opening the request's connection: the connection, query and statement
// objects are created and bound, and the data source is opened with one
// ConnectRequest, whose credentials (its user IDs and passwords, the only
// secrets it holds) are wiped once the library has answered.
#include "connect.h"

#include <cstring>

#include "../core/access_calls.h"
#include "../core/driver_state.h"
#include "../core/secrets.h"
#include "../messages/reporting.h"

namespace {

void CopyUnlessEmpty(char* area, const char* text) {
    if (text[0] != '\0')
        HostTextCopy(area, text);
}

// Writes the record's texts; request is all zero beforehand.
void FillConnectRequest(ConnectRequest& request, const char* dataSource, const char* firstOption,
                        const char* secondOption, SessionId session, const char* userIds,
                        const char* passwords) {
    request.sessionId = session;
    HostTextCopy(request.dataSource, dataSource);
    CopyUnlessEmpty(request.firstOption, firstOption);
    CopyUnlessEmpty(request.secondOption, secondOption);
    HostTextCopy(request.userIds, userIds);
    HostTextCopy(request.passwords, passwords);
}

// The status of ConnectionOpen's answer: 0 unless it failed (124) or was
// cancelled (152). A cancel after the login callback declined to prompt is
// 153 when the request gave no password, and 124 when it gave one: the data
// source refused it. Consumes the driver's mark of a declined prompt.
DriverStatus OpenStatus(std::uint32_t answer, const char* passwords) {
    if (answer == ACCESS_FAILED)
        return STATUS_CONNECT_FAILED;
    if (answer != ACCESS_CANCELLED)
        return STATUS_OK;
    ThreadState& thread = ThisThread();
    const bool refused = thread.promptRefused != 0;
    thread.promptRefused = 0;
    if (!refused)
        return STATUS_CONNECT_CANCELLED;
    return passwords[0] != '\0' ? STATUS_CONNECT_FAILED : STATUS_LOGIN_REFUSED;
}

}  // namespace

DriverStatus ConnectDataSource(const char* dataSource, const char* firstOption,
                               const char* secondOption, SessionId session, const char* userIds,
                               const char* passwords, std::uint32_t silent,
                               RequestContext& context) {
    ConnectRequest request;
    std::memset(&request, 0, sizeof request);
    ThisThread().promptRefused = 0;
    const AccessCalls access = Access();
    context.connection = access.ConnectionCreate(context.environment);
    context.query = access.QueryCreate(context.environment);
    context.statement = access.StatementCreate(context.environment);
    DriverStatus status = STATUS_CONNECT_FAILED;
    if (context.statement != 0) {
        access.QueryBindConnection(context.query, context.connection);
        access.StatementBindQuery(context.statement, context.query);
        FillConnectRequest(request, dataSource, firstOption, secondOption, session, userIds,
                           passwords);
        HostTextCopy(ThisThread().promptDataSource, dataSource);
        status =
            OpenStatus(access.ConnectionOpen(context.connection, &request, silent, 0), passwords);
        WipeSecret(request.userIds, sizeof request.userIds);
        WipeSecret(request.passwords, sizeof request.passwords);
    }
    if (status != STATUS_OK && !IsReported(status))
        ReportStatus(status);
    return status;
}
