// Recognising the leading word of an SQL text or a type name, without
// reading past the text's terminator.
#pragma once

namespace rowlink {

// True when text starts with word, ignoring the ASCII case of text; word is
// in lower case. Stops at the first difference, so a shorter text is read
// no further than its terminator.
bool StartsWithWord(const char* text, const char* word);

// True when text, after leading blanks, is the word SELECT (alone or
// followed by a character that cannot continue the word): a statement that
// cannot leave a transaction open when autocommit is on.
bool IsSelect(const char* text);

}  // namespace rowlink
