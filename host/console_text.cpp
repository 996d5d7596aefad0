// UTF-8 arguments from the wide command line, and a stream buffer that writes
// UTF-8 text to a Windows console as wide characters.
#include "console_text.h"

#include <cwchar>
#include <iostream>

#ifdef _WIN32
#include <windows.h>
// windows.h first: shellapi.h needs its types.
#include <shellapi.h>
#endif

namespace {

#ifdef _WIN32
std::vector<std::string> WideCommandLine() {
    int count = 0;
    wchar_t** arguments = CommandLineToArgvW(GetCommandLineW(), &count);
    std::vector<std::string> texts;
    for (int i = 0; arguments != nullptr && i < count; ++i)
        texts.push_back(Utf8OfWide(arguments[i], std::wcslen(arguments[i])));
    LocalFree(arguments);
    return texts;
}

// Bytes at the end of text that begin a UTF-8 character the text does not
// finish yet.
std::size_t UnfinishedTail(const std::string& text) {
    const std::size_t size = text.size();
    for (std::size_t back = 1; back <= 3 && back <= size; ++back) {
        const auto byte = static_cast<unsigned char>(text[size - back]);
        if ((byte & 0xC0) == 0x80)
            continue;
        const std::size_t length = byte >= 0xF0 ? 4 : byte >= 0xE0 ? 3 : byte >= 0xC0 ? 2 : 1;
        return length > back ? back : 0;
    }
    return 0;
}

// A stream buffer over a console handle: UTF-8 bytes are kept until a line or
// a flush, then written as wide characters (a character cut by the flush waits
// for its other bytes).
class ConsoleBuffer : public std::streambuf {
  public:
    explicit ConsoleBuffer(HANDLE console) : console_(console) {}
    ~ConsoleBuffer() override { WritePending(); }

  protected:
    int_type overflow(int_type c) override {
        if (traits_type::eq_int_type(c, traits_type::eof()))
            return traits_type::not_eof(c);
        pending_.push_back(traits_type::to_char_type(c));
        if (c == '\n')
            WritePending();
        return c;
    }
    std::streamsize xsputn(const char* text, std::streamsize count) override {
        pending_.append(text, static_cast<std::size_t>(count));
        if (pending_.find('\n') != std::string::npos)
            WritePending();
        return count;
    }
    int sync() override {
        WritePending();
        return 0;
    }

  private:
    void WritePending() {
        const std::size_t whole = pending_.size() - UnfinishedTail(pending_);
        if (whole == 0)
            return;
        const int units =
            MultiByteToWideChar(CP_UTF8, 0, pending_.data(), static_cast<int>(whole), nullptr, 0);
        std::wstring wide(static_cast<std::size_t>(units > 0 ? units : 0), L'\0');
        MultiByteToWideChar(CP_UTF8, 0, pending_.data(), static_cast<int>(whole), wide.data(),
                            units);
        DWORD written = 0;
        WriteConsoleW(console_, wide.data(), static_cast<DWORD>(wide.size()), &written, nullptr);
        pending_.erase(0, whole);
    }

    HANDLE console_;
    std::string pending_;
};

// A console buffer for the standard handle, or none when it is no console.
std::unique_ptr<std::streambuf> ConsoleBufferFor(DWORD standardHandle) {
    if (!IsConsole(standardHandle))
        return nullptr;
    return std::make_unique<ConsoleBuffer>(GetStdHandle(standardHandle));
}
#endif

}  // namespace

#ifdef _WIN32
bool IsConsole(DWORD standardHandle) {
    HANDLE handle = GetStdHandle(standardHandle);
    DWORD mode = 0;
    return handle != nullptr && handle != INVALID_HANDLE_VALUE && GetConsoleMode(handle, &mode);
}

std::string Utf8OfWide(const wchar_t* text, std::size_t units) {
    const int length = static_cast<int>(units);
    const int bytes = WideCharToMultiByte(CP_UTF8, 0, text, length, nullptr, 0, nullptr, nullptr);
    if (bytes <= 0)
        return {};
    std::string utf8(static_cast<std::size_t>(bytes), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text, length, utf8.data(), bytes, nullptr, nullptr);
    return utf8;
}
#endif

Utf8Arguments::Utf8Arguments([[maybe_unused]] int argc, [[maybe_unused]] char** argv) {
#ifdef _WIN32
    texts_ = WideCommandLine();
#else
    texts_.assign(argv, argv + argc);
#endif
    for (std::string& text : texts_)
        pointers_.push_back(text.data());
    pointers_.push_back(nullptr);
}

Utf8Console::Utf8Console() {
#ifdef _WIN32
    output_ = ConsoleBufferFor(STD_OUTPUT_HANDLE);
    errors_ = ConsoleBufferFor(STD_ERROR_HANDLE);
    if (output_ != nullptr)
        savedOutput_ = std::cout.rdbuf(output_.get());
    if (errors_ != nullptr)
        savedErrors_ = std::cerr.rdbuf(errors_.get());
#endif
}

Utf8Console::~Utf8Console() {
    std::cout.flush();
    std::cerr.flush();
    if (savedOutput_ != nullptr)
        std::cout.rdbuf(savedOutput_);
    if (savedErrors_ != nullptr)
        std::cerr.rdbuf(savedErrors_);
}
