// Rows in blocks behind StatementNextRow and StatementGetData: the first
// column bound column-wise to a block of text buffers (UTF-16 ones when text
// data comes through the wide API), with a status and a length for every
// row, filled by one SQLFetch per block.
#include "row_block.h"

#include <atomic>
#include <cstdlib>
#include <cstring>

#include "bit_digit.h"
#include "cut_text.h"
#include "diagnostics.h"
#include "kept_memory.h"
#include "odbc_text.h"

namespace rowlink {

namespace {

// Rows one fetch brings at the most, as many as an application's row array
// holds, and the most their buffers may take: a list's 511-byte texts fill
// every row, UTF-16 buffers (up to two units for a byte) half of them. The
// block is kept for the next result (kept_memory.h), so its size costs no
// allocation per request.
constexpr SQLULEN kBlockRows = 256;
constexpr std::size_t kBlockBytes = 256 * 1024;

}  // namespace

struct RowBlock {
    std::size_t size;        // bytes allocated for it
    std::uint32_t capacity;  // bytes of platform text (with its terminator) a row holds
    bool wide;               // the rows come as UTF-16, through the wide API
    std::size_t rowBytes;    // bytes of one row's buffer
    SQLULEN rows;            // rows one fetch brings
    SQLULEN fetched;         // rows the last fetch brought
    SQLULEN at;              // the current row within them
    SQLUSMALLINT status[kBlockRows];
    SQLLEN lengths[kBlockRows];
    char* texts;  // rows buffers of rowBytes bytes, behind the record
};

namespace {

// One block released by the statement that read it, kept for the next.
std::atomic<RowBlock*> keptBlock{nullptr};

bool CanReadInBlocks(const Statement& statement) {
    return statement.columnCount == 1 && statement.textCapacity != 0 &&
           statement.columns[0].form == ROWLINK_FORM_TEXT &&
           statement.columns[0].typeCode != ROWLINK_TYPE_FLOAT;
}

// True when the statement's data source fails rows of UTF-16 blocks that it
// delivers one at a time: MariaDB's driver (the MySQL family's) answers long
// accented texts in a block as rows it could not deliver, texts that
// SQLGetData delivers, cut as they must be.
bool FailsWideBlockRows(const Statement& statement) {
    return statement.odbcOn != nullptr && statement.odbcOn->system == LiteralSystem::MysqlFamily;
}

// Bytes of a row's buffer for texts of capacity bytes of platform text.
std::size_t RowBytes(std::uint32_t capacity, bool wide) {
#if defined(_WIN32)
    if (wide)
        return WideUnitsFor(capacity) * sizeof(wchar_t);
#else
    static_cast<void>(wide);
#endif
    return capacity;
}

// The current row's value as platform text of at most room - 1 bytes at
// text; answers the length SQLGetData would have reported.
SQLLEN RowText(const RowBlock& block, std::uint32_t room, char* text) {
    char* value = block.texts + block.at * block.rowBytes;
    const SQLLEN length = block.lengths[block.at];
#if defined(_WIN32)
    if (block.wide)
        return PlatformTextOfWide(reinterpret_cast<const wchar_t*>(value), length,
                                  block.rowBytes / sizeof(wchar_t), text, room);
#endif
    const std::size_t size = strnlen(value, room - 1);
    std::memcpy(text, value, size);
    text[size] = '\0';
    return length;
}

bool SetAttribute(SQLHSTMT odbc, SQLINTEGER attribute, SQLPOINTER value) {
    return SQL_SUCCEEDED(SQLSetStmtAttr(odbc, attribute, value, 0));
}

// Points the handle at one row per fetch again, without status or count.
void ResetRowArray(SQLHSTMT odbc) {
    SQLFreeStmt(odbc, SQL_UNBIND);
    SetAttribute(odbc, SQL_ATTR_ROW_ARRAY_SIZE, reinterpret_cast<SQLPOINTER>(SQLULEN{1}));
    SetAttribute(odbc, SQL_ATTR_ROW_STATUS_PTR, nullptr);
    SetAttribute(odbc, SQL_ATTR_ROWS_FETCHED_PTR, nullptr);
}

bool BindBlock(SQLHSTMT odbc, RowBlock& block) {
    return SetAttribute(odbc, SQL_ATTR_ROW_BIND_TYPE,
                        reinterpret_cast<SQLPOINTER>(SQLULEN{SQL_BIND_BY_COLUMN})) &&
           SetAttribute(odbc, SQL_ATTR_ROW_ARRAY_SIZE, reinterpret_cast<SQLPOINTER>(block.rows)) &&
           SetAttribute(odbc, SQL_ATTR_ROW_STATUS_PTR, block.status) &&
           SetAttribute(odbc, SQL_ATTR_ROWS_FETCHED_PTR, &block.fetched) &&
           SQL_SUCCEEDED(SQLBindCol(odbc, 1, block.wide ? SQL_C_WCHAR : SQL_C_CHAR, block.texts,
                                    static_cast<SQLLEN>(block.rowBytes), block.lengths));
}

bool IsRow(SQLUSMALLINT status) {
    return status == SQL_ROW_SUCCESS || status == SQL_ROW_SUCCESS_WITH_INFO ||
           status == SQL_ROW_ERROR;
}

RowMove MoveTo(SQLUSMALLINT status) {
    return IsRow(status) ? RowMove::OnRow : RowMove::Ended;
}

// Fetches the next block and moves to its first row.
RowMove FetchBlock(Statement& statement) {
    RowBlock& block = *statement.block;
    block.fetched = 0;
    block.at = 0;
    const SQLRETURN rc = SQLFetch(statement.odbc);
    if (rc == SQL_NO_DATA)
        return RowMove::Ended;
    if (!OdbcSucceeded(rc, SQL_HANDLE_STMT, statement.odbc))
        return RowMove::Failed;
    return block.fetched > 0 ? MoveTo(block.status[0]) : RowMove::Ended;
}

}  // namespace

void StartRowBlocks(Statement& statement) {
    if (statement.block != nullptr || !CanReadInBlocks(statement))
        return;
    const bool wide = TextDataIsWide();
    if (wide && FailsWideBlockRows(statement))
        return;
    const std::size_t rowBytes = RowBytes(statement.textCapacity, wide);
    const SQLULEN rows = rowBytes * kBlockRows <= kBlockBytes ? kBlockRows : kBlockBytes / rowBytes;
    if (rows == 0)
        return;
    RowBlock* block = TakeKept(keptBlock, sizeof(RowBlock) + rows * rowBytes);
    if (block == nullptr)
        return;
    block->capacity = statement.textCapacity;
    block->wide = wide;
    block->rowBytes = rowBytes;
    block->rows = rows;
    block->fetched = 0;
    block->at = 0;
    block->texts = reinterpret_cast<char*>(block + 1);
    if (!BindBlock(statement.odbc, *block)) {
        ResetRowArray(statement.odbc);
        KeepOrFree(keptBlock, block);
        return;
    }
    statement.block = block;
}

RowMove NextBlockRow(Statement& statement) {
    RowBlock& block = *statement.block;
    if (block.fetched == 0 || block.at + 1 >= block.fetched)
        return FetchBlock(statement);
    ++block.at;
    return MoveTo(block.status[block.at]);
}

std::uint32_t DeliverBlockText(Statement& statement, std::uint32_t capacity, char* text,
                               std::int32_t* indicator) {
    RowBlock& block = *statement.block;
    text[0] = '\0';
    if (block.status[block.at] == SQL_ROW_ERROR) {
        NoteRefusal("the data source could not deliver the value of this row");
        return ROWLINK_FAILED;
    }
    if (block.lengths[block.at] == SQL_NULL_DATA) {
        *indicator = ROWLINK_NULL_INDICATOR;
        return ROWLINK_OK;
    }
    const std::uint32_t room = capacity < block.capacity ? capacity : block.capacity;
    const SQLLEN length = RowText(block, room, text);
    if (WasCut(length, block.capacity) && capacity > block.capacity) {
        text[0] = '\0';
        NoteRefusal("the value is longer than the rows read in blocks hold");
        return ROWLINK_FAILED;
    }
    if (statement.columns[0].sqlType == SQL_BIT)
        WriteBitDigit(text, length, room);
    *indicator = WasCut(length, capacity) ? WholeLength(length)
                                          : static_cast<std::int32_t>(std::strlen(text));
    return ROWLINK_OK;
}

namespace {

// Points *text at the value of row at of the block, which the data source
// delivered, as DeliverBlockText into the block's capacity would deliver it.
void PeekDeliveredRow(const Statement& statement, RowBlock& block, SQLULEN at, const char** text,
                      std::int32_t* indicator) {
    char* value = block.texts + at * block.rowBytes;
    const SQLLEN length = block.lengths[at];
    if (length == SQL_NULL_DATA) {
        *indicator = ROWLINK_NULL_INDICATOR;
        value[0] = '\0';
    } else {
        if (statement.columns[0].sqlType == SQL_BIT)
            WriteBitDigit(value, length, block.capacity);
        const std::size_t size = strnlen(value, block.capacity - 1);
        value[size] = '\0';
        *indicator =
            WasCut(length, block.capacity) ? WholeLength(length) : static_cast<std::int32_t>(size);
    }
    *text = value;
}

}  // namespace

bool PeekBlockText(Statement& statement, std::uint32_t capacity, const char** text,
                   std::int32_t* indicator, std::uint32_t& result) {
    RowBlock& block = *statement.block;
    if (block.wide || capacity != block.capacity)
        return false;
    result = ROWLINK_OK;
    if (block.status[block.at] == SQL_ROW_ERROR) {
        NoteRefusal("the data source could not deliver the value of this row");
        result = ROWLINK_FAILED;
        char* value = block.texts + block.at * block.rowBytes;
        value[0] = '\0';
        *text = value;
        return true;
    }
    PeekDeliveredRow(statement, block, block.at, text, indicator);
    return true;
}

std::uint32_t PeekFollowingBlockRows(Statement& statement, std::uint32_t capacity,
                                     std::uint32_t room, const char** texts,
                                     std::int32_t* indicators) {
    RowBlock& block = *statement.block;
    if (block.wide || capacity != block.capacity)
        return 0;
    std::uint32_t peeked = 0;
    for (SQLULEN at = block.at + 1; peeked < room && at < block.fetched; ++at, ++peeked) {
        const SQLUSMALLINT status = block.status[at];
        if (status != SQL_ROW_SUCCESS && status != SQL_ROW_SUCCESS_WITH_INFO)
            break;
        PeekDeliveredRow(statement, block, at, &texts[peeked], &indicators[peeked]);
    }
    block.at += peeked;
    return peeked;
}

void EndRowBlocks(Statement& statement) {
    if (statement.block == nullptr)
        return;
    if (statement.odbc != SQL_NULL_HSTMT)
        ResetRowArray(statement.odbc);
    KeepOrFree(keptBlock, statement.block);
    statement.block = nullptr;
}

void FreeKeptBlock() {
    std::free(keptBlock.exchange(nullptr));
}

}  // namespace rowlink
