// Texts across the ODBC boundary. When the platform code page is Windows'
// ANSI code page, texts go through the wide API, converted between that code
// page and UTF-16 with the host runtime's code-page conversion (a character
// the code page cannot hold becomes '?', as the host runtime writes it): the
// narrow API's bytes are whatever the ODBC driver makes of them, while every
// character of such a text also converts back exactly for a driver that
// takes narrow texts. With any other platform character set (UTF-8 on a
// Western Windows, or any build but Windows) the narrow API passes the bytes
// unchanged: the wide API could hand such a driver characters its code page
// turns into others, quotes among them.
#include "odbc_text.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "running_statement.h"

#if defined(_WIN32)
#include <vector>

#include "code_pages.h"
#include "records.h"
#endif

namespace rowlink {
namespace {

#if defined(_WIN32)
// The platform code page, as the host runtime reads the process setting.
UINT PlatformCodePage() {
    static const UINT page = code_pages::ProcessCodePage();
    return page;
}

// True when the platform code page writes ASCII as itself, so that UTF-16
// units below 0x80 are copied as their bytes.
bool AsciiCopies() {
    static const bool copies = code_pages::WritesAsciiAsItself(PlatformCodePage());
    return copies;
}

// Zero-terminated platform text as UTF-16.
std::wstring WideOf(const char* text) {
    const UINT page = PlatformCodePage();
    const int units = MultiByteToWideChar(page, 0, text, -1, nullptr, 0);
    if (units <= 1)
        return {};
    std::wstring wide(static_cast<std::size_t>(units), L'\0');
    MultiByteToWideChar(page, 0, text, -1, wide.data(), units);
    wide.resize(static_cast<std::size_t>(units - 1));
    return wide;
}

// A connect text of at most Bytes bytes as UTF-16 in a fixed buffer, wiped
// when it ends.
template <std::size_t Bytes>
class WideSecret {
  public:
    explicit WideSecret(const char* text) {
        const int units =
            MultiByteToWideChar(PlatformCodePage(), 0, text, -1, units_, static_cast<int>(kUnits));
        if (units <= 0)
            units_[0] = L'\0';
    }
    ~WideSecret() { Wipe(units_, sizeof units_); }
    WideSecret(const WideSecret&) = delete;
    WideSecret& operator=(const WideSecret&) = delete;

    SQLWCHAR* text() { return reinterpret_cast<SQLWCHAR*>(units_); }

    std::size_t Count(wchar_t unit) const {
        std::size_t count = 0;
        for (const wchar_t* at = units_; *at != L'\0'; ++at)
            count += *at == unit ? 1 : 0;
        return count;
    }

