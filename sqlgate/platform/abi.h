// Binary-interface basics shared by every declaration that crosses a module
// boundary: the calling convention, the export marker and the widths of
// handles and addresses.
#pragma once

#include <cstddef>
#include <cstdint>

#if defined(_WIN32) && !defined(_WIN64)
#define SG_CALL __stdcall
#else
#define SG_CALL
#endif

#if defined(_WIN32)
#define SG_EXPORT
#else
#define SG_EXPORT __attribute__((visibility("default")))
#endif

// True on the 32-bit target, where every record has exactly its documented
// byte layout.
inline constexpr bool kNarrowTarget = sizeof(void*) == 4;

// What the platform loader returned for a module: an HMODULE on Windows, the
// dlopen handle elsewhere.
using HostModule = void*;

// A routine address as it travels through loaders and tables before it is
// cast to its real type.
using RawRoutine = void (*)();
