// The ODBC configuration of the rowlink and end-to-end tests: odbcinst.ini
// and odbc.ini written into a fresh temporary folder that unixODBC is
// pointed at, with a SQLite data source on a database file in that folder
// and, when scripts/testdb/start-postgres.sh has set up a server, a
// PostgreSQL data source without stored credentials.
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

namespace testdb {

inline constexpr char SQLITE_DSN[] = "sqlgate_sqlite";
inline constexpr char POSTGRES_DSN[] = "sqlgate_pg";

struct PostgresServer {
    std::string host;
    std::string port;
    std::string database;
    std::string user;
    std::string password;
};

inline std::string EnvironmentText(const char* name) {
    const char* text = std::getenv(name);
    return text == nullptr ? "" : text;
}

// The server the start script exported; its password from
// SQLGATE_PG_PASSWORD or else the file SQLGATE_PG_PASSWORD_FILE names.
inline std::optional<PostgresServer> ConfiguredPostgres() {
    PostgresServer server{EnvironmentText("SQLGATE_PG_HOST"), EnvironmentText("SQLGATE_PG_PORT"),
                          EnvironmentText("SQLGATE_PG_DATABASE"),
                          EnvironmentText("SQLGATE_PG_USER"),
                          EnvironmentText("SQLGATE_PG_PASSWORD")};
    if (server.password.empty()) {
        std::ifstream file(EnvironmentText("SQLGATE_PG_PASSWORD_FILE"));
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

    OdbcSandbox(const OdbcSandbox&) = delete;
    OdbcSandbox& operator=(const OdbcSandbox&) = delete;
    ~OdbcSandbox() {
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }

  private:
    OdbcSandbox() : postgres(ConfiguredPostgres()) {
        char pattern[] = "/tmp/rowlink-odbc-XXXXXX";
        folder = mkdtemp(pattern) == nullptr ? "/tmp" : pattern;
        sqliteDatabase = folder + "/test.db";
        std::ofstream drivers(folder + "/odbcinst.ini");
        drivers << "[SQLite3]\nDriver = " << SQLGATE_SQLITE_ODBC_DRIVER << "\n\n"
                << "[PostgreSQL]\nDriver = " << SQLGATE_PG_ODBC_DRIVER << "\n";
        std::ofstream sources(folder + "/odbc.ini");
        sources << "[" << SQLITE_DSN << "]\nDriver = SQLite3\nDatabase = " << sqliteDatabase
                << "\n";
        if (postgres)
            sources << "\n[" << POSTGRES_DSN
                    << "]\nDriver = PostgreSQL\nServername = " << postgres->host
                    << "\nPort = " << postgres->port << "\nDatabase = " << postgres->database
                    << "\nBoolsAsChar = 0\n";
        setenv("ODBCSYSINI", folder.c_str(), 1);
        setenv("ODBCINI", (folder + "/odbc.ini").c_str(), 1);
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
