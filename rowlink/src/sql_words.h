// Recognising words of an SQL text or a type name, without reading past
// the text's terminator.
#pragma once

namespace rowlink {

// The first character of text that is no blank, tab or line end.
const char* SkipBlanks(const char* text);

// True when text starts with word, ignoring the ASCII case of text; word is
// in lower case. Stops at the first difference, so a shorter text is read
// no further than its terminator.
bool StartsWithWord(const char* text, const char* word);

// True when word (in lower case) is in text in any ASCII case, followed by
// a character that cannot continue it, whatever comes before it: inside a
// quoted text or name, or right after another word, too.
bool HoldsWord(const char* text, const char* word);

// True when text is a single plain query: after leading blanks the word
// SELECT (alone or followed by a character that cannot continue the word),
// and no ';' before its end but one final ';' followed by blanks only. Only
// such a statement cannot leave a transaction open when autocommit is on; a
// ';' inside a quoted text counts too, which errs on the safe side.
bool IsSelect(const char* text);

}  // namespace rowlink
