// The ODBC headers, preceded on Windows by the system header they rely on.
#pragma once

#if defined(_WIN32)
#include <windows.h>
#endif
#include <sql.h>
#include <sqlext.h>
