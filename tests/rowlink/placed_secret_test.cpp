// Masking a password where a message echoes the connection string rowlink
// composed: by its place in that string, so that a message that merely
// quotes the same text elsewhere (a user name equal to the password) keeps
// it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../../rowlink/src/placed_secret.h"

namespace {

using rowlink::PlacedSecret;

// The run PWD={password} of a connection string, the password's closing
// braces doubled as rowlink writes them.
struct Braced {
    std::string carrier;
    PlacedSecret placed() const { return {carrier, 5, carrier.size() - 6}; }
};

TEST(PlacedSecretTest, MasksThePasswordWhereTheComposedStringCarriesIt) {
    struct Case {
        const char* name;
        Braced password;
        std::string message;
        std::string masked;
    };
    const Braced alice{"PWD={alice}"};
    const std::vector<Case> cases{
        {"echo of the string", alice, "bad attribute in DSN=demo;UID=alice;PWD={alice};",
         "bad attribute in DSN=demo;UID=alice;PWD={*****};"},
        {"the same text quoted as a user name", alice,
         "password authentication failed for user \"alice\"",
         "password authentication failed for user \"alice\""},
        {"two echoes", alice, "PWD={alice}; and again PWD={alice}",
         "PWD={*****}; and again PWD={*****}"},
        {"echo cut short in the password", alice, "string DSN=demo;PWD={ali",
         "string DSN=demo;PWD={***"},
        {"echo cut short before the password", alice, "string DSN=demo;PWD={",
         "string DSN=demo;PWD={"},
        {"closing brace doubled", Braced{"PWD={a}}b}"}, "DSN=demo;PWD={a}}b};",
         "DSN=demo;PWD={****};"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<char> text(c.message.begin(), c.message.end());
        text.push_back('\0');
        rowlink::MaskPlacedSecret(text.data(), c.password.placed());
        EXPECT_EQ(std::string(text.data()), c.masked);
    }
}

}  // namespace
