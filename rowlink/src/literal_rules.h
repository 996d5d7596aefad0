// Which database systems rowlink knows the string-literal rules of, told
// apart by the name a data source reports for its system (SQL_DBMS_NAME).
#pragma once

namespace rowlink {

enum class LiteralSystem {
    Unknown,          // rules not known: a backslash may be an escape
    Postgres,         // backslashes literal while standard_conforming_strings is on
    MysqlFamily,      // backslashes literal while sql_mode has NO_BACKSLASH_ESCAPES
    PlainByStandard,  // backslashes always literal, as standard SQL has them
};

// The system behind dbmsName, compared ignoring ASCII case. Systems whose
// rules depend on a setting are recognised by their name appearing in the
// text (the setting is read back afterwards, so a false match fails safe);
// a system that needs no setting only by its exact name.
LiteralSystem LiteralSystemOf(const char* dbmsName);

// True when dbmsName is SQLite's, compared ignoring ASCII case.
bool IsSqlite(const char* dbmsName);

}  // namespace rowlink
