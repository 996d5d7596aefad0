// The scripted data-access library: heap records with the fields the driver
// reads at their documented offsets, entries that answer what the current
// script says, and a record of every call in the order it was made.
#include "scripted_access.h"

#include <dlfcn.h>

#include <algorithm>
#include <cstdlib>
#include <memory>

namespace scripted {
namespace {

enum class Kind { Environment, Buffer, Connection, Query, Statement };

// Bytes of every object record: room beyond the last field the driver reads.
constexpr std::size_t RECORD_SIZE = 128;

// Byte that fills a login reply before it is handed to the driver's callback.
constexpr char REPLY_GARBAGE = 'Z';

using CallBackRoutine = std::uint32_t(ROWLINK_CALL*)(std::uint32_t first, std::uint32_t second,
                                                     std::uint32_t message, std::uint32_t fourth,
                                                     RowlinkLoginReply* reply);

// One live object. Its handle is the address of its record (for a buffer,
// of the block itself); the column description array a statement's record
// points to lives here, so it stays put while the object does.
struct Object {
    Kind kind;
    std::uint32_t number;
    RowlinkHandle environment;  // the one it was made in; 0 for an environment
    void* record;
    RowlinkModule driverModule = nullptr;  // environments
    std::uint32_t description[4] = {};     // statements: type code first
    const void* columns[1] = {};
    std::uint32_t form = ROWLINK_FORM_TEXT;
    std::size_t row = 0;
    std::vector<std::string> peeked;  // statements: the values StatementPeekText/Rows point at

    Object(Kind k, std::uint32_t n, RowlinkHandle env, void* r)
        : kind(k), number(n), environment(env), record(r) {}
    ~Object() { std::free(record); }
    Object(const Object&) = delete;
    Object& operator=(const Object&) = delete;

