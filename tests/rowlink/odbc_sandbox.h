// The ODBC configuration of the rowlink and end-to-end tests: odbcinst.ini
// and odbc.ini written into a fresh temporary folder that unixODBC is
// pointed at, with a SQLite data source on a database file in that folder
// and, when scripts/testdb/start-postgres.sh or start-mariadb.sh has set up
// a server, PostgreSQL or MariaDB data sources without stored credentials:
// one plain, and some whose sessions start with backslash escapes; and for
// each server's ODBC driver a data source on a listener that never answers.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>

#include "relay.h"
#include "silent_listener.h"

namespace testdb {

inline constexpr char SQLITE_DSN[] = "sqlgate_sqlite";
// The same SQLite database, its rows stepped through as they are fetched
// rather than read whole at execution: a row that fails to compute fails
// its fetch, not the execution.
inline constexpr char SQLITE_STEPPED_DSN[] = "sqlgate_sqlite_stepped";

// A SELECT for SQLITE_STEPPED_DSN of the texts r1 to r100 in column v, then
// moreColumns, whose row number failingRow (from 1; 0 for none) fails to
// compute with an integer overflow: the absolute value of the smallest
// 64-bit integer, which only that row takes.
inline std::string RowsFailingAt(int failingRow, const std::string& moreColumns = "") {
    const std::string row = std::to_string(failingRow);
    return "WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c WHERE x < 100) "
           "SELECT CASE WHEN x = " +
           row + " THEN abs(x - 9223372036854775807 - " + row + " - 1) ELSE 'r' || x END AS v" +
           moreColumns + " FROM c";
}

inline constexpr char POSTGRES_DSN[] = "sqlgate_pg";
inline constexpr char MARIADB_DSN[] = "sqlgate_mariadb";

// Data sources whose sessions start with backslashes as escapes in string
// literals, each set at another level: the database's and the role's
// defaults (the start script's own database and role), the data source's
// connect-time settings, and MariaDB's sql_mode replaced by ANSI_QUOTES.
inline constexpr char POSTGRES_DATABASE_ESCAPES_DSN[] = "sqlgate_pg_database_escapes";
inline constexpr char POSTGRES_ROLE_ESCAPES_DSN[] = "sqlgate_pg_role_escapes";
inline constexpr char POSTGRES_SESSION_ESCAPES_DSN[] = "sqlgate_pg_session_escapes";
inline constexpr char MARIADB_ANSI_QUOTES_DSN[] = "sqlgate_mariadb_ansi_quotes";
// Data sources that ask MariaDB's driver to reconnect a lost session by
// itself: by its own key, and by its bit in the driver's OPTION flags.
inline constexpr char MARIADB_RECONNECTING_DSN[] = "sqlgate_mariadb_reconnecting";
inline constexpr char MARIADB_OPTION_RECONNECTING_DSN[] = "sqlgate_mariadb_option_reconnect";

// PostgreSQL data sources on the start script's impostor database, whose
// schema evil holds functions named like the catalogue's that answer "on"
// for any setting: one plain, for the impostor role (whose sessions start
// with evil first in the search path and backslashes as escapes) or for an
// earlier command that sets the same; and one whose connect-time settings
// set both.
// The password of the start script's role whose password holds U+00B1,
// which code page 932 writes as 0x81 0x7D, a trail byte that is '}' in
// ASCII. The text is UTF-8: a test hands it over in the platform code page.
inline constexpr char POSTGRES_BRACE_PASSWORD[] = "brace\xC2\xB1";
inline constexpr char POSTGRES_IMPOSTOR_DSN[] = "sqlgate_pg_impostor";
inline constexpr char POSTGRES_IMPOSTOR_SETTINGS_DSN[] = "sqlgate_pg_impostor_settings";
inline constexpr char POSTGRES_IMPOSTOR_SETTINGS[] =
    "SET search_path = evil, pg_catalog, public; SET standard_conforming_strings = off";

// Data sources of each server's ODBC driver on the sandbox's silent
// listener: a server that accepts the connect and never answers.
inline constexpr char POSTGRES_SILENT_DSN[] = "sqlgate_pg_silent";
inline constexpr char MARIADB_SILENT_DSN[] = "sqlgate_mariadb_silent";

// Data sources of each server through the sandbox's relay to it, which a
// test may tell to refuse new connects (OdbcSandbox::postgresRelay,
// mariadbRelay).
inline constexpr char POSTGRES_RELAYED_DSN[] = "sqlgate_pg_relayed";
inline constexpr char MARIADB_RELAYED_DSN[] = "sqlgate_mariadb_relayed";

// A PostgreSQL data source whose name holds control characters (clear the
// screen, bell), for the places that show a data source's name.
inline constexpr char POSTGRES_CONTROL_NAME_DSN[] = "sqlgate_pg_\x1b[2J\a";

// A database server on the network and the account the tests log in with.
struct DatabaseServer {
    std::string host;
    std::string port;
    std::string database;
    std::string user;
    std::string password;
    std::string escapesDatabase;   // PostgreSQL: whose sessions start with escapes
    std::string escapesRole;       // PostgreSQL: likewise, with a database it owns
    std::string impostorDatabase;  // PostgreSQL: with the schema evil
    std::string impostorRole;      // PostgreSQL: its search path starts with evil
    std::string edgedUser;         // its password begins and ends with white space
    std::string edgedPassword;
    std::string braceUser;    // PostgreSQL: its password is POSTGRES_BRACE_PASSWORD
    std::string hostileRole;  // its password is HostilePassword(password)
};

// The password of a server's hostile role: the account's own, wrapped in
// what a connection string gives a meaning to (as the start scripts make
// it).
inline std::string HostilePassword(const DatabaseServer& server) {
    return "{" + server.password + "}};Debug=1;=";
}
using PostgresServer = DatabaseServer;
using MariadbServer = DatabaseServer;

inline std::string EnvironmentText(const char* name) {
    const char* text = std::getenv(name);
    return text == nullptr ? "" : text;
}

// The server a start script exported as the variables prefix + HOST, PORT,
// DATABASE, USER, ESCAPES_DATABASE, ESCAPES_ROLE, IMPOSTOR_DATABASE,
// IMPOSTOR_ROLE, EDGED_USER, EDGED_PASSWORD, BRACE_USER, HOSTILE_ROLE; its
// password from
// prefix + PASSWORD or else the file prefix + PASSWORD_FILE names. Nullopt
// when port, user or password is missing.
inline std::optional<DatabaseServer> ConfiguredServer(const std::string& prefix) {
    const auto variable = [&prefix](const char* name) {
        return EnvironmentText((prefix + name).c_str());
    };
    DatabaseServer server{variable("HOST"),           variable("PORT"),
                          variable("DATABASE"),       variable("USER"),
                          variable("PASSWORD"),       variable("ESCAPES_DATABASE"),
                          variable("ESCAPES_ROLE"),   variable("IMPOSTOR_DATABASE"),
                          variable("IMPOSTOR_ROLE"),  variable("EDGED_USER"),
                          variable("EDGED_PASSWORD"), variable("BRACE_USER"),
                          variable("HOSTILE_ROLE")};
    if (server.password.empty()) {
        std::ifstream file(variable("PASSWORD_FILE"));
        server.password.assign(std::istreambuf_iterator<char>(file), {});
        while (!server.password.empty() && std::isspace(server.password.back()))
            server.password.pop_back();
    }
    if (server.port.empty() || server.user.empty() || server.password.empty())
        return std::nullopt;
    if (server.host.empty())
        server.host = "127.0.0.1";
    if (server.database.empty())
        server.database = server.user;
    return server;
}

// A server counts as configured only when its ODBC driver was found at
// build time.
inline std::optional<PostgresServer> ConfiguredPostgres() {
    if (std::string(SQLGATE_PG_ODBC_DRIVER).empty())
        return std::nullopt;
    return ConfiguredServer("SQLGATE_PG_");
}

inline std::optional<MariadbServer> ConfiguredMariadb() {
    if (std::string(SQLGATE_MARIADB_ODBC_DRIVER).empty())
        return std::nullopt;
    return ConfiguredServer("SQLGATE_MARIADB_");
}

inline bool UnderCi() {
    return EnvironmentText("CI") == "true";
}

class OdbcSandbox {
  public:
    // The process's sandbox, written at the first call, which must come
    // before the process's first ODBC call.
    static const OdbcSandbox& Get() {
        static const OdbcSandbox sandbox;
        return sandbox;
    }

