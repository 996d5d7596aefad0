// The fields of the data-access library's objects that the driver uses, and
// the only place that reads or writes them. The fields sit at fixed byte
// offsets, unaligned where they hold an address, so they are copied byte by
// byte; a null object reads as all zero.
#pragma once

#include <cstring>

#include "../platform/data_access.h"
#include "status.h"

namespace access_fields {

// The address-sized field at offset of object; 0 for a null object.
inline AccessHandle Address(AccessHandle object, std::size_t offset) {
    AccessHandle address = 0;
    if (object != 0)
        std::memcpy(&address, reinterpret_cast<const unsigned char*>(object) + offset,
                    sizeof address);
    return address;
}

// The 32-bit field at offset of object; 0 for a null object.
inline std::uint32_t Word(AccessHandle object, std::size_t offset) {
    std::uint32_t word = 0;
    if (object != 0)
        std::memcpy(&word, reinterpret_cast<const unsigned char*>(object) + offset, sizeof word);
    return word;
}

// Lowers by one the 32-bit count at offset of object; a null object is left
// alone.
inline void LowerCount(AccessHandle object, std::size_t offset) {
    if (object == 0)
        return;
    const std::uint32_t count = Word(object, offset) - 1;
    std::memcpy(reinterpret_cast<unsigned char*>(object) + offset, &count, sizeof count);
}

}  // namespace access_fields

// The query the statement is bound to; 0 while it is bound to none.
inline AccessHandle StatementQuery(AccessHandle statement) {
    return access_fields::Address(statement, STATEMENT_QUERY_OFFSET);
}

// True when the statement's execution left a result set.
inline bool HasResultSet(AccessHandle statement) {
    return access_fields::Word(statement, STATEMENT_RESULT_SET_OFFSET) != 0;
}

// True when the statement's last move to a row failed because the data
// source could not deliver the row, not because the rows had ended.
inline bool RowsFailed(AccessHandle statement) {
    return access_fields::Word(statement, STATEMENT_ROWS_FAILED_OFFSET) != 0;
}

// The type code of the statement's first result column; false when the
// statement describes no column.
inline bool FirstColumnType(AccessHandle statement, std::uint32_t& typeCode) {
    const AccessHandle columns = access_fields::Address(statement, STATEMENT_COLUMNS_OFFSET);
    const AccessHandle first = access_fields::Address(columns, 0);
    if (first == 0)
        return false;
    typeCode = access_fields::Word(first, 0);
    return true;
}

// True when the session open on connection reads a backslash in a string
// literal as an ordinary character, as the data-access library states it.
inline bool BackslashesArePlain(AccessHandle connection) {
    return access_fields::Word(connection, CONNECTION_LITERALS_OFFSET) == LITERALS_PLAIN_BACKSLASH;
}

// The status of a statement that failed with failed: 124 instead when its
// session had been lost and could not be connected again, since the user
// then sees the failed connect it is.
inline DriverStatus StatementFailure(AccessHandle connection, DriverStatus failed) {
    return access_fields::Word(connection, CONNECTION_LOST_OFFSET) != 0 ? STATUS_CONNECT_FAILED
                                                                        : failed;
}

// How the session open on connection quotes an identifier: one of the
// QUOTING_ values, QUOTING_NONE for a connection that is not open.
inline std::uint32_t IdentifierQuoting(AccessHandle connection) {
    return access_fields::Word(connection, CONNECTION_QUOTING_OFFSET);
}

// Gives up the statement's holds on its query and that query's connection:
// their usage counts are lowered by one, the connection's first. Objects the
// statement is not bound to are left alone.
inline void ReleaseUsageHolds(AccessHandle statement) {
    const AccessHandle query = StatementQuery(statement);
    access_fields::LowerCount(access_fields::Address(query, QUERY_CONNECTION_OFFSET),
                              CONNECTION_USAGE_OFFSET);
    access_fields::LowerCount(query, QUERY_USAGE_OFFSET);
}
