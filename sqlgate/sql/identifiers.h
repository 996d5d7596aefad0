// Names that reach SQL: a table, column or key-column name is accepted only
// when it is a plain, qualified or quoted identifier.
#pragma once

// True when name is one or more identifier parts joined by '.', each plain
// (letters, non-ASCII included, digits, '_', '$', '#', '@') or quoted
// ("..." with "" inside; [...] and `...` without ';', a quote character,
// "--" or "/*").
bool IsSafeIdentifier(const char* name);
