// Names that reach SQL: a table, column or key-column name is accepted only
// when it is an identifier, and each quoted part of it is written in the
// connected database system's own identifier quoting.
#pragma once

#include <cstddef>
#include <cstdint>

// True when name is one or more parts joined by '.', each of them bare or
// quoted. A bare part holds letters (non-ASCII bytes included), digits and
// '_', and '$' after its first character: nothing that starts syntax on any
// supported system ('#' a comment, '$' first a dollar-quoted string, '@' a
// variable). A quoted part is "...", [...] or `...`, not empty, its closing
// character written twice inside standing for itself once; it holds no
// control character, nor does any part.
bool IsSafeIdentifier(const char* name);

// Writes name, an identifier as IsSafeIdentifier has it, into out (size
// bytes, zero-terminated) as the connected system reads it: bare parts and
// the dots between parts as read, each quoted part between the quotes of
// quoting (a value of the connection's quoting field) with their closing
// character written twice inside, so that [my table] reaches a system that
// quotes with double quotes as "my table". A name of bare parts only is
// written byte for byte as read. False, with out unspecified, when name is
// not an identifier, when it has a quoted part and quoting is QUOTING_NONE,
// or when the written name does not fit.
bool WriteIdentifier(const char* name, std::uint32_t quoting, char* out, std::size_t size);
