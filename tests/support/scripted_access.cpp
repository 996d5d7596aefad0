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

using CallBackRoutine = std::uint32_t(SG_CALL*)(std::uint32_t first, std::uint32_t second,
                                                std::uint32_t message, std::uint32_t fourth,
                                                LoginReply* reply);

// One live object. Its handle is the address of its record (for a buffer,
// of the block itself); the column description array a statement's record
// points to lives here, so it stays put while the object does.
struct Object {
    Kind kind;
    std::uint32_t number;
    AccessHandle environment;  // the one it was made in; 0 for an environment
    void* record;
    HostModule driverModule = nullptr;  // environments
    std::uint32_t description[4] = {};  // statements: type code first
    const void* columns[1] = {};
    std::uint32_t form = ACCESS_FORM_TEXT;
    std::size_t row = 0;

    Object(Kind k, std::uint32_t n, AccessHandle env, void* r)
        : kind(k), number(n), environment(env), record(r) {}
    ~Object() { std::free(record); }
    Object(const Object&) = delete;
    Object& operator=(const Object&) = delete;

    AccessHandle Handle() const { return reinterpret_cast<AccessHandle>(record); }
};

struct Library {
    Script script;
    std::vector<Call> calls;
    std::map<AccessHandle, std::unique_ptr<Object>> objects;
    std::uint32_t created = 0;
    ConnectRequest lastRequest{};
    LoginReply lastReply{};
    std::uint32_t lastCallBackAnswer = 0;
    std::string lastQueryText;
    std::string lastExecuteText;
};

Library& State() {
    static Library library;
    return library;
}

Object* Find(AccessHandle handle) {
    auto found = State().objects.find(handle);
    return found == State().objects.end() ? nullptr : found->second.get();
}

std::string Number(std::int64_t value) {
    return std::to_string(value);
}

