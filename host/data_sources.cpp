/*
 * Works out which files hold the unixODBC data sources and turns a list of sources into JSON,
 * aligned text lines or one joined string of names. The functions share no state: each works on
 * the vector its caller passes, and the JSON form also looks up the files through the environment.
 * Text lines carry escaped names, JSON the names as given.
 */
#include "data_sources.h"

#include <algorithm>
#include <cstdlib>
#include <nlohmann/json.hpp>

#include "escaped_text.h"

#ifndef _WIN32
namespace {

std::string Setting(const char* name) {
    const char* value = std::getenv(name);
    return value == nullptr ? "" : value;
}

}  // namespace
#endif

std::optional<DataSourceFiles> DataSourceFilesRead() {
#ifdef _WIN32
    return std::nullopt;
#else
    // A variable that is unset and one that is empty both arrive as "", so either selects the
    // default path.
    const std::string user = Setting("ODBCINI");
    const std::string system = Setting("ODBCSYSINI");
    const std::string folder = system.empty() ? std::string("/etc") : system;
    return DataSourceFiles{user.empty() ? Setting("HOME") + "/.odbc.ini" : user,
                           folder + "/odbc.ini", folder + "/odbcinst.ini"};
#endif
}

void WriteDataSources(std::ostream& out, const std::vector<DataSource>& sources, bool json) {
    if (json) {
        nlohmann::json document;
        auto& list = document["sources"] = nlohmann::json::array();
        for (const auto& source : sources)
            list.push_back(
                {{"name", source.name}, {"scope", source.scope}, {"driver", source.driver}});
        document["files"] = nullptr;
        if (const auto files = DataSourceFilesRead())
            document["files"] = {{"user", files->user}, {"system", files->system}};
        // With the replace handler, bytes that are not valid UTF-8 become U+FFFD; the default
        // handler would throw.
        out << document.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) << '\n';
        return;
    }
    std::vector<std::string> names;
    std::size_t width = 0;
    // The width is taken from the escaped names, in bytes, since escaping can lengthen them.
    for (const auto& source : sources)
        width = std::max(width, names.emplace_back(EscapedText(source.name)).size());
    for (std::size_t i = 0; i < sources.size(); ++i) {
        const DataSource& source = sources[i];
        // Scope and padding fill eight columns either way: "user" is 4 + 4, "system" 6 + 2.
        out << names[i] << std::string(width - names[i].size() + 2, ' ') << source.scope
            << std::string(source.scope == "user" ? 4 : 2, ' ') << EscapedText(source.driver)
            << '\n';
    }
}

std::string DataSourceNames(const std::vector<DataSource>& sources, const std::string& scope) {
    std::string names;
    for (const auto& source : sources) {
        if (source.scope == scope)
            names += (names.empty() ? "" : ", ") + source.name;
    }
    return names.empty() ? "none" : names;
}

// The result points into sources, so it holds only while that vector is unchanged. Case is folded
// for A to Z alone, and the first match wins.
const DataSource* FindDataSource(const std::vector<DataSource>& sources, const std::string& name) {
    const auto lower = [](std::string text) {
        for (char& c : text)
            c = static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
        return text;
    };
    for (const auto& source : sources) {
        if (lower(source.name) == lower(name))
            return &source;
    }
    return nullptr;
}
