// The one way into the data-access library: every call the driver makes goes
// through CallAccess, which can write each call and its answer to a trace
// and lets tests fail a chosen call in-process.
//
// The trace is the setting SQLGATE_TRACE_ACCESS, read by DALInit: "1" (or
// any value but "0" and "file:...") writes to standard error, "file:PATH"
// appends to PATH, a private file of the user's (trace_file.h). One line
// per call, written after the call:
//   sqlgate-access: Entry(argument, ...) = answer
// Numbers are decimal (objects are addresses, written as numbers), other
// addresses hex, null addresses "null"; texts, which pass the data-access
// library in the platform character set, are written as host text (UTF-8)
// and quoted, with \\, \", \n, \r, \t and \xHH for the other control
// bytes, every other byte as it is, so a statement text is written in full
// and reads back as the host text it was made from.
// The connect request shows its texts with the passwords as "********" when
// given; a value the library writes through an address shows as &value, the
// arrays StatementPeekRows fills as &[value, ...] with one text or indicator
// for each row it handed out (none when it failed). An
// entry without an answer ends at the closing parenthesis; a call failed by
// FailAccessCall ends "= answer (failed)". The statements the driver sends
// are the second arguments of QuerySetText and StatementExecute.
#pragma once

#include <cstdint>
#include <cstdio>
#include <mutex>
#include <type_traits>

#include "../platform/data_access.h"
#include "driver_state.h"

// What the seam watches; nothing is watched while both are off.
struct AccessWatch {
    std::FILE* trace = nullptr;  // where calls are written, or none
    std::mutex line;             // held while one call's line is written
    std::uint32_t failAt = 0;    // the failable call that fails (1 the first), or 0
    std::uint32_t failable = 0;  // failable calls since FailAccessCall
};

// The one instance, process-wide.
AccessWatch& Watch();

// Reads SQLGATE_TRACE_ACCESS and opens the trace it names; a file that
// cannot be opened, or that OpenTraceFile refuses, leaves the trace off.
// Called at start-up.
void StartAccessTrace();

// Ends the trace, closing a trace file. Called at shut-down.
void StopAccessTrace();

// From now on, the n-th failable call (one that answers a status, an object
// or a buffer; 1 the first) answers its failure without reaching the
// library; 0 fails none. Restarts the count of failable calls.
void FailAccessCall(std::uint32_t n);

// Failable calls since the last FailAccessCall, counted while one is set.
std::uint32_t FailableAccessCalls();

// The pieces of one trace line, written to Watch().trace in order: Begin,
// the arguments with Separator between them, then Answer, AnswerAddress or
// (for an entry without an answer) End, which finish the line.
namespace access_trace {

void Begin(const char* entry);
void Separator();
void Number(std::uintmax_t number, bool negative);
void Text(const char* text);
void Address(const void* address);
void Request(const ConnectRequest* request);
void Answer(std::uintmax_t number, bool failed);
void AnswerAddress(const void* address, bool failed);
void End();

// Writes the start of a StatementPeekRows line: the texts and indicators of
// the rows the call handed out, *count of them (no more than room), as
// arrays.
void PeekRowsCall(const char* entry, std::uintptr_t statement, std::uint32_t column,
                  std::uint32_t capacity, std::uint32_t room, const char* const* texts,
                  const std::int32_t* indicators, const std::uint32_t* count);

// Writes one argument as its declared type says.
template <typename Value>
void Argument(Value value) {
    if constexpr (std::is_same_v<Value, const char*>) {
        Text(value);
    } else if constexpr (std::is_same_v<Value, const ConnectRequest*>) {
        Request(value);
    } else if constexpr (std::is_same_v<Value, const char**>) {
        if (value == nullptr) {
            Address(nullptr);
        } else {
            std::fputc('&', Watch().trace);
            Text(*value);
        }
    } else if constexpr (std::is_pointer_v<Value> &&
                         std::is_integral_v<std::remove_pointer_t<Value>>) {
        if (value == nullptr) {
            Address(nullptr);
        } else {
            std::fputc('&', Watch().trace);
            Argument(*value);
        }
    } else if constexpr (std::is_pointer_v<Value>) {
        Address(value);
    } else if constexpr (std::is_signed_v<Value>) {
        Number(static_cast<std::uintmax_t>(value < 0 ? -static_cast<std::intmax_t>(value) : value),
               value < 0);
    } else {
        Number(value, false);
    }
}

// Writes the start of a call's line: the entry and its arguments.
template <typename... Params>
void Call(const char* entry, Params... params) {
    Begin(entry);
    bool first = true;
    ((first ? void(first = false) : Separator(), Argument(params)), ...);
}

}  // namespace access_trace

