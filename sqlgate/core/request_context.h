// The record that carries one request's data-access objects and statement
// buffer from the dispatcher to the builders and the result assembly.
#pragma once

#include "../platform/data_access.h"

inline constexpr std::uint16_t FN_LOOKUP = 0;
inline constexpr std::uint16_t FN_COLUMN = 1;
inline constexpr std::uint16_t FN_COMMAND = 2;

inline constexpr std::uint32_t STATEMENT_TEXT_SIZE = 8000;

// The command buffer: at most 8000 characters and the terminator.
inline constexpr std::uint32_t COMMAND_TEXT_SIZE = 8001;

// All fields zero at the start of a request; the dispatcher releases what
// they refer to when the request ends.
struct RequestContext {
    char* textBuffer = nullptr;  // STATEMENT_TEXT_SIZE bytes from BufferAllocate
    AccessHandle environment = 0;
    AccessHandle connection = 0;
    AccessHandle query = 0;
    AccessHandle statement = 0;
};
