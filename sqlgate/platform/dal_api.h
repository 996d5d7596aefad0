// The driver's exported entry points, by name and ordinal. Only these eight
// leave the module. While no data-access library is attached (before
// DALInit, after DALTerm or a failed start-up) DALPerform answers 110 plus
// DalStatusBase, unreported, with empty outputs; DALCallBack answers
// ACCESS_UNHANDLED and UserIdDlg FALSE; none touches anything. The session
// entry points keep working on the session table, which outlives a
// shut-down. DALPerform given a null result place answers 122 plus
// DalStatusBase, unreported, and touches nothing, whatever the state.
#pragma once

#include "abi.h"
#include "data_access.h"
#include "driver_info.h"
#include "host_services.h"
#include "windows_api.h"

using SessionId = std::uint32_t;

// A host typed value as it arrives: bytes in one of the HostValue layouts.
using HostValueBytes = unsigned char;

extern "C" {
SG_EXPORT std::uint16_t SG_CALL DALInit(DALDriverInfo* info);                      // 1
SG_EXPORT std::uint16_t SG_CALL DALTerm(DALDriverInfo* info);                      // 2
SG_EXPORT std::uint16_t SG_CALL DALOpen(std::uint32_t first, SessionId* session);  // 3
SG_EXPORT std::uint16_t SG_CALL DALClose(std::uint32_t first, SessionId session);  // 4
SG_EXPORT std::uint16_t SG_CALL DALSetContext(std::uint32_t first, SessionId session,
                                              std::uint32_t second, std::uint32_t third,
                                              std::uint32_t fourth,
                                              std::uint32_t interactive);  // 5
SG_EXPORT std::uint16_t SG_CALL DALPerform(std::uint32_t first, SessionId session,
                                           std::uint32_t function, std::uint32_t count,
                                           const std::uint32_t* lengths,
                                           const HostValueBytes* const* values,
                                           HostHandle* resultHandle,
                                           std::uint32_t* resultLength);  // 6
SG_EXPORT INT_PTR CALLBACK UserIdDlg(HWND dialog, UINT message, WPARAM wParam,
                                     LPARAM lParam);  // 7
SG_EXPORT std::uint32_t SG_CALL DALCallBack(std::uint32_t first, std::uint32_t second,
                                            std::uint32_t message, std::uint32_t fourth,
                                            LoginReply* reply);  // 8
}

// Routine types a host uses after looking the entry points up.
using DALInitRoutine = decltype(&DALInit);
using DALTermRoutine = decltype(&DALTerm);
using DALOpenRoutine = decltype(&DALOpen);
using DALCloseRoutine = decltype(&DALClose);
using DALSetContextRoutine = decltype(&DALSetContext);
using DALPerformRoutine = decltype(&DALPerform);
using DALCallBackRoutine = decltype(&DALCallBack);
