// Searching freed memory for secrets. A test program that links
// freed_blocks.cpp replaces the global operator new and delete; while texts
// are watched, every block it frees is searched for them.
#pragma once

#include <initializer_list>

namespace freed_blocks {

// From now on, counts the freed blocks that hold any of texts (at most
// four, which must outlive the watch), starting from 0.
void Watch(std::initializer_list<const char*> texts);

// Ends the watch; the count stays as it was.
void StopWatching();

// The freed blocks that held a watched text since Watch.
int Holding();

}  // namespace freed_blocks
