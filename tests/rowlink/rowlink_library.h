// librowlink.so loaded as a driver loads it: dlopen, AccessEntry and the
// attach message, with its table and its diagnostics functions, and a
// login callback that the test program exports as a driver module would.
#pragma once

#include <dlfcn.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "rowlink/access_api.h"
#ifdef _WIN32
#include "code_pages.h"
#endif

class RowlinkLibrary {
  public:
    // The process's loaded and attached library; Ready() says whether that
    // worked and Error() why not.
    static RowlinkLibrary& Get() {
        static RowlinkLibrary library;
        return library;
    }

    bool Ready() const { return api_.StatementGetData != nullptr; }
    const std::string& Error() const { return error_; }
    const RowlinkApi& Api() const { return api_; }
    RowlinkDispatch Dispatcher() const { return info_.dispatch; }
    const RowlinkEntryInfo& EntryInfo() const { return info_; }

    std::string LastDiagnostic() const { return lastDiagnostic_ ? lastDiagnostic_() : ""; }
    std::uint32_t LiveObjects() const { return liveObjects_ ? liveObjects_() : 0; }
    std::uint32_t OpenConnections() const { return openConnections_ ? openConnections_() : 0; }
    std::uint32_t IdleConnections() const { return idleConnections_ ? idleConnections_() : 0; }

    // The UTF-8 text of a test as the platform text the library takes: the
    // Windows build converts it into the platform code page (a character the
    // code page cannot hold becomes '?'); elsewhere the platform character
    // set of the tests is UTF-8.
    static std::string PlatformText(const std::string& text) {
#ifdef _WIN32
        const int units =
            MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
        std::wstring wide(static_cast<std::size_t>(units), L'\0');
        MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(),
                            units);
        std::string platform(4 * wide.size(), '\0');
        std::size_t used = 0;
        const UINT page = code_pages::ProcessCodePage();
        platform.resize(code_pages::FromWideText(page, code_pages::WritesAsciiAsItself(page),
                                                 wide.data(), wide.size(), platform.data(),
                                                 platform.size(), used));
        return platform;
#else
        return text;
#endif
    }

    // True when the library reads texts through ODBC's wide API: on
    // Windows, with the ANSI code page as the platform code page.
    static bool TextsGoWide() {
#ifdef _WIN32
        return code_pages::ProcessCodePage() == GetACP();
#else
        return false;
#endif
    }

    // Runs each text on a connection of its own environment to dataSource;
    // the empty text, or the failing text and the diagnostic.
    std::string RunStatements(const std::string& dataSource, const std::string& userId,
                              const std::string& password,
                              const std::vector<std::string>& texts) const {
        RowlinkHandle statement = 0;
        const RowlinkHandle environment = Open(dataSource, userId, password, statement);
        std::string failure = statement == 0 ? "connect: " + LastDiagnostic() : "";
        for (std::size_t i = 0; failure.empty() && i < texts.size(); ++i)
            if (api_.StatementExecute(statement, PlatformText(texts[i]).c_str()) != ROWLINK_OK)
                failure = texts[i] + ": " + LastDiagnostic();
        api_.EnvironmentDestroy(environment);
        return failure;
    }

    // The rows that text answers on a connection of its own environment to
    // dataSource: each row's columns as texts joined by " | ", a line a row;
    // or "failed: " and the diagnostic.
    std::string QueryRows(const std::string& dataSource, const std::string& userId,
                          const std::string& password, const std::string& text) const {
        RowlinkHandle statement = 0;
        const RowlinkHandle environment = Open(dataSource, userId, password, statement);
        std::string rows;
        std::uint32_t columns = 0;
        if (statement == 0 ||
            api_.StatementExecute(statement, PlatformText(text).c_str()) != ROWLINK_OK ||
            api_.StatementCheckColumn(statement, &columns) != ROWLINK_OK) {
            rows = "failed: " + LastDiagnostic();
        } else if (api_.StatementFirstRow(statement) == ROWLINK_OK) {
            do {
                for (std::uint32_t column = 1; column <= columns; ++column) {
                    char value[1024] = "";
                    std::int32_t indicator = 0;
                    api_.StatementGetData(statement, column, sizeof value, value, &indicator);
                    rows += (column > 1 ? " | " : "") + std::string(value);
                }
                rows += "\n";
            } while (api_.StatementNextRow(statement) == ROWLINK_OK);
        }
        api_.EnvironmentDestroy(environment);
        return rows;
    }

    RowlinkLibrary(const RowlinkLibrary&) = delete;
    RowlinkLibrary& operator=(const RowlinkLibrary&) = delete;

  private:
    // A new environment with a statement on a connection to dataSource; the
    // statement is 0 when the connection failed. The caller destroys the
    // environment.
    RowlinkHandle Open(const std::string& dataSource, const std::string& userId,
                       const std::string& password, RowlinkHandle& statement) const {
        const RowlinkHandle environment = api_.EnvironmentCreate(0, 0xC000, nullptr, 0);
        const RowlinkHandle connection = api_.ConnectionCreate(environment);
        const RowlinkHandle query = api_.QueryCreate(environment);
        statement = api_.StatementCreate(environment);
        api_.QueryBindConnection(query, connection);
        api_.StatementBindQuery(statement, query);
        RowlinkConnectRequest request{};
        std::strncpy(request.dataSource, dataSource.c_str(), sizeof request.dataSource - 1);
        std::strncpy(request.userIds, userId.c_str(), sizeof request.userIds - 1);
        std::strncpy(request.passwords, password.c_str(), sizeof request.passwords - 1);
        if (api_.ConnectionOpen(connection, &request, 1, 0) != ROWLINK_OK)
            statement = 0;
        return environment;
    }

    RowlinkLibrary() {
        module_ = dlopen(ROWLINK_LIBRARY, RTLD_NOW | RTLD_LOCAL);
        if (module_ == nullptr) {
            error_ = dlerror();
            return;
        }
        auto entry = reinterpret_cast<decltype(&AccessEntry)>(dlsym(module_, "AccessEntry"));
        lastDiagnostic_ =
            reinterpret_cast<const char* (*)()>(dlsym(module_, "RowlinkLastDiagnostic"));
        liveObjects_ = reinterpret_cast<std::uint32_t (*)()>(dlsym(module_, "RowlinkLiveObjects"));
        openConnections_ =
            reinterpret_cast<std::uint32_t (*)()>(dlsym(module_, "RowlinkOpenConnections"));
        idleConnections_ =
            reinterpret_cast<std::uint32_t (*)()>(dlsym(module_, "RowlinkIdleConnections"));
        if (entry == nullptr || entry(&info_, 0) != ROWLINK_OK || info_.dispatch == nullptr) {
            error_ = "AccessEntry missing or handed over no dispatcher";
            return;
        }
        if (info_.dispatch(ROWLINK_ATTACH, module_, &api_) != ROWLINK_OK)
            error_ = "the attach message failed";
    }

    void* module_ = nullptr;
    RowlinkEntryInfo info_{};
    RowlinkApi api_{};
    std::string error_;
    const char* (*lastDiagnostic_)() = nullptr;
    std::uint32_t (*liveObjects_)() = nullptr;
    std::uint32_t (*openConnections_)() = nullptr;
    std::uint32_t (*idleConnections_)() = nullptr;
};
