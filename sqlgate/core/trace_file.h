// Opening the file the data-access trace appends to. The trace holds every
// statement text, so the file is the user's own and nobody else's: created
// private, never reached through a symbolic link or another name.
#pragma once

#include <cstdio>

// Opens path for appending, creating it readable and writable by the user
// alone (0600; on Windows the ACL the folder passes on). Answers null, and
// leaves any file in place unchanged, when path is a symbolic link (on
// Windows any reparse point) or anything but a regular file of one name
// owned by the user. The caller closes what it gets.
std::FILE* OpenTraceFile(const char* path);
