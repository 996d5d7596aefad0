// Which data sources the library takes for the SQLite ODBC driver's, read
// from unixODBC's configuration as the driver manager reads it: only those
// are connected without rowlink's connection string, so a data source of any
// other driver must never be taken for one.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "../../rowlink/src/driver_file.h"

namespace {

// A configuration of its own in a fresh folder, read by this process only
// (the driver manager reads it at its first use, after this is written).
class DriverFileTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        char pattern[] = "/tmp/rowlink-driver-file-XXXXXX";
        const std::string folder = mkdtemp(pattern);
        std::ofstream drivers(folder + "/odbcinst.ini");
        drivers << "[SQLite3]\nDriver = /usr/lib/x86_64-linux-gnu/odbc/libsqlite3odbc.so\n"
                << "[SQLite3 versioned]\nDriver = /opt/odbc/libsqlite3odbc-0.9998.so\n"
                << "[PostgreSQL]\nDriver = /usr/lib/x86_64-linux-gnu/odbc/psqlodbcw.so\n"
                << "[MariaDB]\nDriver = /usr/lib/x86_64-linux-gnu/odbc/libmaodbc.so\n"
                << "[Split]\nDriver = /usr/lib/odbc/libsqlite3odbc.so\n"
                << "Driver64 = /usr/lib/odbc/psqlodbcw.so\n"
                << "[Folder named like it]\nDriver = /opt/libsqlite3odbc/libmaodbc.so\n";
        std::ofstream sources(folder + "/odbc.ini");
        sources << "[by_name]\nDriver = SQLite3\n"
                << "[by_versioned_file]\nDriver = SQLite3 versioned\n"
                << "[by_path]\nDriver = /usr/local/lib/libsqlite3odbc.so\n"
                << "[postgres]\nDriver = PostgreSQL\n"
                << "[mariadb]\nDriver = MariaDB\n"
                << "[split]\nDriver = Split\n"
                << "[folder]\nDriver = Folder named like it\n"
                << "[unknown_driver]\nDriver = Nowhere\n"
                << "[no_driver]\nDatabase = /tmp/x.db\n"
                << "[never_noted]\nDriver = SQLite3\n";
        sources.close();
        drivers.close();
        setenv("ODBCSYSINI", folder.c_str(), 1);
        setenv("ODBCINI", (folder + "/odbc.ini").c_str(), 1);
    }
};

TEST_F(DriverFileTest, OnlyTheSqliteDriversFileMakesADataSourceSqlites) {
    const struct {
        const char* dataSource;
        bool sqlite;
    } cases[] = {
        {"by_name", true},
        {"by_versioned_file", true},
        {"by_path", true},
        {"postgres", false},
        {"mariadb", false},
        // The driver manager loads the Driver64 file where there is one.
        {"split", false},
        // Only the file's own name counts, not its folder's.
        {"folder", false},
        {"unknown_driver", false},
        {"no_driver", false},
        {"not_configured", false},
    };
    for (const auto& one : cases) {
        // Each as the candidate that its last session makes it.
        rowlink::NoteSessionSystem(one.dataSource, rowlink::LiteralSystem::PlainByStandard);
        EXPECT_EQ(rowlink::ServedBySqliteDriver(one.dataSource), one.sqlite) << one.dataSource;
    }
}

// Only a data source whose last session was SQLite's is looked up at all, so
// that one of another driver pays no configuration read; one whose session
// then shows another system is no longer taken for SQLite's, whatever the
// configuration said, until a session shows SQLite again.
TEST_F(DriverFileTest, OnlyADataSourceLastSeenAsSqliteIsLookedUp) {
    EXPECT_FALSE(rowlink::ServedBySqliteDriver("never_noted"));
    rowlink::NoteSessionSystem("never_noted", rowlink::LiteralSystem::PlainByStandard);
    EXPECT_TRUE(rowlink::ServedBySqliteDriver("never_noted"));
    rowlink::NoteSessionSystem("never_noted", rowlink::LiteralSystem::MysqlFamily);
    EXPECT_FALSE(rowlink::ServedBySqliteDriver("never_noted"));
    rowlink::NoteSessionSystem("never_noted", rowlink::LiteralSystem::PlainByStandard);
    EXPECT_TRUE(rowlink::ServedBySqliteDriver("never_noted"));
}

// The candidates are a few names, the latest kept: a ninth data source
// noted makes the first one noted a stranger again, and a name too long for
// any data source is never kept.
TEST_F(DriverFileTest, CandidatesAreTheLatestFewNames) {
    rowlink::NoteSessionSystem("by_name", rowlink::LiteralSystem::PlainByStandard);
    for (int i = 0; i < 8; ++i)
        rowlink::NoteSessionSystem(("other_" + std::to_string(i)).c_str(),
                                   rowlink::LiteralSystem::PlainByStandard);
    EXPECT_FALSE(rowlink::ServedBySqliteDriver("by_name"));
    const std::string tooLong(300, 'x');
    rowlink::NoteSessionSystem(tooLong.c_str(), rowlink::LiteralSystem::PlainByStandard);
    EXPECT_FALSE(rowlink::ServedBySqliteDriver(tooLong.c_str()));
}

}  // namespace
