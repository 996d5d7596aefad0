// The command's parameters for one request hold its passwords, and a typed
// password grows as it is read: no copy of a password may go back to the
// heap unwiped while either is built. The program searches every block it
// frees for the passwords (freed_blocks.h).
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "host/request.h"
#include "host/secret_text.h"
#include "tests/support/freed_blocks.h"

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

        freed_blocks::Watch({kFirstPassword, kSecondPassword});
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
        freed_blocks::StopWatching();
        EXPECT_EQ(freed_blocks::Holding(), 0) << c.name << ": a freed block held a password";
    }
}

// A password typed a character at a time grows its text many times over;
// every buffer it leaves must be wiped. Each left buffer holds the start of
// the password, which the watch looks for.
TEST(RequestSecretTest, TypedPasswordGrowsWithoutFreeingACopy) {
    const std::string typed = std::string(kFirstPassword) + std::string(600, 'x');
    freed_blocks::Watch({kFirstPassword});
    {
        std::string line;
        for (const char c : typed)
            AppendWiping(line, c);
        const SecretText password(std::move(line));
        EXPECT_EQ(password.text(), typed);
    }
    freed_blocks::StopWatching();
    EXPECT_EQ(freed_blocks::Holding(), 0) << "a freed block held the typed password";
}

}  // namespace
