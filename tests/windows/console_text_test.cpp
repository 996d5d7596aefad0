// The command's console text under the real Windows console functions:
// UTF-8 written to std::cout shows as its characters on a console whose code
// page cannot show them, also when a write ends inside a character; a
// password typed at the prompt arrives as UTF-8 whatever that code page.
#include <windows.h>

#include <gtest/gtest.h>

#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "host/console_text.h"
#include "host/secret_text.h"

namespace {

class Utf8ConsoleTest : public ::testing::Test {
  protected:
    void SetUp() override {
        FreeConsole();
        ASSERT_TRUE(AllocConsole()) << "error " << GetLastError();
        console_ =
            CreateFileA("CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                        nullptr, OPEN_EXISTING, 0, nullptr);
        ASSERT_NE(console_, INVALID_HANDLE_VALUE);
        savedOutput_ = GetStdHandle(STD_OUTPUT_HANDLE);
        SetStdHandle(STD_OUTPUT_HANDLE, console_);
        // A Western code page, which has none of the characters written.
        SetConsoleOutputCP(1252);
    }
    void TearDown() override {
        SetStdHandle(STD_OUTPUT_HANDLE, savedOutput_);
        if (console_ != INVALID_HANDLE_VALUE)
            CloseHandle(console_);
        FreeConsole();
    }

    COORD Cursor() const {
        CONSOLE_SCREEN_BUFFER_INFO info{};
        GetConsoleScreenBufferInfo(console_, &info);
        return info.dwCursorPosition;
    }

    // The characters the console shows in count cells from at on, without
    // the blanks after them (a wide character takes two cells).
    std::wstring Shown(COORD at, DWORD count) const {
        std::wstring shown(count, L'\0');
        DWORD read = 0;
        ReadConsoleOutputCharacterW(console_, shown.data(), count, at, &read);
        shown.resize(read);
        shown.erase(shown.find_last_not_of(L' ') + 1);
        return shown;
    }

    HANDLE console_ = INVALID_HANDLE_VALUE;
    HANDLE savedOutput_ = nullptr;
};

TEST_F(Utf8ConsoleTest, ShowsUtf8AsItsCharactersWhateverTheCodePage) {
    const COORD start = Cursor();
    {
        Utf8Console console;
        // "Αθήνα 東京 Zoë", flushed once inside the Θ and once inside the 東.
        std::cout << "\xCE\x91\xCE" << std::flush << "\xB8\xCE\xAE\xCE\xBD\xCE\xB1 \xE6\x9D"
                  << std::flush << "\xB1\xE4\xBA\xAC Zo\xC3\xAB\n";
    }
    EXPECT_EQ(Shown(start, 20), L"\u0391\u03B8\u03AE\u03BD\u03B1 \u6771\u4EAC Zo\u00EB");
}

TEST_F(Utf8ConsoleTest, StreamsGoBackWhenItEnds) {
    std::streambuf* const output = std::cout.rdbuf();
    std::streambuf* const errors = std::cerr.rdbuf();
    {
        Utf8Console console;
        EXPECT_NE(std::cout.rdbuf(), output);
    }
    EXPECT_EQ(std::cout.rdbuf(), output);
    EXPECT_EQ(std::cerr.rdbuf(), errors);
}

// Types text and Enter into the console's input, as a user's keys.
void Type(const std::wstring& text) {
    HANDLE input =
        CreateFileA("CONIN$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                    nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(input, INVALID_HANDLE_VALUE);
    std::vector<INPUT_RECORD> keys;
    for (const wchar_t c : text + L"\r") {
        for (const BOOL down : {TRUE, FALSE}) {
            INPUT_RECORD key{};
            key.EventType = KEY_EVENT;
            key.Event.KeyEvent.bKeyDown = down;
            key.Event.KeyEvent.wRepeatCount = 1;
            key.Event.KeyEvent.wVirtualKeyCode = c == L'\r' ? VK_RETURN : 0;
            key.Event.KeyEvent.uChar.UnicodeChar = c;
            keys.push_back(key);
        }
    }
    DWORD written = 0;
    EXPECT_TRUE(WriteConsoleInputW(input, keys.data(), static_cast<DWORD>(keys.size()), &written));
    EXPECT_EQ(written, keys.size());
    CloseHandle(input);
}

TEST_F(Utf8ConsoleTest, TypedPasswordArrivesAsUtf8) {
    SetConsoleCP(1252);
    Type(L"Zo\u00EB-\u0391\u03B8-\u6771");
    std::string error;
    const std::optional<SecretText> password = ReadPassword("prompt", error);
    ASSERT_TRUE(password) << error;
    EXPECT_EQ(password->text(), "Zo\xC3\xAB-\xCE\x91\xCE\xB8-\xE6\x9D\xB1");
}

}  // namespace