// A handle as "h<n>"; a handle that names no live object as "stale".
std::string Handle(AccessHandle handle) {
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
Object* Create(const char* entry, Kind kind, AccessHandle environment, std::size_t size) {
    if (CreationFails(entry))
        return nullptr;
    void* record = std::calloc(1, std::max<std::size_t>(size, 1));
    auto object = std::make_unique<Object>(kind, ++State().created, environment, record);
    Object* made = object.get();
    State().objects[made->Handle()] = std::move(object);
    return made;
}

void Destroy(AccessHandle handle) {
    State().objects.erase(handle);
}

void DescribeFirstColumn(Object& statement) {
    statement.description[0] = State().script.typeCode;
    statement.columns[0] = statement.description;
    SetObjectAddress(statement.Handle(), STATEMENT_COLUMNS_OFFSET,
                     reinterpret_cast<AccessHandle>(statement.columns));
}

const Row* CurrentRow(const Object& statement) {
    const auto& rows = State().script.rows;
    return statement.row < rows.size() ? &rows[statement.row] : nullptr;
}

// The live object whose address object holds at offset; 0 when object is
// not live or the address names no live object.
AccessHandle BoundObject(AccessHandle object, std::size_t offset) {
    if (Find(object) == nullptr)
        return 0;
    const AccessHandle bound = ObjectAddress(object, offset);
    return Find(bound) == nullptr ? 0 : bound;
}

std::string UsageText(const char* name, AccessHandle object, std::size_t offset) {
    return std::string(name) + "=" + (object == 0 ? "none" : Number(ObjectWord(object, offset)));
}

void RaiseUsage(AccessHandle object, std::size_t offset) {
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
        return ACCESS_FAILED;
    LoginReply& reply = State().lastReply;
    std::memset(&reply, REPLY_GARBAGE, sizeof reply);
    reply.userId[sizeof reply.userId - 1] = '\0';
    reply.password[sizeof reply.password - 1] = '\0';
    const std::uint32_t answer =
        reinterpret_cast<CallBackRoutine>(routine)(0, 0, ACCESS_LOGIN_REQUEST, 0, &reply);
    State().lastCallBackAnswer = answer;
    if (answer == ACCESS_CANCELLED)
        return ACCESS_CANCELLED;
    const bool accepted =
        answer == ACCESS_OK && HoldsExpectedCredentials(reply.userId, sizeof reply.userId,
                                                        reply.password, sizeof reply.password);
    return accepted ? ACCESS_OK : ACCESS_FAILED;
}

std::uint32_t OpenWithLogin(const Object& connection, const ConnectRequest* request,
                            std::uint32_t silent) {
    if (!State().script.loginRequired)
        return ACCESS_OK;
    if (request != nullptr &&
        HoldsExpectedCredentials(request->userIds, sizeof request->userIds, request->passwords,
                                 sizeof request->passwords))
        return ACCESS_OK;
    if (silent != 0)
        return ACCESS_FAILED;
    return AskDriverForLogin(connection);
}

void DeliverText(const Row& row, std::uint32_t capacity, void* buffer, std::int32_t* indicator) {
    std::uint32_t length = 0;
    if (capacity > 0 && buffer != nullptr) {
        length = static_cast<std::uint32_t>(std::min<std::size_t>(row.text.size(), capacity - 1));
        std::memcpy(buffer, row.text.data(), length);
        static_cast<char*>(buffer)[length] = '\0';
    }
    // As the real library: the bytes delivered, or a cut text's whole length.
    if (indicator != nullptr)
        *indicator = static_cast<std::int32_t>(row.text.size());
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

AccessHandle SG_CALL EnvironmentCreate(std::uint32_t first, std::uint32_t flags,
                                       HostModule driverModule, std::uint32_t last) {
    Object* environment = Create("EnvironmentCreate", Kind::Environment, 0, RECORD_SIZE);
    if (environment != nullptr)
        environment->driverModule = driverModule;
    Record("EnvironmentCreate",
           {Number(first), Number(flags), Place(driverModule, "module"), Number(last)});
    return environment == nullptr ? 0 : environment->Handle();
}

void SG_CALL EnvironmentDestroy(AccessHandle environment) {
    Record("EnvironmentDestroy", {Handle(environment)});
    auto& objects = State().objects;
    std::erase_if(objects, [environment](const auto& entry) {
        return entry.second->kind == Kind::Query && entry.second->environment == environment;
    });
    Destroy(environment);
}

void* SG_CALL BufferAllocate(AccessHandle environment, std::uint32_t size, const char* file,
                             std::uint32_t line) {
    Object* buffer = Create("BufferAllocate", Kind::Buffer, environment, size);
    Record("BufferAllocate", {Handle(environment), Number(size), Text(file), Number(line)});
    return buffer == nullptr ? nullptr : buffer->record;
}

void SG_CALL BufferFree(void* block) {
    const auto handle = reinterpret_cast<AccessHandle>(block);
    Record("BufferFree", {Handle(handle)});
    Destroy(handle);
}

AccessHandle SG_CALL ConnectionCreate(AccessHandle environment) {
    Object* connection = Create("ConnectionCreate", Kind::Connection, environment, RECORD_SIZE);
    Record("ConnectionCreate", {Handle(environment)});
    return connection == nullptr ? 0 : connection->Handle();
}

std::uint32_t SG_CALL ConnectionOpen(AccessHandle connection, const ConnectRequest* request,
                                     std::uint32_t silent, std::uint32_t last) {
    Record("ConnectionOpen",
           {Handle(connection), Place(request, "request"), Number(silent), Number(last)});
    State().lastRequest = request == nullptr ? ConnectRequest{} : *request;
    const Object* object = Find(connection);
    if (object == nullptr)
        return Answer("ConnectionOpen", ACCESS_FAILED);
    const std::uint32_t result = State().script.answers.contains("ConnectionOpen")
                                     ? Answer("ConnectionOpen", ACCESS_FAILED)
                                     : OpenWithLogin(*object, request, silent);
    SetObjectWord(connection, CONNECTION_LITERALS_OFFSET,
                  result == ACCESS_OK ? State().script.literals : LITERALS_UNKNOWN);
    return result;
}

void SG_CALL ConnectionDestroy(AccessHandle connection) {
    Record("ConnectionDestroy", {Handle(connection)});
    Destroy(connection);
}

AccessHandle SG_CALL QueryCreate(AccessHandle environment) {
    Object* query = Create("QueryCreate", Kind::Query, environment, RECORD_SIZE);
    Record("QueryCreate", {Handle(environment)});
    return query == nullptr ? 0 : query->Handle();
}

std::uint32_t SG_CALL QueryBindConnection(AccessHandle query, AccessHandle connection) {
    Record("QueryBindConnection", {Handle(query), Handle(connection)});
    if (Find(query) == nullptr)
        return Answer("QueryBindConnection", ACCESS_FAILED);
    SetObjectAddress(query, QUERY_CONNECTION_OFFSET, connection);
    return Answer("QueryBindConnection", ACCESS_OK);
}

std::uint32_t SG_CALL QuerySetText(AccessHandle query, const char* text, std::uint16_t length) {
    Record("QuerySetText", {Handle(query), Text(text), Number(length)});
    State().lastQueryText = text == nullptr ? "" : std::string(text, strnlen(text, length));
    return Answer("QuerySetText", Find(query) == nullptr ? ACCESS_FAILED : ACCESS_OK);
}

AccessHandle SG_CALL StatementCreate(AccessHandle environment) {
    Object* statement = Create("StatementCreate", Kind::Statement, environment, RECORD_SIZE);
    Record("StatementCreate", {Handle(environment)});
    if (statement == nullptr)
        return 0;
    DescribeFirstColumn(*statement);
    return statement->Handle();
}

void SG_CALL StatementDestroy(AccessHandle statement) {
    Record("StatementDestroy", {Handle(statement)});
    Destroy(statement);
}

std::uint32_t SG_CALL StatementBindQuery(AccessHandle statement, AccessHandle query) {
    Record("StatementBindQuery", {Handle(statement), Handle(query)});
    if (Find(statement) == nullptr || Find(query) == nullptr)
        return Answer("StatementBindQuery", ACCESS_FAILED);
    SetObjectAddress(statement, STATEMENT_QUERY_OFFSET, query);
    RaiseUsage(query, QUERY_USAGE_OFFSET);
    RaiseUsage(BoundObject(query, QUERY_CONNECTION_OFFSET), CONNECTION_USAGE_OFFSET);
    return Answer("StatementBindQuery", ACCESS_OK);
}

std::uint32_t SG_CALL StatementClose(AccessHandle statement, std::uint32_t mode) {
    const AccessHandle query = BoundObject(statement, STATEMENT_QUERY_OFFSET);
    const AccessHandle connection = BoundObject(query, QUERY_CONNECTION_OFFSET);
    Record("StatementClose", {Handle(statement), Number(mode),
                              UsageText("connectionUsage", connection, CONNECTION_USAGE_OFFSET),
                              UsageText("queryUsage", query, QUERY_USAGE_OFFSET)});
    return Answer("StatementClose", ACCESS_OK);
}

std::uint32_t SG_CALL StatementCheckColumn(AccessHandle statement, std::uint32_t* value) {
    Record("StatementCheckColumn", {Handle(statement), Place(value, "value")});
    if (value != nullptr)
        *value = 1;
    return Answer("StatementCheckColumn", ACCESS_OK);
}

std::uint32_t SG_CALL StatementExecute(AccessHandle statement, const char* text) {
    Record("StatementExecute", {Handle(statement), Text(text)});
    State().lastExecuteText = text == nullptr ? "" : text;
    Object* object = Find(statement);
    if (object == nullptr)
        return Answer("StatementExecute", ACCESS_FAILED);
    SetObjectWord(statement, STATEMENT_RESULT_SET_OFFSET, State().script.resultSet);
    DescribeFirstColumn(*object);
    object->row = 0;
    return Answer("StatementExecute", ACCESS_OK);
}

std::uint32_t SG_CALL StatementFirstRow(AccessHandle statement) {
    Record("StatementFirstRow", {Handle(statement)});
    Object* object = Find(statement);
    if (object != nullptr)
        object->row = 0;
    const bool onRow = object != nullptr && CurrentRow(*object) != nullptr;
    return Answer("StatementFirstRow", onRow ? ACCESS_OK : ACCESS_FAILED);
}

std::uint32_t SG_CALL StatementNextRow(AccessHandle statement) {
    Record("StatementNextRow", {Handle(statement)});
    Object* object = Find(statement);
    if (object != nullptr && CurrentRow(*object) != nullptr)
        ++object->row;
    const bool onRow = object != nullptr && CurrentRow(*object) != nullptr;
    return Answer("StatementNextRow", onRow ? ACCESS_OK : ACCESS_FAILED);
}

std::uint32_t SG_CALL StatementSetForm(AccessHandle statement, std::int32_t column,
                                       std::uint32_t form) {
    Record("StatementSetForm", {Handle(statement), Number(column), Number(form)});
    Object* object = Find(statement);
    if (object != nullptr && (column == ACCESS_ALL_COLUMNS || column == 1))
        object->form = form;
    return Answer("StatementSetForm", object == nullptr ? ACCESS_FAILED : ACCESS_OK);
}

// Delivers the current row's first-column value in the form last set; null
// sets the indicator to NULL_INDICATOR. Without a current row it answers
// ACCESS_FAILED, with the indicator at NULL_INDICATOR.
std::uint32_t SG_CALL StatementGetData(AccessHandle statement, std::uint32_t column,
                                       std::uint32_t capacity, void* buffer,
                                       std::int32_t* indicator) {
    Record("StatementGetData", {Handle(statement), Number(column), Number(capacity),
                                Place(buffer, "buffer"), Place(indicator, "indicator")});
    const Object* object = Find(statement);
    const Row* row = object == nullptr ? nullptr : CurrentRow(*object);
    if (row == nullptr || row->null) {
        if (indicator != nullptr)
            *indicator = NULL_INDICATOR;
        return Answer("StatementGetData", row == nullptr ? ACCESS_FAILED : ACCESS_OK);
    }
    if (object->form == ACCESS_FORM_TIME_RECORD)
        DeliverTimeRecord(*row, capacity, buffer, indicator);
    else
        DeliverText(*row, capacity, buffer, indicator);
    return Answer("StatementGetData", ACCESS_OK);
}

void FillTable(AccessApi& api) {
    api.EnvironmentCreate = &EnvironmentCreate;
    api.EnvironmentDestroy = &EnvironmentDestroy;
    api.BufferAllocate = &BufferAllocate;
    api.BufferFree = &BufferFree;
    api.ConnectionCreate = &ConnectionCreate;
    api.ConnectionOpen = &ConnectionOpen;
    api.ConnectionDestroy = &ConnectionDestroy;
    api.QueryCreate = &QueryCreate;
    api.QueryBindConnection = &QueryBindConnection;
    api.QuerySetText = &QuerySetText;
    api.StatementCreate = &StatementCreate;
    api.StatementDestroy = &StatementDestroy;
    api.StatementBindQuery = &StatementBindQuery;
    api.StatementClose = &StatementClose;
    api.StatementCheckColumn = &StatementCheckColumn;
    api.StatementExecute = &StatementExecute;
    api.StatementFirstRow = &StatementFirstRow;
    api.StatementNextRow = &StatementNextRow;
    api.StatementSetForm = &StatementSetForm;
    api.StatementGetData = &StatementGetData;
}

// Fills the table on ACCESS_ATTACH and records ACCESS_DETACH; any other
// message is recorded as "Dispatch" and answered ACCESS_UNHANDLED.
std::uint32_t SG_CALL Dispatch(std::uint32_t message, HostModule /*module*/, AccessApi* api) {
    if (message == ACCESS_ATTACH) {
        Record("Attach", {});
        if (api != nullptr)
            FillTable(*api);
        return ACCESS_OK;
    }
    if (message == ACCESS_DETACH) {
        Record("Detach", {});
        return ACCESS_OK;
    }
    Record("Dispatch", {Number(message)});
    return ACCESS_UNHANDLED;
}

}  // namespace

void Reset() {
    Library& library = State();
    library.objects.clear();
    library.script = Script{};
    library.calls.clear();
    library.created = 0;
    library.lastRequest = ConnectRequest{};
    library.lastReply = LoginReply{};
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

const ConnectRequest& LastConnectRequest() {
    return State().lastRequest;
}

const LoginReply& LastLoginReply() {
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
extern "C" std::uint32_t SG_CALL AccessEntry(AccessEntryInfo* info, std::uint32_t /*reserved*/) {
    if (info != nullptr) {
        info->first = 1;
        info->second = 0;
        info->dispatch = &scripted::Dispatch;
    }
    return ACCESS_OK;
}