    std::string folder;
    std::string sqliteDatabase;
    std::optional<PostgresServer> postgres;
    std::optional<MariadbServer> mariadb;
    SilentListener silent;
    std::optional<Relay> postgresRelay;  // started by the test that uses it
    std::optional<Relay> mariadbRelay;

    std::string TraceFile() const { return folder + "/trace.log"; }

    OdbcSandbox(const OdbcSandbox&) = delete;
    OdbcSandbox& operator=(const OdbcSandbox&) = delete;
    ~OdbcSandbox() {
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }

  private:
    // With SQLGATE_ODBC_TRACE=1, the driver manager traces every call of
    // the process into TraceFile().
    void WriteDrivers(const std::string& path) const {
        std::ofstream drivers(path);
        if (EnvironmentText("SQLGATE_ODBC_TRACE") == "1")
            drivers << "[ODBC]\nTrace = Yes\nTraceFile = " << TraceFile() << "\n\n";
        drivers << "[SQLite3]\nDriver = " << SQLGATE_SQLITE_ODBC_DRIVER << "\n\n"
                << "[PostgreSQL]\nDriver = " << SQLGATE_PG_ODBC_DRIVER << "\n\n"
                << "[MariaDB]\nDriver = " << SQLGATE_MARIADB_ODBC_DRIVER << "\n";
    }

