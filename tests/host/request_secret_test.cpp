// The command's parameters for one request hold its passwords: no copy of a
// password may go back to the heap unwiped while they are built. This
// program's operator delete looks into every block it frees for the
// passwords a test names.
#include <gtest/gtest.h>
#include <malloc.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "host/request.h"

namespace {

// The texts freed blocks are searched for, and whether one was seen.
const char* watched[2] = {};
bool seen = false;

void Look(void* block) {
    if (block == nullptr)
        return;
    const std::size_t size = malloc_usable_size(block);
    for (const char* text : watched) {
        if (text != nullptr && memmem(block, size, text, std::strlen(text)) != nullptr)
            seen = true;
    }
}

}  // namespace

void* operator new(std::size_t size) {
    if (void* block = std::malloc(size == 0 ? 1 : size))
        return block;
    throw std::bad_alloc();
}
void operator delete(void* block) noexcept {
    Look(block);
    std::free(block);
}
void operator delete(void* block, std::size_t) noexcept {
    Look(block);
    std::free(block);
}

namespace {

// Long enough to live on the heap in a std::string, and unlike anything
// else the test allocates.
constexpr char kFirstPassword[] = "first-password-7f3a9c1e";
constexpr char kSecondPassword[] = "second-password-42d8b6a0";

TEST(RequestSecretTest, BuildingAndWipingTheParametersFreesNoPasswordCopy) {
    const struct {
        const char* name;
        std::vector<const char*> passwords;
    } cases[] = {
        {"one password", {kFirstPassword}},
        {"two passwords", {kFirstPassword, kSecondPassword}},
    };
    for (const auto& c : cases) {
        Request request;
        request.function = FUNCTION_LOOKUP;
        request.source = "sales";
        request.users = {"alice", "bob"};
        for (const char* password : c.passwords)
            request.passwords.emplace_back(std::string(password));
        request.table = "staff";
        request.column = "name";
        request.keyColumn = "dept";
        request.keys = {"sales", "audit"};

        watched[0] = kFirstPassword;
        watched[1] = kSecondPassword;
        seen = false;
        std::string error;
        auto parameters = BuildParameters(request, error);
        ASSERT_TRUE(parameters.has_value()) << c.name << ": " << error;
        ASSERT_EQ(parameters->size(), 7u) << c.name;
        const auto& passwords = (*parameters)[2];
        const std::string last = c.passwords.back();
        // The parameter itself still holds the passwords until it is wiped.
        EXPECT_NE(std::search(passwords.begin(), passwords.end(), last.begin(), last.end()),
                  passwords.end())
            << c.name;
        WipeParameters(*parameters);
        parameters.reset();
        watched[0] = watched[1] = nullptr;
        EXPECT_FALSE(seen) << c.name << ": a freed block held a password";
    }
}

}  // namespace
