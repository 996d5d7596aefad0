// Which database systems the data-access library takes for ones it knows the
// string-literal rules of, by the name a data source reports: only those it
// can pin or that need nothing may count as known.
#include <gtest/gtest.h>

#include "../../rowlink/src/literal_rules.h"

namespace {

using rowlink::LiteralSystem;
using rowlink::LiteralSystemOf;

TEST(LiteralSystemTest, KnownSystemsByTheirReportedNamesAndEverythingElseUnknown) {
    const struct {
        const char* name;
        LiteralSystem system;
    } cases[] = {
        {"PostgreSQL", LiteralSystem::Postgres},
        {"postgresql", LiteralSystem::Postgres},
        {"MariaDB", LiteralSystem::MysqlFamily},
        {"MySQL", LiteralSystem::MysqlFamily},
        {"SQLite", LiteralSystem::PlainByStandard},
        {"SQLITE", LiteralSystem::PlainByStandard},
        // A system that needs no setting is known by its exact name only.
        {"SQLite-compatible", LiteralSystem::Unknown},
        {"Microsoft SQL Server", LiteralSystem::Unknown},
        {"Oracle", LiteralSystem::Unknown},
        {"", LiteralSystem::Unknown},
        {nullptr, LiteralSystem::Unknown},
    };
    for (const auto& c : cases)
        EXPECT_EQ(LiteralSystemOf(c.name), c.system) << (c.name == nullptr ? "(null)" : c.name);
}

}  // namespace
