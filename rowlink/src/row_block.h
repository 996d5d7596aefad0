// Rows in blocks: once a single-column result of texts has moved past its
// second row, its column is bound to buffers for many rows, so that one
// SQLFetch brings a block of rows and each value is delivered from memory.
// The first two rows come one fetch each: a result of one row (a lookup's)
// ends at the second fetch, and binding a row array for it would cost more
// calls than the rows it brings.
#pragma once

#include <cstdint>

#include "records.h"

namespace rowlink {

// Reads the rest of the statement's rows in blocks when its result allows
// it: one column, delivered as text (through SQL_C_WCHAR when text data
// comes through the wide API, else SQL_C_CHAR), into a capacity no larger
// than the one its first row was asked for (textCapacity). Otherwise, when
// the data source refuses, or through the wide API from a data source that
// fails rows of such blocks (MariaDB's), rows stay one fetch each.
void StartRowBlocks(Statement& statement);

// Moves to the next row of the block, fetching the next block when this one
// is used up.
RowMove NextBlockRow(Statement& statement);

// Delivers the current row's value from the block, as SQLGetData into
// capacity bytes would: at most capacity - 1 bytes, zero-terminated, the
// indicator receiving their number, a cut value's whole length, or
// ROWLINK_NULL_INDICATOR. ROWLINK_FAILED
// for a row the data source failed to deliver, and for a value the block cut
// that is asked for into more room than the block holds.
std::uint32_t DeliverBlockText(Statement& statement, std::uint32_t capacity, char* text,
                               std::int32_t* indicator);

// The current row's value as DeliverBlockText into capacity bytes would
// deliver it, without a copy: *text points into the block. False when that
// cannot be (the value is UTF-16 in the block, or capacity is not the
// block's own), and DeliverBlockText must copy it.
bool PeekBlockText(Statement& statement, std::uint32_t capacity, const char** text,
                   std::int32_t* indicator, std::uint32_t& result);

// After PeekBlockText delivered the current row: points texts and
// indicators at the values of up to room rows after it that the block holds,
// each as PeekBlockText would, and makes the last of them the current row.
// It stops before a row the data source failed to deliver and at the end of
// the block, so that the next move reaches those as NextBlockRow does.
// Answers the rows pointed at; 0 when PeekBlockText could not point at them.
std::uint32_t PeekFollowingBlockRows(Statement& statement, std::uint32_t capacity,
                                     std::uint32_t room, const char** texts,
                                     std::int32_t* indicators);

// Unbinds the column, returns the handle to one row per fetch and gives the
// block back, to be kept for the next statement that reads blocks; nothing
// when the statement reads no blocks.
void EndRowBlocks(Statement& statement);

// Frees the block kept for the next statement.
void FreeKeptBlock();

}  // namespace rowlink
