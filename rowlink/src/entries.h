// The entries of rowlink's table, as the dispatcher hands them out. Every
// handle argument is checked for its kind; a wrong or null one fails the
// call (ROWLINK_FAILED, a null handle, or nothing done).
#pragma once

#include "rowlink/access_api.h"

namespace rowlink {

// Environments own every object made in them and the buffers; destroying
// one releases whatever of it is still alive. driverModule is the module
// whose DALCallBack answers login requests.
RowlinkHandle ROWLINK_CALL EnvironmentCreate(std::uint32_t first, std::uint32_t flags,
                                             RowlinkModule driverModule, std::uint32_t last);
void ROWLINK_CALL EnvironmentDestroy(RowlinkHandle environment);
void* ROWLINK_CALL BufferAllocate(RowlinkHandle environment, std::uint32_t size, const char* file,
                                  std::uint32_t line);
void ROWLINK_CALL BufferFree(void* block);

RowlinkHandle ROWLINK_CALL ConnectionCreate(RowlinkHandle environment);
std::uint32_t ROWLINK_CALL ConnectionOpen(RowlinkHandle connection,
                                          const RowlinkConnectRequest* request,
                                          std::uint32_t silent, std::uint32_t last);
void ROWLINK_CALL ConnectionDestroy(RowlinkHandle connection);

RowlinkHandle ROWLINK_CALL QueryCreate(RowlinkHandle environment);
std::uint32_t ROWLINK_CALL QueryBindConnection(RowlinkHandle query, RowlinkHandle connection);
std::uint32_t ROWLINK_CALL QuerySetText(RowlinkHandle query, const char* text,
                                        std::uint16_t length);

RowlinkHandle ROWLINK_CALL StatementCreate(RowlinkHandle environment);
void ROWLINK_CALL StatementDestroy(RowlinkHandle statement);
std::uint32_t ROWLINK_CALL StatementBindQuery(RowlinkHandle statement, RowlinkHandle query);
std::uint32_t ROWLINK_CALL StatementClose(RowlinkHandle statement, std::uint32_t mode);
std::uint32_t ROWLINK_CALL StatementCheckColumn(RowlinkHandle statement, std::uint32_t* value);
std::uint32_t ROWLINK_CALL StatementExecute(RowlinkHandle statement, const char* text);
std::uint32_t ROWLINK_CALL StatementFirstRow(RowlinkHandle statement);
std::uint32_t ROWLINK_CALL StatementNextRow(RowlinkHandle statement);
std::uint32_t ROWLINK_CALL StatementSetForm(RowlinkHandle statement, std::int32_t column,
                                            std::uint32_t form);
std::uint32_t ROWLINK_CALL StatementGetData(RowlinkHandle statement, std::uint32_t column,
                                            std::uint32_t capacity, void* buffer,
                                            std::int32_t* indicator);

}  // namespace rowlink