    void WritePostgresSource(std::ofstream& sources, const char* name, const std::string& database,
                             const std::string& extra = "", const std::string& port = "") const {
        sources << "\n[" << name << "]\nDriver = PostgreSQL\nServername = " << postgres->host
                << "\nPort = " << (port.empty() ? postgres->port : port)
                << "\nDatabase = " << database << "\nBoolsAsChar = 0\n"
                << extra;
    }

    void WriteMariadbSource(std::ofstream& sources, const char* name, const char* extra = "",
                            const std::string& port = "") const {
        sources << "\n[" << name << "]\nDriver = MariaDB\nServer = " << mariadb->host
                << "\nPort = " << (port.empty() ? mariadb->port : port)
                << "\nDatabase = " << mariadb->database << "\nCharset = utf8mb4\n"
                << extra;
    }

    OdbcSandbox() : postgres(ConfiguredPostgres()), mariadb(ConfiguredMariadb()) {
#ifdef _WIN32
        // Under Wine the driver manager is the host's unixODBC, which reads
        // the host process's environment: wine-run.sh makes the folder and
        // points ODBCSYSINI and ODBCINI into it before the program starts.
        folder = EnvironmentText("SQLGATE_ODBC_FOLDER");
        if (folder.empty())
            return;  // Not run through wine-run.sh: no data source is set up.
#else
        char pattern[] = "/tmp/rowlink-odbc-XXXXXX";
        folder = mkdtemp(pattern) == nullptr ? "/tmp" : pattern;
#endif
        sqliteDatabase = folder + "/test.db";
        WriteDrivers(folder + "/odbcinst.ini");
        std::ofstream sources(folder + "/odbc.ini");
        sources << "[" << SQLITE_DSN << "]\nDriver = SQLite3\nDatabase = " << sqliteDatabase
                << "\n";
        sources << "\n[" << SQLITE_STEPPED_DSN
                << "]\nDriver = SQLite3\nDatabase = " << sqliteDatabase << "\nStepAPI = 1\n";
        if (postgres) {
            WritePostgresSource(sources, POSTGRES_DSN, postgres->database);
            WritePostgresSource(sources, POSTGRES_DATABASE_ESCAPES_DSN, postgres->escapesDatabase);
            WritePostgresSource(sources, POSTGRES_ROLE_ESCAPES_DSN, postgres->escapesRole);
            WritePostgresSource(sources, POSTGRES_SESSION_ESCAPES_DSN, postgres->database,
                                "ConnSettings = SET standard_conforming_strings = off\n");
            WritePostgresSource(sources, POSTGRES_IMPOSTOR_DSN, postgres->impostorDatabase);
            WritePostgresSource(sources, POSTGRES_IMPOSTOR_SETTINGS_DSN, postgres->impostorDatabase,
                                std::string("ConnSettings = ") + POSTGRES_IMPOSTOR_SETTINGS + "\n");
            WritePostgresSource(sources, POSTGRES_SILENT_DSN, postgres->database, "",
                                silent.port());
            WritePostgresSource(sources, POSTGRES_CONTROL_NAME_DSN, postgres->database);
            postgresRelay.emplace(postgres->port);
            WritePostgresSource(sources, POSTGRES_RELAYED_DSN, postgres->database, "",
                                postgresRelay->port());
        }
        if (mariadb) {
            WriteMariadbSource(sources, MARIADB_DSN);
            WriteMariadbSource(sources, MARIADB_ANSI_QUOTES_DSN,
                               "InitStmt = SET SESSION sql_mode = 'ANSI_QUOTES'\n");
            WriteMariadbSource(sources, MARIADB_SILENT_DSN, "", silent.port());
            WriteMariadbSource(sources, MARIADB_RECONNECTING_DSN, "AUTO_RECONNECT = 1\n");
            WriteMariadbSource(sources, MARIADB_OPTION_RECONNECTING_DSN, "OPTION = 4194304\n");
            mariadbRelay.emplace(mariadb->port);
            WriteMariadbSource(sources, MARIADB_RELAYED_DSN, "", mariadbRelay->port());
        }
#ifndef _WIN32
        setenv("ODBCSYSINI", folder.c_str(), 1);
        setenv("ODBCINI", (folder + "/odbc.ini").c_str(), 1);
#endif
    }
};

}  // namespace testdb

