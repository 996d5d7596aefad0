// Export marker and calling convention of the host runtime's own interface.
#pragma once

#if defined(_WIN32) && !defined(_WIN64)
#define NF_CALL __stdcall
#else
#define NF_CALL
#endif

#if defined(_WIN32)
#define NF_EXPORT
#else
#define NF_EXPORT __attribute__((visibility("default")))
#endif
