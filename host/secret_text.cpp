/*
 * Fetches a password as a SecretText, whose bytes are overwritten when it is destroyed.
 * ReadPassword looks at the source text and hands over to one reader: the terminal, the first line
 * of a file, or an environment variable. Each reader answers either the password or nullopt with
 * error filled in, and an empty password counts as read. The terminal reader has a Windows and a
 * POSIX form, which share their main steps: save the mode, turn echo off, read to the line's end,
 * restore the mode.
 */
#include "secret_text.h"

#ifdef _WIN32
#include <windows.h>

#include "console_text.h"
#else
#include <fcntl.h>
#include <termios.h>
#include <unistd.h>
#endif

#include <cstdlib>
#include <cstring>
#include <fstream>

void WipeBytes(void* data, std::size_t size) {
    // Writes through a volatile pointer count as observable, so the compiler may not drop them
    // even when the memory is never read again.
    volatile auto* bytes = static_cast<volatile unsigned char*>(data);
    for (std::size_t i = 0; i < size; ++i)
        bytes[i] = 0;
}

SecretText& SecretText::operator=(SecretText&& other) noexcept {
    // Without this test, assigning an object to itself would wipe the very text it should keep.
    if (this != &other) {
        // The old secret goes first, because the move below may free or reuse its buffer.
        Wipe();
        text_ = std::move(other.text_);
        other.Wipe();
    }
    return *this;
}

namespace {

static constexpr char kPrompt[] = "Password: ";

#ifdef _WIN32
// Reads one line from the console with echo off, restoring the console's
// mode on every path.
std::optional<SecretText> ReadFromTerminal(std::string& error) {
    HANDLE input = CreateFileA("CONIN$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                               OPEN_EXISTING, 0, nullptr);
    HANDLE output = CreateFileA("CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_WRITE, nullptr,
                                OPEN_EXISTING, 0, nullptr);
    DWORD saved = 0;
    if (input == INVALID_HANDLE_VALUE || !GetConsoleMode(input, &saved)) {
        if (input != INVALID_HANDLE_VALUE)
            CloseHandle(input);
        if (output != INVALID_HANDLE_VALUE)
            CloseHandle(output);
        error = "no terminal to read the password from";
        return std::nullopt;
    }
    DWORD count = 0;
    WriteConsoleA(output, kPrompt, sizeof kPrompt - 1, &count, nullptr);
    SetConsoleMode(input, (saved | ENABLE_LINE_INPUT) & ~static_cast<DWORD>(ENABLE_ECHO_INPUT));
    // Read as UTF-16, so that every character typed arrives whatever the
    // console's code page, and handed on as UTF-8.
    std::wstring typed;
    wchar_t c = 0;
    bool ended = false;
    while (ReadConsoleW(input, &c, 1, &count, nullptr) && count == 1) {
        if (c == L'\n' || c == L'\r') {
            ended = true;
            break;
        }
        AppendWiping(typed, c);
    }
    SetConsoleMode(input, saved);
    WriteConsoleA(output, "\n", 1, &count, nullptr);
    CloseHandle(input);
    CloseHandle(output);
    SecretText line(Utf8OfWide(typed.data(), typed.size()));
    WipeBytes(typed.data(), typed.size() * sizeof(wchar_t));
    WipeBytes(&c, sizeof c);
    // Wiping zeroes the characters but keeps the length, so empty() still tells whether anything
    // was typed. Enter alone gives an empty password; only input that ends before any character is
    // an error.
    if (!ended && typed.empty()) {
        error = "no password was typed";
        return std::nullopt;
    }
    return line;
}
#else
// Reads one line from the terminal with echo off, restoring the terminal on
// every path.
std::optional<SecretText> ReadFromTerminal(std::string& error) {
    const int terminal = open("/dev/tty", O_RDWR | O_CLOEXEC);
    if (terminal < 0) {
        error = "no terminal to read the password from";
        return std::nullopt;
    }
    (void)!write(terminal, kPrompt, sizeof kPrompt - 1);
    termios saved{};
    const bool restore = tcgetattr(terminal, &saved) == 0;
    if (restore) {
        termios quiet = saved;
        quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
        // TCSAFLUSH also discards input typed before echo went off, so earlier keystrokes do not
        // become part of the password.
        tcsetattr(terminal, TCSAFLUSH, &quiet);
    }
    std::string line;
    char c = 0;
    bool ended = false;
    while (read(terminal, &c, 1) == 1) {
        if (c == '\n' || c == '\r') {
            ended = true;
            break;
        }
        AppendWiping(line, c);
    }
    if (restore)
        tcsetattr(terminal, TCSAFLUSH, &saved);
    (void)!write(terminal, "\n", 1);
    close(terminal);
    if (!ended && line.empty()) {
        error = "no password was typed";
        return std::nullopt;
    }
    return SecretText(std::move(line));
}
#endif

std::optional<SecretText> ReadFromFile(const std::string& path, std::string& error) {
    std::ifstream file(path);
    std::string line;
    // An empty file fails here, while a blank first line passes and gives an empty password.
    if (!file || !std::getline(file, line)) {
        error = "cannot read a password from " + path;
        return std::nullopt;
    }
    // getline removes only the newline, so a line saved as abc\r\n can arrive as abc\r and loses
    // that last character here.
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    return SecretText(std::move(line));
}

std::optional<SecretText> ReadFromEnvironment(const std::string& name, std::string& error) {
    const char* value = std::getenv(name.c_str());
    if (value == nullptr) {
        error = "the environment variable " + name + " is not set";
        return std::nullopt;
    }
    return SecretText(value);
}

}  // namespace

std::optional<SecretText> ReadPassword(const std::string& source, std::string& error) {
    if (source == "prompt")
        return ReadFromTerminal(error);
    // rfind with position 0 can match only at the start, so it is a prefix test: file:/tmp/pw
    // passes /tmp/pw on, and env:PW below passes PW.
    if (source.rfind("file:", 0) == 0)
        return ReadFromFile(source.substr(5), error);
    if (source.rfind("env:", 0) == 0)
        return ReadFromEnvironment(source.substr(4), error);
    error =
        "a password source is prompt, file:PATH or env:NAME; a password itself is never "
        "taken from the command line";
    return std::nullopt;
}
