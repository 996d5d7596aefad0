// Reading a data source's ODBC driver file from unixODBC's configuration,
// the way the driver manager finds it when it connects: the data source's
// Driver entry is the file when it names a path, else the name of a driver
// whose Driver64 entry, or else its Driver entry, is the file. Only the data
// sources whose last session was SQLite's are read.
#include "driver_file.h"

#if !defined(_WIN32)
#include <odbcinst.h>
#endif

#include <cstring>
#include <mutex>

#include "credentials.h"

namespace rowlink {
namespace {

#if !defined(_WIN32)
// The data sources whose last session was of a system that SQLite is one
// of (literal backslashes by definition), by name: only these are looked up
// in the configuration before they connect, so that a data source of any
// other driver costs no configuration read. The configuration decides; a
// name missing here only costs its next connect the connection string.
class SqliteCandidates {
  public:
    bool Holds(const char* dataSource) {
        const std::lock_guard<std::mutex> held(lock_);
        return Find(dataSource) != nullptr;
    }

    void Note(const char* dataSource, bool candidate) {
        if (std::strlen(dataSource) >= kNameRoom)
            return;
        const std::lock_guard<std::mutex> held(lock_);
        char* name = Find(dataSource);
        if (!candidate) {
            if (name != nullptr)
                name[0] = '\0';
            return;
        }
        if (name != nullptr)
            return;
        char* place = names_[next_];
        next_ = (next_ + 1) % kNames;
        std::strcpy(place, dataSource);
    }

  private:
    static constexpr std::size_t kNames = 8;
    static constexpr std::size_t kNameRoom = sizeof Credentials::dataSource;

    char* Find(const char* dataSource) {
        for (auto& name : names_)
            if (name[0] != '\0' && std::strcmp(name, dataSource) == 0)
                return name;
        return nullptr;
    }

    std::mutex lock_;
    char names_[kNames][kNameRoom] = {};
    std::size_t next_ = 0;
};

SqliteCandidates& Candidates() {
    static SqliteCandidates candidates;
    return candidates;
}

// Room for a driver's name or the path of its file.
constexpr int kEntryRoom = 1024;

// The files of the SQLite ODBC driver, by how their names begin: the
// packaged name and the versioned one beside it.
constexpr const char* kSqliteDriverFiles[] = {"libsqlite3odbc", "sqlite3odbc"};

// Reads entry of section in file into text; false when it is missing or
// empty.
bool ReadEntry(const char* section, const char* entry, const char* file, char (&text)[kEntryRoom]) {
    text[0] = '\0';
    return SQLGetPrivateProfileString(section, entry, "", text, kEntryRoom, file) > 0 &&
           text[0] != '\0';
}

bool IsSqliteDriverFile(const char* path) {
    const char* slash = std::strrchr(path, '/');
    const char* name = slash != nullptr ? slash + 1 : path;
    for (const char* prefix : kSqliteDriverFiles)
        if (std::strncmp(name, prefix, std::strlen(prefix)) == 0)
            return true;
    return false;
}

// True when the driver that dataSource names loads the SQLite driver's
// file. A Driver64 entry, which the driver manager loads first, is read
// only once the Driver entry names that file, so that a data source of
// another driver costs one read of the driver list, not two.
bool NamesSqliteDriverFile(const char* dataSource) {
    char driver[kEntryRoom];
    if (!ReadEntry(dataSource, "Driver", "ODBC.INI", driver))
        return false;
    if (std::strchr(driver, '/') != nullptr)
        return IsSqliteDriverFile(driver);
    char file[kEntryRoom];
    if (!ReadEntry(driver, "Driver", "ODBCINST.INI", file) || !IsSqliteDriverFile(file))
        return false;
    return !ReadEntry(driver, "Driver64", "ODBCINST.INI", file) || IsSqliteDriverFile(file);
}
#endif

}  // namespace

bool ServedBySqliteDriver(const char* dataSource) {
#if defined(_WIN32)
    (void)dataSource;
    return false;
#else
    return Candidates().Holds(dataSource) && NamesSqliteDriverFile(dataSource);
#endif
}

void NoteSessionSystem(const char* dataSource, LiteralSystem system) {
#if defined(_WIN32)
    (void)dataSource;
    (void)system;
#else
    Candidates().Note(dataSource, system == LiteralSystem::PlainByStandard);
#endif
}

}  // namespace rowlink
