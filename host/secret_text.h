// Passwords as the command reads them: from the terminal without echo, from
// a file or from an environment variable, never from the command line; the
// memory that held one is wiped when it goes away.
#pragma once

#include <optional>
#include <string>

// Overwrites size bytes in a way the compiler keeps.
void WipeBytes(void* data, std::size_t size);

// Appends c to text, a secret read a character at a time. When text is
// full it is first moved into a buffer of twice the room and the one it
// leaves is wiped, so that growing leaves no copy of the secret behind.
template <typename Char>
void AppendWiping(std::basic_string<Char>& text, Char c) {
    if (text.size() == text.capacity()) {
        std::basic_string<Char> grown;
        grown.reserve(2 * text.capacity() + 1);
        grown.append(text);
        WipeBytes(text.data(), text.size() * sizeof(Char));
        text.swap(grown);
    }
    text.push_back(c);
}

class SecretText {
  public:
    SecretText() = default;
    explicit SecretText(std::string text) : text_(std::move(text)) {}
    SecretText(SecretText&& other) noexcept : text_(std::move(other.text_)) { other.Wipe(); }
    SecretText& operator=(SecretText&& other) noexcept;
    SecretText(const SecretText&) = delete;
    SecretText& operator=(const SecretText&) = delete;
    ~SecretText() { Wipe(); }

    const std::string& text() const { return text_; }

  private:
    void Wipe() { WipeBytes(text_.data(), text_.size()); }
    std::string text_;
};

// Reads a password from source: "prompt" (the terminal, without echo),
// "file:PATH" (the file's first line) or "env:NAME". nullopt with error set
// when it cannot be read.
std::optional<SecretText> ReadPassword(const std::string& source, std::string& error);