    RowlinkHandle Handle() const { return reinterpret_cast<RowlinkHandle>(record); }
};

struct Library {
    Script script;
    std::vector<Call> calls;
    std::map<RowlinkHandle, std::unique_ptr<Object>> objects;
    std::uint32_t created = 0;
    RowlinkConnectRequest lastRequest{};
    RowlinkLoginReply lastReply{};
    std::uint32_t lastCallBackAnswer = 0;
    std::string lastQueryText;
    std::string lastExecuteText;
};

Library& State() {
    static Library library;
    return library;
}

Object* Find(RowlinkHandle handle) {
    auto found = State().objects.find(handle);
    return found == State().objects.end() ? nullptr : found->second.get();
}

std::string Number(std::int64_t value) {
    return std::to_string(value);
}

// A handle as "h<n>"; a handle that names no live object as "stale".
std::string Handle(RowlinkHandle handle) {
    if (handle == 0)
        return "0";
    const Object* object = Find(handle);
    return object == nullptr ? "stale" : std::string("h").append(Number(object->number));
}

std::string Text(const char* text) {
    return text == nullptr ? "0" : text;
}

std::string Place(const void* place, const char* role) {
    return place == nullptr ? "0" : role;
}

void Record(const char* entry, std::vector<std::string> args) {
    State().calls.push_back({entry, std::move(args)});
}

// The scripted answer for entry, or natural when the script names none.
std::uint32_t Answer(const char* entry, std::uint32_t natural) {
    const auto& answers = State().script.answers;
    auto found = answers.find(entry);
    return found == answers.end() ? natural : found->second;
}

bool CreationFails(const char* entry) {
    const auto& names = State().script.failCreate;
    return std::find(names.begin(), names.end(), entry) != names.end();
}

// Makes an object of kind in environment, with a zeroed block of size bytes
// as its record; answers 0 when the script makes entry fail.
Object* Create(const char* entry, Kind kind, RowlinkHandle environment, std::size_t size) {
    if (CreationFails(entry))
        return nullptr;
    void* record = std::calloc(1, std::max<std::size_t>(size, 1));
    auto object = std::make_unique<Object>(kind, ++State().created, environment, record);
    Object* made = object.get();
    State().objects[made->Handle()] = std::move(object);
    return made;
}

void Destroy(RowlinkHandle handle) {
    State().objects.erase(handle);
}

void DescribeFirstColumn(Object& statement) {
    statement.description[0] = State().script.typeCode;
    statement.columns[0] = statement.description;
    SetObjectAddress(statement.Handle(), ROWLINK_STATEMENT_COLUMNS,
                     reinterpret_cast<RowlinkHandle>(statement.columns));
}

const Row* CurrentRow(const Object& statement) {
    const auto& rows = State().script.rows;
    return statement.row < rows.size() ? &rows[statement.row] : nullptr;
}

// Answers a move of the statement onto its current row: ROWLINK_OK on a
// row, ROWLINK_FAILED at the end, or on the script's failing row, which
// sets the rows-failed field and ends the rows.
std::uint32_t ArriveAtRow(Object& statement) {
    const bool fails = statement.row == State().script.failingRow;
    if (fails)
        statement.row = State().script.rows.size();
    SetObjectWord(statement.Handle(), ROWLINK_STATEMENT_ROWS_FAILED, fails ? 1 : 0);
    return CurrentRow(statement) != nullptr ? ROWLINK_OK : ROWLINK_FAILED;
}

// The live object whose address object holds at offset; 0 when object is
// not live or the address names no live object.
RowlinkHandle BoundObject(RowlinkHandle object, std::size_t offset) {
    if (Find(object) == nullptr)
        return 0;
    const RowlinkHandle bound = ObjectAddress(object, offset);
    return Find(bound) == nullptr ? 0 : bound;
}

std::string UsageText(const char* name, RowlinkHandle object, std::size_t offset) {
    return std::string(name) + "=" + (object == 0 ? "none" : Number(ObjectWord(object, offset)));
}

void RaiseUsage(RowlinkHandle object, std::size_t offset) {
    if (object != 0)
        SetObjectWord(object, offset, ObjectWord(object, offset) + 1);
}

bool SameText(const char* field, std::size_t size, const std::string& expected) {
    return std::string(field, strnlen(field, size)) == expected;
}

bool HoldsExpectedCredentials(const char* userId, std::size_t userSize, const char* password,
                              std::size_t passwordSize) {
    const Script& script = State().script;
    return SameText(userId, userSize, script.expectedUserId) &&
           SameText(password, passwordSize, script.expectedPassword);
}

// Sends the login request to the DALCallBack of the driver module that the
// connection's environment was made with, and judges the reply.
std::uint32_t AskDriverForLogin(const Object& connection) {
    const Object* environment = Find(connection.environment);
    void* routine = environment == nullptr || environment->driverModule == nullptr
                        ? nullptr
                        : dlsym(environment->driverModule, "DALCallBack");
    if (routine == nullptr)
        return ROWLINK_FAILED;
    RowlinkLoginReply& reply = State().lastReply;
    std::memset(&reply, REPLY_GARBAGE, sizeof reply);
    reply.userId[sizeof reply.userId - 1] = '\0';
    reply.password[sizeof reply.password - 1] = '\0';
    const std::uint32_t answer =
        reinterpret_cast<CallBackRoutine>(routine)(0, 0, ROWLINK_LOGIN_REQUEST, 0, &reply);
    State().lastCallBackAnswer = answer;
    if (answer == ROWLINK_CANCELLED)
        return ROWLINK_CANCELLED;
    const bool accepted =
        answer == ROWLINK_OK && HoldsExpectedCredentials(reply.userId, sizeof reply.userId,
                                                         reply.password, sizeof reply.password);
    return accepted ? ROWLINK_OK : ROWLINK_FAILED;
}

std::uint32_t OpenWithLogin(const Object& connection, const RowlinkConnectRequest* request,
                            std::uint32_t silent) {
    if (!State().script.loginRequired)
        return ROWLINK_OK;
    if (request != nullptr &&
        HoldsExpectedCredentials(request->userIds, sizeof request->userIds, request->passwords,
                                 sizeof request->passwords))
        return ROWLINK_OK;
    if (silent != 0)
        return ROWLINK_FAILED;
    return AskDriverForLogin(connection);
}

void DeliverText(const Row& row, std::uint32_t capacity, void* buffer, std::int32_t* indicator) {
    std::uint32_t length = 0;
    if (capacity > 0 && buffer != nullptr) {
        length = static_cast<std::uint32_t>(std::min<std::size_t>(row.text.size(), capacity - 1));
        std::memcpy(buffer, row.text.data(), length);
        static_cast<char*>(buffer)[length] = '\0';
    }
    // As the real library: the bytes delivered (up to a zero byte), or a cut
    // text's whole length.
    const bool cut = row.text.size() >= capacity;
    if (indicator != nullptr)
        *indicator = static_cast<std::int32_t>(
            cut || buffer == nullptr ? row.text.size() : std::strlen(static_cast<char*>(buffer)));
}

void DeliverTimeRecord(const Row& row, std::uint32_t capacity, void* buffer,
                       std::int32_t* indicator) {
    std::uint32_t written = 0;
    auto* bytes = static_cast<unsigned char*>(buffer);
    for (std::uint16_t field : row.time) {
        if (buffer == nullptr || written + 2 > capacity)
            break;
        bytes[written++] = static_cast<unsigned char>(field & 0xFF);
        bytes[written++] = static_cast<unsigned char>(field >> 8);
    }
    if (indicator != nullptr)
        *indicator = static_cast<std::int32_t>(written);
}

// The entries of the table.

RowlinkHandle ROWLINK_CALL EnvironmentCreate(std::uint32_t first, std::uint32_t flags,
                                             RowlinkModule driverModule, std::uint32_t last) {
    Object* environment = Create("EnvironmentCreate", Kind::Environment, 0, RECORD_SIZE);
    if (environment != nullptr)
        environment->driverModule = driverModule;
    Record("EnvironmentCreate",
           {Number(first), Number(flags), Place(driverModule, "module"), Number(last)});
    return environment == nullptr ? 0 : environment->Handle();
}

void ROWLINK_CALL EnvironmentDestroy(RowlinkHandle environment) {
    Record("EnvironmentDestroy", {Handle(environment)});
    auto& objects = State().objects;
    std::erase_if(objects, [environment](const auto& entry) {
        return entry.second->kind == Kind::Query && entry.second->environment == environment;
    });
    Destroy(environment);
}

void* ROWLINK_CALL BufferAllocate(RowlinkHandle environment, std::uint32_t size, const char* file,
                                  std::uint32_t line) {
    Object* buffer = Create("BufferAllocate", Kind::Buffer, environment, size);
    Record("BufferAllocate", {Handle(environment), Number(size), Text(file), Number(line)});
    return buffer == nullptr ? nullptr : buffer->record;
}

void ROWLINK_CALL BufferFree(void* block) {
    const auto handle = reinterpret_cast<RowlinkHandle>(block);
    Record("BufferFree", {Handle(handle)});
    Destroy(handle);
}

RowlinkHandle ROWLINK_CALL ConnectionCreate(RowlinkHandle environment) {
    Object* connection = Create("ConnectionCreate", Kind::Connection, environment, RECORD_SIZE);
    Record("ConnectionCreate", {Handle(environment)});
    return connection == nullptr ? 0 : connection->Handle();
}

std::uint32_t ROWLINK_CALL ConnectionOpen(RowlinkHandle connection,
                                          const RowlinkConnectRequest* request,
                                          std::uint32_t silent, std::uint32_t last) {
    Record("ConnectionOpen",
           {Handle(connection), Place(request, "request"), Number(silent), Number(last)});
    State().lastRequest = request == nullptr ? RowlinkConnectRequest{} : *request;
    const Object* object = Find(connection);
    if (object == nullptr)
        return Answer("ConnectionOpen", ROWLINK_FAILED);
    const std::uint32_t result = State().script.answers.contains("ConnectionOpen")
                                     ? Answer("ConnectionOpen", ROWLINK_FAILED)
                                     : OpenWithLogin(*object, request, silent);
    SetObjectWord(connection, ROWLINK_CONNECTION_LITERALS,
                  result == ROWLINK_OK ? State().script.literals : ROWLINK_LITERALS_UNKNOWN);
    SetObjectWord(connection, ROWLINK_CONNECTION_QUOTING,
                  result == ROWLINK_OK ? State().script.quoting : ROWLINK_QUOTING_NONE);
    return result;
}

void ROWLINK_CALL ConnectionDestroy(RowlinkHandle connection) {
    Record("ConnectionDestroy", {Handle(connection)});
    Destroy(connection);
}

RowlinkHandle ROWLINK_CALL QueryCreate(RowlinkHandle environment) {
    Object* query = Create("QueryCreate", Kind::Query, environment, RECORD_SIZE);
    Record("QueryCreate", {Handle(environment)});
    return query == nullptr ? 0 : query->Handle();
}

std::uint32_t ROWLINK_CALL QueryBindConnection(RowlinkHandle query, RowlinkHandle connection) {
    Record("QueryBindConnection", {Handle(query), Handle(connection)});
    if (Find(query) == nullptr)
        return Answer("QueryBindConnection", ROWLINK_FAILED);
    SetObjectAddress(query, ROWLINK_QUERY_CONNECTION, connection);
    return Answer("QueryBindConnection", ROWLINK_OK);
}

std::uint32_t ROWLINK_CALL QuerySetText(RowlinkHandle query, const char* text,
                                        std::uint16_t length) {
    Record("QuerySetText", {Handle(query), Text(text), Number(length)});
    State().lastQueryText = text == nullptr ? "" : std::string(text, strnlen(text, length));
    return Answer("QuerySetText", Find(query) == nullptr ? ROWLINK_FAILED : ROWLINK_OK);
}

RowlinkHandle ROWLINK_CALL StatementCreate(RowlinkHandle environment) {
    Object* statement = Create("StatementCreate", Kind::Statement, environment, RECORD_SIZE);
    Record("StatementCreate", {Handle(environment)});
    if (statement == nullptr)
        return 0;
    DescribeFirstColumn(*statement);
    return statement->Handle();
}

void ROWLINK_CALL StatementDestroy(RowlinkHandle statement) {
    Record("StatementDestroy", {Handle(statement)});
    Destroy(statement);
}

std::uint32_t ROWLINK_CALL StatementBindQuery(RowlinkHandle statement, RowlinkHandle query) {
    Record("StatementBindQuery", {Handle(statement), Handle(query)});
    if (Find(statement) == nullptr || Find(query) == nullptr)
        return Answer("StatementBindQuery", ROWLINK_FAILED);
    SetObjectAddress(statement, ROWLINK_STATEMENT_QUERY, query);
    RaiseUsage(query, ROWLINK_QUERY_USAGE);
    RaiseUsage(BoundObject(query, ROWLINK_QUERY_CONNECTION), ROWLINK_CONNECTION_USAGE);
    return Answer("StatementBindQuery", ROWLINK_OK);
}

std::uint32_t ROWLINK_CALL StatementClose(RowlinkHandle statement, std::uint32_t mode) {
    const RowlinkHandle query = BoundObject(statement, ROWLINK_STATEMENT_QUERY);
    const RowlinkHandle connection = BoundObject(query, ROWLINK_QUERY_CONNECTION);
    Record("StatementClose", {Handle(statement), Number(mode),
                              UsageText("connectionUsage", connection, ROWLINK_CONNECTION_USAGE),
                              UsageText("queryUsage", query, ROWLINK_QUERY_USAGE)});
    return Answer("StatementClose", ROWLINK_OK);
}

std::uint32_t ROWLINK_CALL StatementCheckColumn(RowlinkHandle statement, std::uint32_t* value) {
    Record("StatementCheckColumn", {Handle(statement), Place(value, "value")});
    if (value != nullptr)
        *value = 1;
    return Answer("StatementCheckColumn", ROWLINK_OK);
}

std::uint32_t ROWLINK_CALL StatementExecute(RowlinkHandle statement, const char* text) {
    Record("StatementExecute", {Handle(statement), Text(text)});
    State().lastExecuteText = text == nullptr ? "" : text;
    Object* object = Find(statement);
    if (object == nullptr)
        return Answer("StatementExecute", ROWLINK_FAILED);
    SetObjectWord(statement, ROWLINK_STATEMENT_RESULT_SET, State().script.resultSet);
    SetObjectWord(statement, ROWLINK_STATEMENT_ROWS_FAILED, 0);
    DescribeFirstColumn(*object);
    object->row = 0;
    return Answer("StatementExecute", ROWLINK_OK);
}

std::uint32_t ROWLINK_CALL StatementFirstRow(RowlinkHandle statement) {
    Record("StatementFirstRow", {Handle(statement)});
    Object* object = Find(statement);
    if (object == nullptr)
        return Answer("StatementFirstRow", ROWLINK_FAILED);
    object->row = 0;
    return Answer("StatementFirstRow", ArriveAtRow(*object));
}

std::uint32_t ROWLINK_CALL StatementNextRow(RowlinkHandle statement) {
    Record("StatementNextRow", {Handle(statement)});
    Object* object = Find(statement);
    if (object == nullptr || CurrentRow(*object) == nullptr)
        return Answer("StatementNextRow", ROWLINK_FAILED);
    ++object->row;
    return Answer("StatementNextRow", ArriveAtRow(*object));
}

std::uint32_t ROWLINK_CALL StatementSetForm(RowlinkHandle statement, std::int32_t column,
                                            std::uint32_t form) {
    Record("StatementSetForm", {Handle(statement), Number(column), Number(form)});
    Object* object = Find(statement);
    if (object != nullptr && (column == ROWLINK_ALL_COLUMNS || column == 1))
        object->form = form;
    return Answer("StatementSetForm", object == nullptr ? ROWLINK_FAILED : ROWLINK_OK);
}

// Delivers the current row's first-column value in the form last set; null
// sets the indicator to ROWLINK_NULL_INDICATOR. Without a current row it
// answers ROWLINK_FAILED with the indicator at 0, as the library does, so a
// failure never passes for a null.
std::uint32_t ROWLINK_CALL StatementGetData(RowlinkHandle statement, std::uint32_t column,
                                            std::uint32_t capacity, void* buffer,
                                            std::int32_t* indicator) {
    Record("StatementGetData", {Handle(statement), Number(column), Number(capacity),
                                Place(buffer, "buffer"), Place(indicator, "indicator")});
    const Object* object = Find(statement);
    const Row* row = object == nullptr ? nullptr : CurrentRow(*object);
    if (row == nullptr || row->null) {
        if (indicator != nullptr)
            *indicator = row == nullptr ? 0 : ROWLINK_NULL_INDICATOR;
        return Answer("StatementGetData", row == nullptr ? ROWLINK_FAILED : ROWLINK_OK);
    }
    if (object->form == ROWLINK_FORM_TIME_RECORD)
        DeliverTimeRecord(*row, capacity, buffer, indicator);
    else
        DeliverText(*row, capacity, buffer, indicator);
    return Answer("StatementGetData", ROWLINK_OK);
}

// Points *text at row's first-column value as StatementGetData would
// deliver it into capacity bytes, kept in room.
void PeekRow(const Row& row, std::uint32_t capacity, std::string& room, const char** text,
             std::int32_t* indicator) {
    static const char kNothing[] = "";
    if (row.null) {
        if (text != nullptr)
            *text = kNothing;
        if (indicator != nullptr)
            *indicator = ROWLINK_NULL_INDICATOR;
        return;
    }
    room.assign(capacity, '\0');
    DeliverText(row, capacity, room.data(), indicator);
    if (text != nullptr)
        *text = room.c_str();
}

// Points *text at the current row's first-column value, as StatementGetData
// would deliver it into capacity bytes; the empty text and ROWLINK_FAILED
// without a current row or in the date-time form.
std::uint32_t ROWLINK_CALL StatementPeekText(RowlinkHandle statement, std::uint32_t column,
                                             std::uint32_t capacity, const char** text,
                                             std::int32_t* indicator) {
    Record("StatementPeekText", {Handle(statement), Number(column), Number(capacity),
                                 Place(text, "text"), Place(indicator, "indicator")});
    Object* object = Find(statement);
    const Row* row = object == nullptr ? nullptr : CurrentRow(*object);
    static const char kNothing[] = "";
    if (text != nullptr)
        *text = kNothing;
    if (row == nullptr || object->form != ROWLINK_FORM_TEXT || capacity == 0) {
        if (indicator != nullptr)
            *indicator = 0;
        return Answer("StatementPeekText", ROWLINK_FAILED);
    }
    object->peeked.resize(1);
    PeekRow(*row, capacity, object->peeked[0], text, indicator);
    return Answer("StatementPeekText", ROWLINK_OK);
}

// As StatementPeekText for the current row, then for up to the script's
// peekRows - 1 rows after it (no more than room - 1), moving onto each; it
// stops before the failing row and at the last row, as the library stops at
// a failed row and at the end of its block.
std::uint32_t ROWLINK_CALL StatementPeekRows(RowlinkHandle statement, std::uint32_t column,
                                             std::uint32_t capacity, std::uint32_t room,
                                             const char** texts, std::int32_t* indicators,
                                             std::uint32_t* count) {
    Record("StatementPeekRows",
           {Handle(statement), Number(column), Number(capacity), Number(room),
            Place(texts, "texts"), Place(indicators, "indicators"), Place(count, "count")});
    if (count != nullptr)
        *count = 0;
    Object* object = Find(statement);
    const Row* row = object == nullptr ? nullptr : CurrentRow(*object);
    if (texts == nullptr || indicators == nullptr || room == 0)
        return Answer("StatementPeekRows", ROWLINK_FAILED);
    static const char kNothing[] = "";
    texts[0] = kNothing;
    indicators[0] = 0;
    if (row == nullptr || object->form != ROWLINK_FORM_TEXT || capacity == 0)
        return Answer("StatementPeekRows", ROWLINK_FAILED);
    const Script& script = State().script;
    const std::size_t most = std::min<std::size_t>(room, std::max<std::size_t>(script.peekRows, 1));
    object->peeked.resize(most);
    std::uint32_t peeked = 0;
    for (;;) {
        PeekRow(*row, capacity, object->peeked[peeked], &texts[peeked], &indicators[peeked]);
        ++peeked;
        const std::size_t next = object->row + 1;
        if (peeked == most || next >= script.rows.size() || next == script.failingRow)
            break;
        object->row = next;
        row = CurrentRow(*object);
    }
    if (count != nullptr)
        *count = peeked;
    return Answer("StatementPeekRows", ROWLINK_OK);
}

void FillTable(RowlinkApi& api) {
    ROWLINK_FILL_TABLE(api);
}

// Fills the table on ROWLINK_ATTACH and records ROWLINK_DETACH; any other
// message is recorded as "Dispatch" and answered ROWLINK_UNHANDLED.
std::uint32_t ROWLINK_CALL Dispatch(std::uint32_t message, RowlinkModule /*module*/,
                                    RowlinkApi* api) {
    if (message == ROWLINK_ATTACH) {
        Record("Attach", {});
        if (api != nullptr)
            FillTable(*api);
        return ROWLINK_OK;
    }
    if (message == ROWLINK_DETACH) {
        Record("Detach", {});
        return ROWLINK_OK;
    }
    Record("Dispatch", {Number(message)});
    return ROWLINK_UNHANDLED;
}

}  // namespace

void Reset() {
    Library& library = State();
    library.objects.clear();
    library.script = Script{};
    library.calls.clear();
    library.created = 0;
    library.lastRequest = RowlinkConnectRequest{};
    library.lastReply = RowlinkLoginReply{};
    library.lastCallBackAnswer = 0;
    library.lastQueryText.clear();
    library.lastExecuteText.clear();
}

Script& CurrentScript() {
    return State().script;
}

const std::vector<Call>& Calls() {
    return State().calls;
}

std::vector<std::string> EntryNames() {
    std::vector<std::string> names;
    for (const Call& call : State().calls)
        names.push_back(call.entry);
    return names;
}

std::uint32_t LiveObjects() {
    return static_cast<std::uint32_t>(State().objects.size());
}

const RowlinkConnectRequest& LastConnectRequest() {
    return State().lastRequest;
}

const RowlinkLoginReply& LastLoginReply() {
    return State().lastReply;
}

std::uint32_t LastCallBackAnswer() {
    return State().lastCallBackAnswer;
}

std::string LastQueryText() {
    return State().lastQueryText;
}

std::string LastExecuteText() {
    return State().lastExecuteText;
}

}  // namespace scripted

// Hands over the dispatcher; the first two words carry the interface
// version (1) and nothing.
extern "C" std::uint32_t ROWLINK_CALL AccessEntry(RowlinkEntryInfo* info,
                                                  std::uint32_t /*reserved*/) {
    if (info != nullptr) {
        info->version = 1;
        info->slots = 0;
        info->dispatch = &scripted::Dispatch;
    }
    return ROWLINK_OK;
}
