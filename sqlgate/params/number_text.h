// The text of a number as it is written into SQL: a whole number below 2^53
// in magnitude as an integer, so that every DBMS compares it with an integer
// column as an integer (and can use its index); any other number in the
// general format with as few significant digits, from 11 up to 17, as give
// back the same double.
#pragma once

inline constexpr unsigned NUMBER_TEXT_SIZE = 32;

// Writes the number's text, zero-terminated, into buffer of at least
// NUMBER_TEXT_SIZE bytes, whatever the process locale.
void NumberText(double number, char* buffer);