  private:
    // At most Bytes characters, each at most two units.
    static constexpr std::size_t kUnits = 2 * Bytes + 1;
    wchar_t units_[kUnits];
};

// True when texts go through the wide API.
bool TextsGoWide() {
    static const bool wide = PlatformCodePage() == GetACP();
    return wide;
}

SQLRETURN ConnectWithTextsWide(SQLHDBC odbc, const char* dataSource, const char* userId,
                               const char* password) {
    // Connect texts are at most 256 bytes.
    WideSecret<256> wideSource(dataSource);
    WideSecret<256> wideUser(userId);
    WideSecret<256> widePassword(password);
    return SQLConnectW(odbc, wideSource.text(), SQL_NTS, wideUser.text(), SQL_NTS,
                       widePassword.text(), SQL_NTS);
}

SQLRETURN ConnectWithStringWide(SQLHDBC odbc, const char* text) {
    // The connection strings rowlink writes are shorter.
    WideSecret<2048> wide(text);
    return SQLDriverConnectW(odbc, nullptr, wide.text(), SQL_NTS, nullptr, 0, nullptr,
                             SQL_DRIVER_NOPROMPT);
}

SQLRETURN ExecuteTextWide(SQLHSTMT odbc, const char* text) {
    std::wstring wide = WideOf(text);
    return SQLExecDirectW(odbc, reinterpret_cast<SQLWCHAR*>(wide.data()), SQL_NTS);
}

SQLRETURN GetTextDataWide(SQLHSTMT odbc, SQLUSMALLINT number, char* text, std::uint32_t capacity,
                          SQLLEN* length) {
    const std::size_t units = WideUnitsFor(capacity);
    constexpr std::size_t kStackUnits = 1024;
    wchar_t stackUnits[kStackUnits];
    std::vector<wchar_t> heapUnits(units > kStackUnits ? units : 0);
    wchar_t* wide = units > kStackUnits ? heapUnits.data() : stackUnits;
    text[0] = '\0';
    SQLLEN bytes = 0;
    const SQLRETURN rc = SQLGetData(odbc, number, SQL_C_WCHAR, wide,
                                    static_cast<SQLLEN>(units * sizeof(wchar_t)), &bytes);
    if (!SQL_SUCCEEDED(rc))
        return rc;
    *length = bytes == SQL_NULL_DATA ? SQL_NULL_DATA
                                     : PlatformTextOfWide(wide, bytes, units, text, capacity);
    return rc;
}

SQLRETURN GetDiagnosticWide(SQLSMALLINT handleType, SQLHANDLE handle, SQLSMALLINT number,
                            char* state, char* message, std::size_t capacity) {
    SQLWCHAR wideState[SQL_SQLSTATE_SIZE + 1] = {};
    SQLWCHAR wideMessage[SQL_MAX_MESSAGE_LENGTH] = {};
    SQLINTEGER native = 0;
    SQLSMALLINT units = 0;
    const SQLRETURN rc = SQLGetDiagRecW(handleType, handle, number, wideState, &native, wideMessage,
                                        SQL_MAX_MESSAGE_LENGTH, &units);
    if (!SQL_SUCCEEDED(rc))
        return rc;
    std::size_t i = 0;
    for (; i < SQL_SQLSTATE_SIZE && wideState[i] != 0; ++i)
        state[i] = static_cast<char>(wideState[i] < 0x80 ? wideState[i] : '?');
    state[i] = '\0';
    const std::size_t held = units < 0 ? 0
                                       : std::min<std::size_t>(static_cast<std::size_t>(units),
                                                               SQL_MAX_MESSAGE_LENGTH - 1);
    std::size_t used = 0;
    const std::size_t written = code_pages::FromWideText(
        PlatformCodePage(), AsciiCopies(), reinterpret_cast<const wchar_t*>(wideMessage), held,
        message, capacity - 1, used);
    message[written] = '\0';
    return rc;
}
#endif

SQLRETURN GetDiagnosticNarrow(SQLSMALLINT handleType, SQLHANDLE handle, SQLSMALLINT number,
                              char* state, char* message, std::size_t capacity) {
    SQLINTEGER native = 0;
    SQLSMALLINT length = 0;
    return SQLGetDiagRec(handleType, handle, number, reinterpret_cast<SQLCHAR*>(state), &native,
                         reinterpret_cast<SQLCHAR*>(message), static_cast<SQLSMALLINT>(capacity),
                         &length);
}

SQLRETURN ConnectWithTextsNarrow(SQLHDBC odbc, const char* dataSource, const char* userId,
                                 const char* password) {
    return SQLConnect(odbc, Sql(dataSource), SQL_NTS, Sql(userId), SQL_NTS, Sql(password), SQL_NTS);
}

SQLRETURN ConnectWithStringNarrow(SQLHDBC odbc, const char* text) {
    return SQLDriverConnect(odbc, nullptr, Sql(text), SQL_NTS, nullptr, 0, nullptr,
                            SQL_DRIVER_NOPROMPT);
}

SQLRETURN ExecuteTextNarrow(SQLHSTMT odbc, const char* text) {
    return SQLExecDirect(odbc, Sql(text), SQL_NTS);
}

SQLRETURN GetTextDataNarrow(SQLHSTMT odbc, SQLUSMALLINT number, char* text, std::uint32_t capacity,
                            SQLLEN* length) {
    text[0] = '\0';
    const SQLRETURN rc =
        SQLGetData(odbc, number, SQL_C_CHAR, text, static_cast<SQLLEN>(capacity), length);
    if (SQL_SUCCEEDED(rc))
        text[capacity - 1] = '\0';
    return rc;
}

// True when the last line of text holds "--", which may open a comment
// that runs to the end of the text.
bool EndsInLineComment(const char* text) {
    const char* lastLine = std::strrchr(text, '\n');
    return std::strstr(lastLine != nullptr ? lastLine : text, "--") != nullptr;
}

}  // namespace

SQLRETURN ConnectWithTexts(SQLHDBC odbc, const char* dataSource, const char* userId,
                           const char* password) {
#if defined(_WIN32)
    if (TextsGoWide())
        return ConnectWithTextsWide(odbc, dataSource, userId, password);
#endif
    return ConnectWithTextsNarrow(odbc, dataSource, userId, password);
}

SQLRETURN ConnectWithString(SQLHDBC odbc, const char* text) {
#if defined(_WIN32)
    if (TextsGoWide())
        return ConnectWithStringWide(odbc, text);
#endif
    return ConnectWithStringNarrow(odbc, text);
}

SQLRETURN ExecuteText(SQLHSTMT odbc, const char* text) {
    const RunningStatement running(odbc);
    std::string ended;
    if (EndsInLineComment(text)) {
        ended = std::string(text) + "\n";
        text = ended.c_str();
    }
#if defined(_WIN32)
    if (TextsGoWide())
        return ExecuteTextWide(odbc, text);
#endif
    return ExecuteTextNarrow(odbc, text);
}

SQLRETURN GetDiagnostic(SQLSMALLINT handleType, SQLHANDLE handle, SQLSMALLINT number, char* state,
                        char* message, std::size_t capacity) {
#if defined(_WIN32)
    if (TextsGoWide())
        return GetDiagnosticWide(handleType, handle, number, state, message, capacity);
#endif
    return GetDiagnosticNarrow(handleType, handle, number, state, message, capacity);
}

SQLRETURN GetTextData(SQLHSTMT odbc, SQLUSMALLINT number, char* text, std::uint32_t capacity,
                      SQLLEN* length) {
#if defined(_WIN32)
    if (TextsGoWide())
        return GetTextDataWide(odbc, number, text, capacity, length);
#endif
    return GetTextDataNarrow(odbc, number, text, capacity, length);
}

bool ByteIsItsCharacter([[maybe_unused]] const char* text, [[maybe_unused]] char character) {
#if defined(_WIN32)
    if (TextsGoWide()) {
        const WideSecret<256> wide(text);
        const auto bytes =
            static_cast<std::size_t>(std::count(text, text + std::strlen(text), character));
        return wide.Count(static_cast<wchar_t>(character)) == bytes;
    }
#endif
    return true;
}

bool TextDataIsWide() {
#if defined(_WIN32)
    return TextsGoWide();
#else
    return false;
#endif
}

#if defined(_WIN32)
std::size_t WideUnitsFor(std::uint32_t capacity) {
    // A character takes at least one byte of platform text and at most two
    // UTF-16 units, so twice the room in units always fills the text.
    return 2 * (static_cast<std::size_t>(capacity) - 1) + 1;
}

SQLLEN PlatformTextOfWide(const wchar_t* wide, SQLLEN bytes, std::size_t units, char* text,
                          std::uint32_t capacity) {
    const std::size_t room = capacity - 1;
    const bool fetchCut =
        bytes == SQL_NO_TOTAL || static_cast<std::size_t>(bytes) >= units * sizeof(wchar_t);
    const std::size_t held =
        fetchCut ? units - 1 : static_cast<std::size_t>(bytes) / sizeof(wchar_t);
    std::size_t used = 0;
    const std::size_t written =
        code_pages::FromWideText(PlatformCodePage(), AsciiCopies(), wide, held, text, room, used);
    text[written] = '\0';
    return fetchCut || used < held ? SQL_NO_TOTAL : static_cast<SQLLEN>(written);
}
#endif

}  // namespace rowlink
