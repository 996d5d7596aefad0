// Fuzzes whole @Db requests: DALPerform of a started driver over the
// scripted data-access library, with the function, the parameters, the
// rows, the library's answers, the login dialog and host allocation
// failures all chosen by the input. Every request must end with a success
// and a well-formed list, or a documented status and no list, and must leave
// no host handle and no data-access object behind.
#include <dlfcn.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "fuzz_values.h"
#include "scripted_access.h"
#include "sqlgate/core/request_context.h"
#include "sqlgate/messages/reporting.h"
#include "sqlgate/platform/dal_api.h"
#include "win32_layer/layer.h"
#include "win32_layer/scripted_presenter.h"

namespace {

using win32_layer::ScriptedAction;

// NewPresenter types into these two edit controls of the login dialog, so the numbers have to
// agree with the dialog the driver shows.
constexpr int USER_ID_EDIT = 204;
constexpr int PASSWORD_EDIT = 205;

// What DALOpen leaves allocated: the session table's block.
std::uint32_t handlesAtRest = 0;
// Opened once in LLVMFuzzerInitialize and used by every input; no input closes it or opens
// another.
SessionId session = 0;

// Installed as the host's message routine. It drops the text and the code and answers 0, so the
// messages the driver posts have no part in the outcome that is checked.
std::int32_t NF_CALL IgnoreMessage(const char* /*text*/, std::uint16_t /*code*/) {
    return 0;
}

// The list is closed: CheckOutcome fails on a failure code that is not in it. When DALPerform
// gains a new status, it has to be added here as well, or the first input that reaches it stops
// the fuzzer.
bool IsDocumentedFailure(DriverStatus code) {
    static const DriverStatus codes[] = {
        STATUS_STATEMENT_TOO_LONG,  STATUS_UNKNOWN_FUNCTION,    STATUS_TOO_FEW_PARAMETERS,
        STATUS_TOO_MANY_PARAMETERS, STATUS_NO_MEMORY,           STATUS_INVALID_PARAMETER,
        STATUS_CONNECT_FAILED,      STATUS_NO_SUCH_COLUMN,      STATUS_UNSUPPORTED_TYPE,
        STATUS_TEXT_TOO_LONG,       STATUS_CONVERSION_FAILED,   STATUS_CONNECT_CANCELLED,
        STATUS_LOGIN_REFUSED,       STATUS_PREPARE_FAILED,      STATUS_EXECUTE_FAILED,
        STATUS_NULL_FOUND,          STATUS_BAD_NULL_REPLACEMENT};
    for (DriverStatus documented : codes) {
        if (code == documented)
            return true;
    }
    return false;
}

// One row in eight is null. Otherwise the column type decides the form: each code from COLUMN_DATE
// to COLUMN_TIME gets numeric fields, and every other type gets text, number columns included, so
// conversions also meet text that is no number.
scripted::Row ScriptRow(FuzzedDataProvider& input, std::uint32_t typeCode) {
    if (input.ConsumeIntegralInRange<int>(0, 7) == 0)
        return scripted::NullRow();
    if (typeCode >= COLUMN_DATE && typeCode <= COLUMN_TIME) {
        // Zero to six fields, so a row may carry fewer than its type needs. Half the fields stay
        // within 0 to 60, which keeps plausible dates and times common, and the rest take any
        // 16-bit value.
        std::vector<std::uint16_t> fields(input.ConsumeIntegralInRange<std::size_t>(0, 6));
        for (auto& field : fields)
            field = input.ConsumeBool() ? input.ConsumeIntegralInRange<std::uint16_t>(0, 60)
                                        : input.ConsumeIntegral<std::uint16_t>();
        return scripted::TimeRow(fields);
    }
    return scripted::TextRow(fuzz::Text(input, 700));
}

// The library's behaviour for this request: column type, rows, forced
// answers, creations that fail and whether the data source wants a login.
void WriteScript(FuzzedDataProvider& input) {
    // COLUMN_TEXT stands twice among the fifteen entries and is therefore drawn twice as often as
    // each other type.
    static const std::uint32_t typeCodes[] = {COLUMN_TEXT,
                                              COLUMN_TEXT,
                                              COLUMN_DECIMAL,
                                              COLUMN_INTEGER,
                                              COLUMN_SMALL_INTEGER,
                                              COLUMN_FLOAT,
                                              COLUMN_BIG_INTEGER,
                                              COLUMN_DATE,
                                              COLUMN_TIMESTAMP,
                                              COLUMN_TIME,
                                              0,
                                              5,
                                              COLUMN_BINARY,
                                              16,
                                              18};
    static const char* const answered[] = {"ConnectionOpen",       "QuerySetText",
                                           "StatementExecute",     "StatementFirstRow",
                                           "StatementCheckColumn", "StatementNextRow"};
    static const std::uint32_t answers[] = {ACCESS_OK, ACCESS_FAILED, ACCESS_CANCELLED,
                                            ACCESS_UNHANDLED};
    static const char* const creators[] = {"EnvironmentCreate", "BufferAllocate",
                                           "ConnectionCreate", "QueryCreate", "StatementCreate"};

    scripted::Script& script = scripted::CurrentScript();
    // The type has to be drawn before the rows, because ScriptRow shapes every row by it.
    script.typeCode = input.PickValueInArray(typeCodes);
    script.resultSet = input.ConsumeIntegralInRange<int>(0, 7) == 0 ? 0 : 1;
    script.rows.resize(input.ConsumeIntegralInRange<std::size_t>(0, 120));
    for (auto& row : script.rows)
        row = ScriptRow(input, script.typeCode);
    // Bit i of forced decides whether answered[i] gets a forced answer: 5, binary 101, forces
    // ConnectionOpen and StatementExecute. The two highest bits have no entry. An answer is drawn
    // from the input only for a bit that is set.
    const auto forced = input.ConsumeIntegral<std::uint8_t>();
    for (std::size_t i = 0; i < std::size(answered); ++i) {
        if ((forced >> i & 1) == 0)
            continue;
        const std::uint32_t answer = input.PickValueInArray(answers);
        // A next row forced to exist would make the rows endless.
        if (answer != ACCESS_OK || std::strcmp(answered[i], "StatementNextRow") != 0)
            script.answers[answered[i]] = answer;
    }
    // One request in eight has a creation that fails. CheckOutcome looks at failCreate again, to
    // accept STATUS_NO_MEMORY from such a request.
    if (input.ConsumeIntegralInRange<int>(0, 7) == 0)
        script.failCreate.push_back(input.PickValueInArray(creators));
    script.loginRequired = input.ConsumeBool();
    // The same two words that NewPresenter often types, so that a scripted login can succeed
    // without the fuzzer having to find them.
    script.expectedUserId = "ann";
    script.expectedPassword = "pw";
}

// The user at the login dialog: types something, then connects or cancels,
// or no dialog can be shown at all.
std::unique_ptr<win32_layer::ScriptedPresenter> NewPresenter(FuzzedDataProvider& input) {
    std::vector<ScriptedAction> actions;
    // Without typed text the button is pressed on the dialog as the driver filled it.
    if (input.ConsumeBool()) {
        actions.push_back(ScriptedAction::TypeText(
            USER_ID_EDIT, input.ConsumeBool() ? "ann" : fuzz::Text(input)));
        actions.push_back(ScriptedAction::TypeText(PASSWORD_EDIT,
                                                   input.ConsumeBool() ? "pw" : fuzz::Text(input)));
    }
    // The press comes last in every script, so the dialog is always answered, with or without text
    // typed before it.
    actions.push_back(ScriptedAction::Press(input.ConsumeBool() ? IDOK : IDCANCEL));
    auto presenter = std::make_unique<win32_layer::ScriptedPresenter>(actions);
    if (input.ConsumeIntegralInRange<int>(0, 7) == 0)
        presenter->Refuse();
    return presenter;
}

// A column parameter: the name, and now and then a null option after it.
nfolio::Bytes ColumnParameter(FuzzedDataProvider& input) {
    if (input.ConsumeBool())
        return fuzz::TextParameter(input, 3, 120);
    return nfolio::TextListValue({fuzz::Text(input, 120), fuzz::Text(input, 600)});
}

// The parameters of a request for function, in order; the first three are
// the data source (with "silent" now and then), the user IDs and passwords.
std::vector<nfolio::Bytes> Parameters(FuzzedDataProvider& input, std::uint16_t function) {
    std::vector<nfolio::Bytes> params;
    params.push_back(fuzz::TextParameter(input, 3, 300));
    params.push_back(fuzz::TextParameter(input, 3, 200));
    params.push_back(fuzz::TextParameter(input, 3, 200));
    // Before the extras a command has four parameters, a column request five and a lookup seven.
    // Function numbers that are none of these take the column shape, since only FN_COMMAND and
    // FN_LOOKUP are told apart.
    if (function == FN_COMMAND) {
        params.push_back(input.ConsumeBool() ? fuzz::TextParameter(input, 2, 8100)
                                             : nfolio::TextListValue({fuzz::Text(input, 200),
                                                                      fuzz::Text(input, 600)}));
    } else {
        params.push_back(fuzz::TextParameter(input, 2, 300));
        params.push_back(ColumnParameter(input));
        if (function == FN_LOOKUP) {
            params.push_back(fuzz::TextParameter(input, 2, 120));
            params.push_back(fuzz::AnyValue(input, 40, 8100));
        }
    }
    // Up to two parameters more than the function takes, so a full lookup comes with seven to nine
    // and its limit on parameters is tried too.
    const auto extra = input.ConsumeIntegralInRange<int>(0, 2);
    for (int i = 0; i < extra; ++i)
        params.push_back(fuzz::TextParameter(input, 3, 40));
    return params;
}

// Sets afresh what would otherwise stay from the input before: the session's interactive flag and
// the host environment. An input then behaves the same alone as in a long run.
void SetContext(FuzzedDataProvider& input) {
    const std::uint32_t interactive = input.ConsumeBool() ? 1 : 0;
    FUZZ_CHECK(DALSetContext(0, session, 0, 0, 0, interactive) == 0);
    if (input.ConsumeIntegralInRange<int>(0, 3) == 0)
        NfolioSetEnvironmentText(ENV_POST_ERROR, "1");
    else
        NfolioClearEnvironment();
}

// Checks the two permitted endings. The success branch also frees the result, which the caller
// owns, so that the leak checks at the end hold for both endings alike.
void CheckOutcome(std::uint16_t result, HostHandle handle, std::uint32_t size, bool failing) {
    if (result == 0) {
        FUZZ_CHECK(handle != 0);
        const auto* block = static_cast<const unsigned char*>(HostMemLock(handle));
        FUZZ_CHECK(block != nullptr);
        // The list is read with the size the driver reported, so a size that does not fit the
        // contents fails here.
        FUZZ_CHECK(nfolio::ReadList(block, size).has_value());
        HostMemUnlock(handle);
        // Has to come before the handle count below, which would otherwise take the result's own
        // block for a leak.
        HostMemFree(handle);
    } else {
        // Both outputs start as 0xDEAD in the caller, so this also proves that the driver cleared
        // them on failure.
        FUZZ_CHECK(handle == 0 && size == 0);
        FUZZ_CHECK(result > DalStatusBase);
        // A failure arrives as DalStatusBase plus flags and code; taking off the base and masking
        // leaves the bare code that the list holds.
        const auto code = static_cast<DriverStatus>((result - DalStatusBase) & STATUS_CODE_MASK);
        FUZZ_CHECK(IsDocumentedFailure(code));
        // Lack of memory is accepted only when this input asked for it, by a failing host
        // allocation or a failing creation in the script.
        if (code == STATUS_NO_MEMORY)
            FUZZ_CHECK(failing || !scripted::CurrentScript().failCreate.empty());
    }
    FUZZ_CHECK(NfolioLiveHandles() == handlesAtRest);
    FUZZ_CHECK(scripted::LiveObjects() == 0);
}

}  // namespace

