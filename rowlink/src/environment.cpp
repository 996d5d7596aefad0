// Environments and the plain buffers they own. An environment holds a share
// of the process's ODBC environment and releases, when destroyed, every
// object still linked into it.
#include "diagnostics.h"
#include "entries.h"
#include "odbc_environment.h"
#include "records.h"

namespace rowlink {
namespace {

// Releases every object of kind still linked into environment.
void ReleaseAll(Environment& environment, Kind kind) {
    Record* record = environment.first;
    while (record != nullptr) {
        Record* next = record->next;
        if (record->kind == kind) {
            if (kind == Kind::Statement)
                ReleaseStatement(*reinterpret_cast<Statement*>(record));
            else if (kind == Kind::Query)
                ReleaseQuery(*reinterpret_cast<Query*>(record));
            else if (kind == Kind::Connection)
                ReleaseConnection(*reinterpret_cast<Connection*>(record));
            FreeRecord(record);
        }
        record = next;
    }
}

}  // namespace

RowlinkHandle ROWLINK_CALL EnvironmentCreate(std::uint32_t /*first*/, std::uint32_t /*flags*/,
                                             RowlinkModule driverModule, std::uint32_t /*last*/) {
    const SQLHENV odbc = AcquireOdbcEnvironment();
    if (odbc == SQL_NULL_HENV)
        return 0;
    auto* environment =
        reinterpret_cast<Environment*>(NewRecord(sizeof(Environment), Kind::Environment, nullptr));
    if (environment == nullptr) {
        NoteRefusal("out of memory for an environment");
        ReleaseOdbcEnvironment();
        return 0;
    }
    environment->odbc = odbc;
    environment->driverModule = driverModule;
    return HandleOf(environment);
}

void ROWLINK_CALL EnvironmentDestroy(RowlinkHandle handle) {
    auto* environment = ObjectOf<Environment>(handle, Kind::Environment);
    if (environment == nullptr)
        return;
    // Statements and queries hold ODBC statements of the connections.
    ReleaseAll(*environment, Kind::Statement);
    ReleaseAll(*environment, Kind::Query);
    ReleaseAll(*environment, Kind::Connection);
    ReleaseAll(*environment, Kind::Buffer);
    ReleaseOdbcEnvironment();
    FreeRecord(&environment->head);
}

void* ROWLINK_CALL BufferAllocate(RowlinkHandle handle, std::uint32_t size, const char* /*file*/,
                                  std::uint32_t /*line*/) {
    auto* environment = ObjectOf<Environment>(handle, Kind::Environment);
    if (environment == nullptr)
        return nullptr;
    // The caller's bytes are not cleared: they are the caller's to write.
    auto* buffer = reinterpret_cast<Buffer*>(NewRecord(offsetof(Buffer, bytes) + size, Kind::Buffer,
                                                       environment, offsetof(Buffer, bytes)));
    if (buffer == nullptr) {
        NoteRefusal("out of memory for a buffer");
        return nullptr;
    }
    return buffer->bytes;
}

void ROWLINK_CALL BufferFree(void* block) {
    if (block == nullptr)
        return;
    auto* record =
        reinterpret_cast<Record*>(static_cast<unsigned char*>(block) - offsetof(Buffer, bytes));
    if (record->kind == Kind::Buffer)
        FreeRecord(record);
}

}  // namespace rowlink