// Skips the test when no PostgreSQL server is configured; under CI a
// missing server fails it.
#define REQUIRE_POSTGRES()                                                         \
    do {                                                                           \
        if (!testdb::OdbcSandbox::Get().postgres) {                                \
            if (testdb::UnderCi())                                                 \
                FAIL() << "no PostgreSQL server configured (run scripts/testdb/"   \
                          "start-postgres.sh and eval its output)";                \
            GTEST_SKIP() << "no PostgreSQL server configured: eval the output of " \
                            "scripts/testdb/start-postgres.sh to run this test";   \
        }                                                                          \
    } while (false)

// Skips the test when no MariaDB server is configured; under CI a missing
// server fails it.
#define REQUIRE_MARIADB()                                                             \
    do {                                                                              \
        if (!testdb::OdbcSandbox::Get().mariadb) {                                    \
            if (testdb::UnderCi())                                                    \
                FAIL() << "no MariaDB server configured (install odbc-mariadb, "      \
                          "run scripts/testdb/start-mariadb.sh and eval its output)"; \
            GTEST_SKIP() << "no MariaDB server configured: eval the output of "       \
                            "scripts/testdb/start-mariadb.sh to run this test";       \
        }                                                                             \
    } while (false)

// REQUIRE_POSTGRES or REQUIRE_MARIADB when dataSource is one of theirs.
#define REQUIRE_SERVER_OF(dataSource)             \
    do {                                          \
        if ((dataSource) == testdb::POSTGRES_DSN) \
            REQUIRE_POSTGRES();                   \
        if ((dataSource) == testdb::MARIADB_DSN)  \
            REQUIRE_MARIADB();                    \
    } while (false)