// What CallAccess needs of an entry's routine type: its answer type and the
// trace of its arguments as the entry declares them.
template <typename Entry>
struct AccessEntryTraits;

template <typename Result, typename... Params>
struct AccessEntryTraits<Result(SG_CALL*)(Params...)> {
    using Answer = Result;

    template <typename... Args>
    static void Trace(const char* entry, Args... args) {
        access_trace::Call<Params...>(entry, args...);
    }
};

// Whether entry is other (entries of different types never are).
template <auto Entry, auto Other>
constexpr bool IsEntry() {
    if constexpr (std::is_same_v<decltype(Entry), decltype(Other)>)
        return Entry == Other;
    else
        return false;
}

// Writes the start of a call's line for Entry, whose routine type Traits
// describes.
template <auto Entry, typename Traits, typename... Args>
void TraceCall(const char* entry, Args... args) {
    if constexpr (IsEntry<Entry, &AccessApi::StatementPeekRows>())
        access_trace::PeekRowsCall(entry, args...);
    else
        Traits::Trace(entry, args...);
}

// What a failed call of an entry answers, as the table's list says.
enum class AccessFailure { Object, Block, Status, Nothing };

#define SG_ACCESS_NO_GAP(slot, count)
#define SG_ACCESS_FAILURE(slot, result, name, params, failure) \
    if constexpr (IsEntry<Entry, &AccessApi::name>())          \
        return AccessFailure::failure;                         \
    else
template <auto Entry>
constexpr AccessFailure FailureOf() {
    DATA_ACCESS_TABLE(SG_ACCESS_NO_GAP, SG_ACCESS_FAILURE)
    return AccessFailure::Nothing;
}
#undef SG_ACCESS_FAILURE

// What a failed call of Entry answers: no object (0), no block (null), or
// ACCESS_FAILED.
template <auto Entry, typename Answer>
constexpr Answer FailureAnswer() {
    constexpr AccessFailure failure = FailureOf<Entry>();
    static_assert((failure == AccessFailure::Block) == std::is_pointer_v<Answer>);
    if constexpr (failure == AccessFailure::Status)
        return ACCESS_FAILED;
    else
        return Answer{};
}

// True when this failable call is the one FailAccessCall chose.
inline bool FailsNow() {
    AccessWatch& watch = Watch();
    return watch.failAt != 0 && ++watch.failable == watch.failAt;
}

// Calls Entry, or answers its failure when FailAccessCall chose this call,
// and writes the call's line when a trace is on.
template <auto Entry, typename... Args>
auto WatchedAccessCall(const char* entry, Args... args) {
    using Traits = AccessEntryTraits<std::remove_cvref_t<decltype(Driver().accessApi.*Entry)>>;
    using Answer = typename Traits::Answer;
    const auto routine = Driver().accessApi.*Entry;
    if constexpr (std::is_void_v<Answer>) {
        routine(args...);
        if (Watch().trace != nullptr) {
            const std::lock_guard<std::mutex> held(Watch().line);
            Traits::Trace(entry, args...);
            access_trace::End();
        }
    } else {
        const bool failed = FailsNow();
        const Answer answer = failed ? FailureAnswer<Entry, Answer>() : routine(args...);
        if (Watch().trace != nullptr) {
            const std::lock_guard<std::mutex> held(Watch().line);
            TraceCall<Entry, Traits>(entry, args...);
            if constexpr (std::is_pointer_v<Answer>)
                access_trace::AnswerAddress(answer, failed);
            else
                access_trace::Answer(answer, failed);
        }
        return answer;
    }
}

// Calls Entry of the data-access table with args, watched when a trace or a
// failure is set.
template <auto Entry, typename... Args>
inline auto CallAccess(const char* entry, Args... args) {
    const AccessWatch& watch = Watch();
    if (watch.trace == nullptr && watch.failAt == 0) [[likely]]
        return (Driver().accessApi.*Entry)(args...);
    return WatchedAccessCall<Entry>(entry, args...);
}

// One member of AccessCalls: the entry of that name, through CallAccess.
#define SG_ACCESS_ENTRY(entry)                                 \
    template <typename... Args>                                \
    auto entry(Args... args) const {                           \
        return CallAccess<&AccessApi::entry>(#entry, args...); \
    }

// The data-access entries the driver calls, by their table names.
#define SG_ACCESS_CALL(slot, result, name, params, failure) SG_ACCESS_ENTRY(name)
struct AccessCalls {
    DATA_ACCESS_TABLE(SG_ACCESS_NO_GAP, SG_ACCESS_CALL)
};
#undef SG_ACCESS_CALL
#undef SG_ACCESS_NO_GAP
#undef SG_ACCESS_ENTRY

// The data-access library's entries, every call through CallAccess.
inline AccessCalls Access() {
    return {};
}