// Runs once, before the first input. The message routine and the library mapping have to be in
// place before DALInit and DALOpen run the driver's code.
extern "C" int LLVMFuzzerInitialize(int* /*argc*/, char*** /*argv*/) {
    NfolioSetMessageRoutine(&IgnoreMessage);
    NfolioMapLibrary("rowlink.dll", SCRIPTED_ACCESS_PATH);
    DALDriverInfo info{};
    // This program is the driver module: it holds the driver's resources
    // and exports DALCallBack for the library's login request.
    HostModule self = dlopen(nullptr, RTLD_NOW);
    // Copied as bytes because info.bytes is a plain byte array, in which the offset need not be
    // aligned for a handle.
    std::memcpy(info.bytes + DRIVER_INFO_MODULE_OFFSET, &self, sizeof self);
    FUZZ_CHECK(DALInit(&info) == 0);
    FUZZ_CHECK(DALOpen(0, &session) == 0);
    // Counted after DALOpen, so that what the open session holds is part of the baseline and not a
    // leak of every request.
    handlesAtRest = NfolioLiveHandles();
    return 0;
}

// The input is consumed front to back, so the order of these steps gives each byte its meaning;
// moving one changes what a saved corpus entry does.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider input(data, size);
    scripted::Reset();
    WriteScript(input);
    SetContext(input);
    // The layer gets only a raw pointer, so this owner has to live until the presenter is taken
    // away again after the request.
    const auto presenter = NewPresenter(input);
    Win32SetPresenter(presenter.get());

    static const std::uint16_t functions[] = {FN_LOOKUP,  FN_LOOKUP,  FN_COLUMN, FN_COLUMN,
                                              FN_COMMAND, FN_COMMAND, 3,         0xFFFF};
    const std::uint16_t function = input.PickValueInArray(functions);
    std::vector<fuzz::ExactValue> values;
    for (const nfolio::Bytes& param : Parameters(input, function))
        values.emplace_back(param);
    std::vector<std::uint32_t> lengths;
    std::vector<const HostValueBytes*> addresses;
    // Addresses are collected in a second loop, once values is complete: a vector that grows may
    // move its elements.
    for (const fuzz::ExactValue& value : values) {
        // One length in sixteen is given as 0 while the address still points at the value.
        lengths.push_back(input.ConsumeIntegralInRange<int>(0, 15) == 0 ? 0 : value.size());
        addresses.push_back(value.data());
    }
    // One request in four announces fewer parameters than were built, or by chance the same
    // number. The count never exceeds values.size(), because lengths and addresses hold no more
    // entries than that.
    const auto count = input.ConsumeIntegralInRange<int>(0, 3) == 0
                           ? input.ConsumeIntegralInRange<std::uint32_t>(0, values.size())
                           : static_cast<std::uint32_t>(values.size());
    // Armed as the last step before the request; failing tells CheckOutcome whether a lack of
    // memory was provoked.
    const bool failing = fuzz::MaybeFailAllocations(input);

    HostHandle handle = 0xDEAD;
    std::uint32_t resultSize = 0xDEAD;
    const std::uint16_t result = DALPerform(0, session, function, count, lengths.data(),
                                            addresses.data(), &handle, &resultSize);
    // Switched off at once, so that a failure still pending cannot strike the checks or the next
    // input.
    NfolioFailAllocation(0, 0);
    Win32SetPresenter(nullptr);
    CheckOutcome(result, handle, resultSize, failing);
    return 0;
}
