// The connection string: DSN, UID and PWD (the password braced, a closing
// brace in it doubled), then the driver settings:
// - psqlODBC: UseDeclareFetch reads a SELECT's rows through a cursor, a
//   block at a time, where it would otherwise hold the whole result; a
//   block of Fetch rows holds the fullest list of short texts in one or two
//   round trips. A plain query read within one block goes without the
//   cursor (row_limit.h).
// - MariaDB Connector/ODBC: CONN_TIMEOUT bounds its wait for the server's
//   first packet, which SQL_ATTR_LOGIN_TIMEOUT leaves unbounded, and
//   READ_TIMEOUT stands for the query timeout, which it does not take as a
//   statement attribute (a read that times out loses the session).
//   AUTO_RECONNECT=0 stops it reconnecting a lost session by itself, which
//   a data source may ask for (by that key or its bit in OPTION): the
//   session it would make has none of the literal rules pinned.
#include "connect_string.h"

#include <cctype>
#include <cstdio>
#include <cstring>

#include "diagnostics.h"
#include "odbc_text.h"
#include "records.h"
#include "row_limit.h"

namespace rowlink {
namespace {

// Room for the longest name, user ID and braced password, and the settings.
constexpr std::size_t kStringSize = 2 * sizeof(Credentials) + 256;

// A connection string being written; it holds a password, so it is wiped
// when it ends.
class ConnectString {
  public:
    ConnectString() = default;
    ~ConnectString() { Wipe(text_, sizeof text_); }
    ConnectString(const ConnectString&) = delete;
    ConnectString& operator=(const ConnectString&) = delete;

    void Put(char one) {
        if (used_ + 1 < sizeof text_)
            text_[used_++] = one;
        text_[used_] = '\0';
    }

    void Add(const char* text) {
        for (; *text != '\0'; ++text)
            Put(*text);
    }

    // key={value}, with each '}' of value doubled; answers where value
    // went, in the run key={...} that carries it.
    PlacedSecret AddBraced(const char* key, const char* value) {
        const std::size_t start = used_;
        Add(key);
        Add("={");
        const std::size_t at = used_ - start;
        for (; *value != '\0'; ++value) {
            Put(*value);
            if (*value == '}')
                Put(*value);
        }
        const std::size_t length = used_ - start - at;
        Put('}');
        const std::string_view carrier(text_ + start, used_ - start);
        Put(';');
        return {carrier, at, length};
    }

    void AddNumber(const char* key, std::uint32_t value) {
        char number[16];
        std::snprintf(number, sizeof number, "%u", static_cast<unsigned>(value));
        Add(key);
        Add("=");
        Add(number);
        Add(";");
    }

    const char* text() const { return text_; }

  private:
    char text_[kStringSize] = {};
    std::size_t used_ = 0;
};

// True when text begins or ends with white space, which a driver may trim
// from a connection-string value, braced or not (MariaDB's does).
bool HasBlankEdge(const char* text) {
    const std::size_t length = std::strlen(text);
    return length > 0 && (std::isspace(static_cast<unsigned char>(text[0])) ||
                          std::isspace(static_cast<unsigned char>(text[length - 1])));
}

// True when text reads back unchanged as a plain connection-string value.
bool PlainValue(const char* text) {
    return std::strpbrk(text, ";{}") == nullptr && !HasBlankEdge(text);
}

// True when the driver manager traces the calls on odbc: its trace masks a
// connection string's password only up to its first ';', and writes the
// string the driver completes from it unmasked.
bool Traced(SQLHDBC odbc) {
    SQLUINTEGER trace = SQL_OPT_TRACE_OFF;
    return SQL_SUCCEEDED(SQLGetConnectAttr(odbc, SQL_ATTR_TRACE, &trace, sizeof trace, nullptr)) &&
           trace == SQL_OPT_TRACE_ON;
}

// True when texts go into a connection string unchanged for every driver,
// and no trace would show the password.
// A '}' byte of the password that is no brace to the driver would not be
// doubled as one, and the brace after it would end the password there.
bool CarriedByString(SQLHDBC odbc, const Credentials& texts) {
    return PlainValue(texts.dataSource) && PlainValue(texts.userId) &&
           !HasBlankEdge(texts.password) && ByteIsItsCharacter(texts.password, '}') &&
           (texts.password[0] == '\0' || !Traced(odbc));
}

void AddDriverSettings(ConnectString& string, const HostSettings& settings) {
    string.Add("UseDeclareFetch=1;");
    string.AddNumber("Fetch", kCursorBlockRows);
    string.Add("AUTO_RECONNECT=0;");
    if (settings.loginSeconds > 0)
        string.AddNumber("CONN_TIMEOUT", settings.loginSeconds);
    if (settings.querySeconds > 0)
        string.AddNumber("READ_TIMEOUT", settings.querySeconds);
}

}  // namespace

bool ConnectToDataSource(SQLHDBC odbc, const Credentials& texts, const HostSettings& settings,
                         bool& settingsCarried) {
    settingsCarried = CarriedByString(odbc, texts);
    if (!settingsCarried) {
        return OdbcSucceeded(ConnectWithTexts(odbc, texts.dataSource, texts.userId, texts.password),
                             SQL_HANDLE_DBC, odbc);
    }
    ConnectString string;
    string.Add("DSN=");
    string.Add(texts.dataSource);
    string.Add(";");
    if (texts.userId[0] != '\0') {
        string.Add("UID=");
        string.Add(texts.userId);
        string.Add(";");
    }
    PlacedSecret password{};
    if (texts.password[0] != '\0')
        password = string.AddBraced("PWD", texts.password);
    AddDriverSettings(string, settings);
    return OdbcSucceeded(ConnectWithString(odbc, string.text()), SQL_HANDLE_DBC, odbc, &password);
}

}  // namespace rowlink
