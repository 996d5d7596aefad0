// The command's text at the edges of the process, in UTF-8 on every build: on
// Windows the arguments are read from the wide (UTF-16) command line and a
// console is written wide characters; elsewhere both pass as given.
#pragma once

#include <memory>
#include <streambuf>
#include <string>
#include <vector>

#ifdef _WIN32
#include <windows.h>

// units UTF-16 units at text as UTF-8, in a string allocated once.
std::string Utf8OfWide(const wchar_t* text, std::size_t units);

// Whether the standard handle (STD_INPUT_HANDLE, ...) is a console: the NUL
// device, a file and a pipe are none, whatever the C runtime's isatty says.
bool IsConsole(DWORD standardHandle);
#endif

// The program's arguments as UTF-8 texts, with an argv-style array over them.
class Utf8Arguments {
  public:
    // On Windows argc and argv are ignored: the ANSI code page cannot hold
    // every character of the wide command line.
    Utf8Arguments(int argc, char** argv);
    Utf8Arguments(const Utf8Arguments&) = delete;
    Utf8Arguments& operator=(const Utf8Arguments&) = delete;

    int count() const { return static_cast<int>(texts_.size()); }
    char** values() { return pointers_.data(); }

  private:
    std::vector<std::string> texts_;
    std::vector<char*> pointers_;
};

// While it lives, std::cout and std::cerr show their UTF-8 text on a Windows
// console correctly, whatever its code page; a file or pipe gets the bytes
// unchanged. Elsewhere it changes nothing. Flushes and restores the streams
// when it ends.
class Utf8Console {
  public:
    Utf8Console();
    ~Utf8Console();
    Utf8Console(const Utf8Console&) = delete;
    Utf8Console& operator=(const Utf8Console&) = delete;

  private:
    std::unique_ptr<std::streambuf> output_;
    std::unique_ptr<std::streambuf> errors_;
    std::streambuf* savedOutput_ = nullptr;
    std::streambuf* savedErrors_ = nullptr;
};
