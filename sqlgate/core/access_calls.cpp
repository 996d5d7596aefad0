// The trace of the driver's data-access calls, its setting, and the failure
// of a chosen call that tests ask for.
#include "access_calls.h"

#include <cstdlib>
#include <cstring>

#include "../platform/host_services.h"
#include "trace_file.h"

namespace {

constexpr const char* TRACE_SETTING = "SQLGATE_TRACE_ACCESS";
constexpr const char* TRACE_FILE_PREFIX = "file:";
constexpr const char* LINE_PREFIX = "sqlgate-access: ";
constexpr const char* MASKED_SECRET = "\"********\"";

std::FILE* Out() {
    return Watch().trace;
}

// The most bytes of platform text the trace translates: a statement or a
// command with room to spare. Its host text takes at most four bytes a byte.
constexpr std::size_t TRANSLATED_TEXT_SIZE = 16000;

// text (length bytes of platform text) as host text, in a buffer of the
// trace's own; text itself when it is longer than any the driver sends.
const char* InHostText(const char* text, std::size_t& length) {
    static char host[4 * TRANSLATED_TEXT_SIZE + 1];
    if (length > TRANSLATED_TEXT_SIZE)
        return text;
    length = HostTranslate(TRANSLATE_IN, text, static_cast<std::uint16_t>(length), host,
                           static_cast<std::uint16_t>(sizeof host));
    return host;
}

// A text of at most size bytes, stopping at its terminator, read in the
// platform character set, as every text handed to or taken from the
// data-access library is, and written as host text.
void BoundedText(const char* platformText, std::size_t size) {
    std::FILE* out = Out();
    std::size_t length = 0;
    while (length < size && platformText[length] != '\0')
        ++length;
    const char* text = InHostText(platformText, length);
    std::fputc('"', out);
    for (std::size_t i = 0; i < length; ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        switch (byte) {
            case '\\':
                std::fputs("\\\\", out);
                break;
            case '"':
                std::fputs("\\\"", out);
                break;
            case '\n':
                std::fputs("\\n", out);
                break;
            case '\r':
                std::fputs("\\r", out);
                break;
            case '\t':
                std::fputs("\\t", out);
                break;
            default:
                if (byte < 0x20 || byte == 0x7F)
                    std::fprintf(out, "\\x%02X", byte);
                else
                    std::fputc(byte, out);
        }
    }
    std::fputc('"', out);
}

template <std::size_t N>
void Field(const char* name, const char (&text)[N]) {
    std::fprintf(Out(), "%s=", name);
    BoundedText(text, N);
}

// The first rows values of the array at values, as &[value, ...], each as
// write writes it; null for no array.
template <typename Value, typename Write>
void WrittenArray(const Value* values, std::uint32_t rows, Write write) {
    if (values == nullptr) {
        std::fputs("null", Out());
        return;
    }
    std::fputs("&[", Out());
    for (std::uint32_t row = 0; row < rows; ++row) {
        if (row > 0)
            std::fputs(", ", Out());
        write(values[row]);
    }
    std::fputc(']', Out());
}

void SecretField(const char* name, const char* secret) {
    std::fprintf(Out(), "%s=%s", name, secret[0] == '\0' ? "\"\"" : MASKED_SECRET);
}

}  // namespace

AccessWatch& Watch() {
    static AccessWatch watch;
    return watch;
}

void StartAccessTrace() {
    StopAccessTrace();
    const char* setting = std::getenv(TRACE_SETTING);
    if (setting == nullptr || setting[0] == '\0' || std::strcmp(setting, "0") == 0)
        return;
    const std::size_t prefix = std::strlen(TRACE_FILE_PREFIX);
    if (std::strncmp(setting, TRACE_FILE_PREFIX, prefix) == 0)
        Watch().trace = OpenTraceFile(setting + prefix);
    else
        Watch().trace = stderr;
}

void StopAccessTrace() {
    AccessWatch& watch = Watch();
    if (watch.trace != nullptr && watch.trace != stderr)
        std::fclose(watch.trace);
    watch.trace = nullptr;
}

void FailAccessCall(std::uint32_t n) {
    Watch().failAt = n;
    Watch().failable = 0;
}

std::uint32_t FailableAccessCalls() {
    return Watch().failable;
}

namespace access_trace {

void Begin(const char* entry) {
    std::fprintf(Out(), "%s%s(", LINE_PREFIX, entry);
}

void Separator() {
    std::fputs(", ", Out());
}

void Number(std::uintmax_t number, bool negative) {
    std::fprintf(Out(), negative ? "-%ju" : "%ju", number);
}

void Text(const char* text) {
    if (text == nullptr)
        std::fputs("null", Out());
    else
        BoundedText(text, std::strlen(text));
}

void Address(const void* address) {
    if (address == nullptr)
        std::fputs("null", Out());
    else
        std::fprintf(Out(), "%p", address);
}

void PeekRowsCall(const char* entry, std::uintptr_t statement, std::uint32_t column,
                  std::uint32_t capacity, std::uint32_t room, const char* const* texts,
                  const std::int32_t* indicators, const std::uint32_t* count) {
    Call(entry, statement, column, capacity, room);
    const std::uint32_t rows = count == nullptr ? 0 : *count < room ? *count : room;
    Separator();
    WrittenArray(texts, rows, [](const char* text) { Text(text); });
    Separator();
    WrittenArray(indicators, rows, [](std::int32_t indicator) { Argument(indicator); });
    Separator();
    Argument(count);
}

void Request(const ConnectRequest* request) {
    if (request == nullptr) {
        Address(nullptr);
        return;
    }
    std::fprintf(Out(), "{session=%u, ", static_cast<unsigned>(request->sessionId));
    Field("dataSource", request->dataSource);
    Separator();
    Field("firstOption", request->firstOption);
    Separator();
    Field("secondOption", request->secondOption);
    Separator();
    Field("userIds", request->userIds);
    Separator();
    SecretField("passwords", request->passwords);
    std::fputc('}', Out());
}

void Answer(std::uintmax_t number, bool failed) {
    std::fprintf(Out(), ") = %ju%s\n", number, failed ? " (failed)" : "");
    std::fflush(Out());
}

void AnswerAddress(const void* address, bool failed) {
    std::fputs(") = ", Out());
    Address(address);
    std::fputs(failed ? " (failed)\n" : "\n", Out());
    std::fflush(Out());
}

void End() {
    std::fputs(")\n", Out());
    std::fflush(Out());
}

}  // namespace access_trace
