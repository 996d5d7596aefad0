// DALPerform: the checks before connecting and their order, the connection
// texts taken from the first three parameters, the hand-over of the rest,
// and the data-access calls of a request from creation to release.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "request_test.h"
#include "sqlgate/core/driver_state.h"

namespace {

using nfolio::Bytes;
using nfolio::NumberValue;
using nfolio::TextListValue;
using nfolio::TextValue;

// A request whose connection texts the dispatcher refuses.
struct RefusedTexts {
    const char* name;
    std::vector<Bytes> values;
};

class DispatcherTest : public RequestTest {
  protected:
    // One row lets a request that gets past the checks end with the list x.
    void SetUp() override {
        RequestTest::SetUp();
        scripted::CurrentScript().rows = {scripted::TextRow("x")};
    }

    // Each column query of cases ends in status, unreported, and connects to
    // nothing.
    void ExpectRefusedBeforeConnecting(const std::vector<RefusedTexts>& cases,
                                       DriverStatus status) {
        // Runs each case from a fresh script. The row set in SetUp is lost by that, which does not
        // matter here because no query is reached.
        for (const RefusedTexts& c : cases) {
            SCOPED_TRACE(c.name);
            scripted::Reset();
            const Outcome outcome = Perform(FN_COLUMN, c.values);
            EXPECT_EQ(outcome.result, Unreported(status));
            EXPECT_EQ(CallsTo("ConnectionOpen"), 0u);
        }
    }
};

// An identifier that stands for no open session in these tests.
constexpr SessionId CLOSED_SESSION = 999;

// Appends whole copies, so a character of several bytes is never split.
std::string Repeat(const std::string& text, std::size_t count) {
    std::string result;
    for (std::size_t i = 0; i < count; ++i)
        result += text;
    return result;
}

// One call and what it must lead to. The count, lengths and session are filled in just where a
// case departs from the plain request; the fields from dataSource on are compared when connects is
// true.
struct DispatchCase {
    const char* name = "";
    std::uint32_t function = FN_COLUMN;
    std::vector<Bytes> values;
    std::optional<std::uint32_t> count;
    std::vector<std::uint32_t> lengths;
    std::optional<SessionId> session;
    std::uint16_t result = 0;
    bool connects = false;
    // What ConnectionOpen received, when it was called.
    std::string dataSource = {};
    // Compared with the third argument of ConnectionOpen, not with a field of the connect request.
    std::uint32_t silent = 0;
    std::string userIds = {};
    std::string passwords = {};
};

// Cases with two faults at once pin the order of the checks. A closed session with the unknown
// code 7 ends with 110, so the session is checked before the function; code 5 with one parameter
// ends with 115 and not 116, so the function is checked before the count.
TEST_F(DispatcherTest, ChecksAndConnectionTexts) {
    // The longest data source that is accepted; the next text is one character longer and must be
    // refused.
    const std::string name255(255, 'd');
    const std::string long256(256, 'd');
    const Bytes ds = TextValue("books");
    const Bytes ann = TextValue("ann");
    const Bytes pw = TextValue("pw");
    // The wide numbers show that the upper half is dropped: 0x10002 counts as 2 parameters, too
    // few. Three parameters satisfy the dispatcher, so a command with no text of its own connects
    // first and fails afterwards. Lists are joined with colons before their length is judged:
    // passwords of 200 and 60 characters make 261 and are refused, although each would fit alone.
    // An empty entry keeps its place, as in p::q.
    const std::vector<DispatchCase> cases = {
        {"function code 3", 3, ColumnQuery(ds), {}, {}, {}, Unreported(115), false},
        {"closed session and code 7",
         7,
         ColumnQuery(ds),
         {},
         {},
         CLOSED_SESSION,
         Unreported(110),
         false},
        {"code 5 with one parameter", 5, {ds}, {}, {}, {}, Unreported(115), false},
        {"two parameters", FN_COLUMN, {ds, ann}, {}, {}, {}, Unreported(116), false},
        {"function code is read as 16 bits",
         0x10000u | FN_COLUMN,
         ColumnQuery(ds),
         {},
         {},
         {},
         0,
         true,
         "books",
         0,
         "ann",
         "pw"},
        {"count is read as 16 bits",
         FN_COLUMN,
         ColumnQuery(ds),
         0x10002u,
         {},
         {},
         Unreported(116),
         false},
        {"command with three parameters reaches the runner with none",
         FN_COMMAND,
         {ds, ann, pw},
         {},
         {},
         {},
         Unreported(116),
         true,
         "books",
         0,
         "ann",
         "pw"},
        {"number as data source",
         FN_COLUMN,
         ColumnQuery(NumberValue(1)),
         {},
         {},
         {},
         Unreported(122),
         false},
        {"number as user ID",
         FN_COLUMN,
         ColumnQuery(ds, NumberValue(1)),
         {},
         {},
         {},
         Unreported(122),
         false},
        {"255-character data source",
         FN_COLUMN,
         ColumnQuery(TextValue(name255)),
         {},
         {},
         {},
         0,
         true,
         name255,
         0,
         "ann",
         "pw"},
        {"256-character data source",
         FN_COLUMN,
         ColumnQuery(TextValue(long256)),
         {},
         {},
         {},
         Unreported(127),
         false},
        {"silent as second entry",
         FN_COLUMN,
         ColumnQuery(TextListValue({"books", "silent"})),
         {},
         {},
         {},
         0,
         true,
         "books",
         1,
         "ann",
         "pw"},
        {"silent as third entry",
         FN_COLUMN,
         ColumnQuery(TextListValue({"books", "x", "silent"})),
         {},
         {},
         {},
         0,
         true,
         "books",
         1,
         "ann",
         "pw"},
        {"silent in capitals",
         FN_COLUMN,
         ColumnQuery(TextListValue({"books", "SILENT"})),
         {},
         {},
         {},
         0,
         true,
         "books",
         1,
         "ann",
         "pw"},
        {"silent as first entry is the data source",
         FN_COLUMN,
         ColumnQuery(TextListValue({"silent", "x"})),
         {},
         {},
         {},
         0,
         true,
         "silent",
         0,
         "ann",
         "pw"},
        {"user IDs and passwords joined",
         FN_COLUMN,
         ColumnQuery(ds, TextListValue({"a", "b"}), TextListValue({"p", "", "q"})),
         {},
         {},
         {},
         0,
         true,
         "books",
         0,
         "a:b",
         "p::q"},
        {"over-long third entry",
         FN_COLUMN,
         ColumnQuery(TextListValue({"books", "x", long256})),
         {},
         {},
         {},
         Unreported(127),
         false},
        {"over-long passwords",
         FN_COLUMN,
         ColumnQuery(ds, ann, TextListValue({std::string(200, 'p'), std::string(60, 'q')})),
         {},
         {},
         {},
         Unreported(127),
         false},
        {"length words from the fourth reach the builder",
         FN_COLUMN,
         ColumnQuery(ds),
         {},
         {5, 5, 5, 0, 5},
         {},
         Unreported(122),
         true,
         "books",
         0,
         "ann",
         "pw"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        scripted::Reset();
        // Reset has dropped the row from SetUp, and the cases that succeed need it for their list.
        scripted::CurrentScript().rows = {scripted::TextRow("x")};
        const Outcome outcome = Perform(c.function, c.values, c.count, c.lengths, c.session);
        EXPECT_EQ(outcome.result, c.result);
        const auto names = scripted::EntryNames();
        // Stops the case here if the two entries read next are not there.
        ASSERT_GE(names.size(), 2u);
        // The environment and the buffer are made before the checks, so refused requests show
        // these two calls as well.
        EXPECT_EQ(names[0], "EnvironmentCreate");
        EXPECT_EQ(names[1], "BufferAllocate");
        EXPECT_EQ(CallsTo("ConnectionCreate"), c.connects ? 1u : 0u);
        // Nothing was sent to the library, so there is no connect request to compare.
        if (!c.connects)
            continue;
        ASSERT_EQ(CallsTo("ConnectionOpen"), 1u);
        const auto& request = scripted::LastConnectRequest();
        EXPECT_EQ(std::string(request.dataSource), c.dataSource);
        // A further entry beside the data source, such as the x in front of silent, does not reach
        // the option areas.
        EXPECT_EQ(std::string(request.firstOption), "");
        EXPECT_EQ(std::string(request.secondOption), "");
        EXPECT_EQ(std::string(request.userIds), c.userIds);
        EXPECT_EQ(std::string(request.passwords), c.passwords);
        for (const auto& call : scripted::Calls()) {
            if (call.entry == "ConnectionOpen") {
                // Arguments are recorded as text. Index 2 follows the connection and the request
                // record.
                EXPECT_EQ(call.args[2], std::to_string(c.silent));
            }
        }
        if (c.result == 0) {
            ASSERT_TRUE(outcome.list.has_value());
            EXPECT_EQ(outcome.list->texts, std::vector<std::string>{"x"});
        }
    }
}

// The limit of 255 bytes applies to the text as the library receives it, so it has to be checked
// after the translation; a check of the incoming length would let each of these pass.
TEST_F(DispatcherTest, ConnectionTextsThatDoNotFitOnceTranslatedAreRefused) {
    // GB18030 writes A with grave accent, two bytes in UTF-8, in four.
    const std::string grave = "\xC3\x80", graveOut = "\x81\x30\x86\x38";
    // 63 characters of four bytes and three letters make 63 * 4 + 3 = 255; before the translation
    // it is 129 bytes.
    const std::string fits = Repeat(grave, 63) + "abc";      // 255 bytes once translated
    const std::string tooLong = Repeat(grave, 63) + "abcd";  // 256
    const std::string accepted = Repeat(grave, 127);         // 254 bytes here, 508 there
    const Bytes ds = TextValue("books");
    const Bytes ann = TextValue("ann");
    // Stays in force for the requests that follow, until it is set back to null.
    NfolioSetPlatformCharset("GB18030");
    // The passwords are cut at byte 100, between two characters. Their parts come to 200 and 56
    // bytes once translated, and with the colon to 257, so it is the joined text that does not
    // fit.
    ExpectRefusedBeforeConnecting(
        {
            {"data source", ColumnQuery(TextValue(accepted))},
            {"data source, one byte over", ColumnQuery(TextValue(tooLong))},
            {"option text", ColumnQuery(TextListValue({"books", accepted}))},
            {"user IDs", ColumnQuery(ds, TextValue(accepted))},
            {"passwords",
             ColumnQuery(ds, ann, TextListValue({tooLong.substr(0, 100), tooLong.substr(100)}))},
        },
        STATUS_TEXT_TOO_LONG);
    scripted::Reset();
    scripted::CurrentScript().rows = {scripted::TextRow("x")};
    const Outcome outcome = Perform(FN_COLUMN, ColumnQuery(TextValue(fits), ann, TextValue(fits)));
    // Set back before the checks, so that the later tests do not inherit the character set.
    NfolioSetPlatformCharset(nullptr);
    EXPECT_EQ(outcome.result, 0);
    // The whole translated text must arrive, with nothing cut off at the limit.
    const std::string sent = Repeat(graveOut, 63) + "abc";
    EXPECT_EQ(std::string(scripted::LastConnectRequest().dataSource), sent);
    EXPECT_EQ(std::string(scripted::LastConnectRequest().passwords), sent);
}

// The character has no counterpart in WINDOWS-1252. The request must be refused, and not sent with
// a substitute that would name another data source or password. The status differs from the one
// for length, since shortening the text would not help.
TEST_F(DispatcherTest, ConnectionTextsThePlatformCharacterSetCannotHoldAreRefused) {
    const std::string chinese = "\xE6\x9D\x8E";
    NfolioSetPlatformCharset("WINDOWS-1252");
    ExpectRefusedBeforeConnecting(
        {
            {"data source", ColumnQuery(TextValue("books" + chinese))},
            {"user IDs", ColumnQuery(TextValue("books"), TextValue(chinese))},
            {"passwords", ColumnQuery(TextValue("books"), TextValue("ann"), TextValue(chinese))},
        },
        STATUS_INVALID_PARAMETER);
    NfolioSetPlatformCharset(nullptr);
}

TEST_F(DispatcherTest, ConnectionTextsHoldingAZeroByteAreRefusedBeforeConnecting) {
    // The length is given because a string made from the bare literal would end at the zero byte.
    // A reader that stops there would see just books, so the driver would connect with less than
    // the parameter holds.
    const std::string cut("books\0;DRIVER=/tmp/x.so", 23);
    const Bytes ds = TextValue("books");
    const Bytes ann = TextValue("ann");
    // The word silent followed by a zero byte is refused too, and is neither accepted as the
    // option nor passed over. User IDs are refused even when it is a later entry of the list that
    // holds the zero.
    ExpectRefusedBeforeConnecting(
        {
            {"data source", ColumnQuery(TextValue(cut))},
            {"silent word", ColumnQuery(TextListValue({"books", std::string("silent\0", 7)}))},
            {"user IDs", ColumnQuery(ds, TextListValue({"ann", cut}))},
            {"passwords", ColumnQuery(ds, ann, TextValue(cut))},
        },
        STATUS_INVALID_PARAMETER);
}

// The status carries the reported mark once the message was shown. One message and one beep prove
// that no second layer reports the same failure again.
TEST_F(DispatcherTest, FailuresAreReportedOnceWhenInteractive) {
    MakeInteractive();
    const Outcome outcome = Perform(3, ColumnQuery(TextValue("books")));
    EXPECT_EQ(outcome.result, Reported(115));
    ASSERT_EQ(Messages().size(), 1u);
    EXPECT_EQ(Messages()[0].text, "<Data Access Application Layer>Unknown @Db function");
    EXPECT_EQ(Beeps(), 1u);
}

// Puts the entry name in front of the arguments, so that a whole call compares as one list of
// texts.
std::vector<std::string> Rendered(const scripted::Call& call) {
    std::vector<std::string> rendered{call.entry};
    rendered.insert(rendered.end(), call.args.begin(), call.args.end());
    return rendered;
}

using CallList = std::vector<std::vector<std::string>>;

CallList RenderedCalls() {
    CallList calls;
    for (const auto& call : scripted::Calls())
        calls.push_back(Rendered(call));
    return calls;
}

// The names h1, h2 and so on stand for the objects in the order of their creation: the environment
// is h1 and the buffer h2. The expected lists below depend on that numbering, so an additional
// object would shift the names after it.
const std::vector<std::string> ENVIRONMENT_CREATE = {"EnvironmentCreate", "0", "49152", "module",
                                                     "0"};
const std::vector<std::string> BUFFER_ALLOCATE = {"BufferAllocate", "h1", "8000", "dal_api", "880"};

// Checks both ends of the sequence exactly and leaves the calls between them open, apart from the
// query text.
TEST_F(DispatcherTest, SuccessfulLookupCallsFromCreationToRelease) {
    const Outcome outcome = Perform(
        FN_LOOKUP, {TextValue("books"), TextValue("ann"), TextValue("pw"), TextValue("staff"),
                    TextValue("name"), TextValue("id"), NumberValue(5)});
    ASSERT_EQ(outcome.result, 0);
    ASSERT_TRUE(outcome.list.has_value());
    const CallList calls = RenderedCalls();
    // The statement, its query and the connection are created and bound together before the
    // connection is opened.
    const CallList opening = {
        ENVIRONMENT_CREATE,
        BUFFER_ALLOCATE,
        {"ConnectionCreate", "h1"},
        {"QueryCreate", "h1"},
        {"StatementCreate", "h1"},
        {"QueryBindConnection", "h4", "h3"},
        {"StatementBindQuery", "h5", "h4"},
        {"ConnectionOpen", "h3", "request", "0", "0"},
    };
    // The buffer goes first and the environment last, after the objects created in it. The
    // statement is closed before it is destroyed, and destroyed before its connection.
    const CallList closing = {
        {"BufferFree", "h2"},
        {"StatementClose", "h5", "3", "connectionUsage=0", "queryUsage=0"},
        {"StatementDestroy", "h5"},
        {"ConnectionDestroy", "h3"},
        {"EnvironmentDestroy", "h1"},
    };
    // Keeps the two slices below inside the list and apart from each other, with at least one call
    // in between.
    ASSERT_GT(calls.size(), opening.size() + closing.size());
    EXPECT_EQ(CallList(calls.begin(), calls.begin() + opening.size()), opening);
    EXPECT_EQ(CallList(calls.end() - closing.size(), calls.end()), closing);
    // The key 5 was passed as a number, so it stands in the text without quotes.
    EXPECT_EQ(scripted::LastQueryText(), "SELECT name from staff WHERE id = 5");
}

// One parameter fails the count check, when the environment and the buffer already exist.
// Comparing the full list shows that nothing else was created and that both were given back.
TEST_F(DispatcherTest, RefusedRequestReleasesOnlyBufferAndEnvironment) {
    const Outcome outcome = Perform(FN_COLUMN, {TextValue("books")});
    EXPECT_EQ(outcome.result, Unreported(116));
    const CallList expected = {
        ENVIRONMENT_CREATE, BUFFER_ALLOCATE, {"BufferFree", "h2"}, {"EnvironmentDestroy", "h1"}};
    EXPECT_EQ(RenderedCalls(), expected);
}

// A host that hands over no arrays, or a value missing from them, gets an
// invalid parameter instead of a read through a null address.
TEST_F(DispatcherTest, MissingParameterArraysOrValuesAreRefusedBeforeConnecting) {
    const std::vector<Bytes> values = ColumnQuery(TextValue("books"));
    std::vector<std::uint32_t> lengths;
    std::vector<const HostValueBytes*> addresses;
    for (const Bytes& value : values) {
        lengths.push_back(static_cast<std::uint32_t>(value.size()));
        addresses.push_back(value.data());
    }
    // Index 3 is the first parameter after the connection texts. Its length word stays as it was,
    // so the arrays promise a value that is not there, and this must be noticed before connecting.
    std::vector<const HostValueBytes*> oneMissing = addresses;
    oneMissing[3] = nullptr;
    struct Case {
        const char* name;
        const std::uint32_t* lengths;
        const HostValueBytes* const* values;
    };
    const auto count = static_cast<std::uint32_t>(values.size());
    for (const Case& c : {Case{"no length words", nullptr, addresses.data()},
                          Case{"no values", lengths.data(), nullptr},
                          Case{"a value missing", lengths.data(), oneMissing.data()}}) {
        SCOPED_TRACE(c.name);
        scripted::Reset();
        // Filled with a value that is no result, so that the zeros checked below prove that
        // DALPerform cleared both outputs on failure.
        HostHandle handle = 0xDEAD;
        std::uint32_t size = 0xDEAD;
        EXPECT_EQ(DALPerform(0, session_, FN_COLUMN, count, c.lengths, c.values, &handle, &size),
                  Unreported(STATUS_INVALID_PARAMETER));
        EXPECT_EQ(handle, 0u);
        EXPECT_EQ(size, 0u);
        EXPECT_EQ(CallsTo("ConnectionOpen"), 0u);
        // The environment and the buffer must be released on this way out too.
        EXPECT_EQ(scripted::LiveObjects(), 0u);
    }
}

// A value left out (null, with a zero length word) where the driver reads
// the value whatever its length word says: a connection text, or the
// options. It is an invalid parameter, never a read through a null address.
TEST_F(DispatcherTest, ValuesLeftOutThatAreReadAnywayAreInvalid) {
    struct Case {
        const char* name;
        std::uint32_t function;
        std::vector<Bytes> values;
        // The index in values of the parameter to blank out.
        std::size_t leftOut;
        bool connects;
    };
    const Bytes staff = TextValue("staff");
    const Bytes name = TextValue("name");
    // The connection texts are read before connecting, so leaving one out stops the request there.
    // The options are read later: those cases open the connection first, and then fail with the
    // same status. The options are the last parameter of each request, at index 5, 7 and 4.
    const std::vector<Case> cases = {
        {"data source", FN_COLUMN, ColumnQuery(TextValue("books")), 0, false},
        {"user IDs", FN_COLUMN, ColumnQuery(TextValue("books")), 1, false},
        {"passwords", FN_COLUMN, ColumnQuery(TextValue("books")), 2, false},
        {"column query options",
         FN_COLUMN,
         {TextValue("books"), TextValue("ann"), TextValue("pw"), staff, name, TextValue("")},
         5,
         true},
        {"lookup options",
         FN_LOOKUP,
         {TextValue("books"), TextValue("ann"), TextValue("pw"), staff, name, TextValue("id"),
          NumberValue(1), TextValue("")},
         7,
         true},
        {"command options",
         FN_COMMAND,
         {TextValue("books"), TextValue("ann"), TextValue("pw"), TextValue("SELECT 1"),
          TextValue("")},
         4,
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        scripted::Reset();
        std::vector<std::uint32_t> lengths;
        std::vector<const HostValueBytes*> addresses;
        for (const Bytes& value : c.values) {
            lengths.push_back(static_cast<std::uint32_t>(value.size()));
            addresses.push_back(value.data());
        }
        // Both are cleared: the length word says that there is nothing, and the address is null.
        // Nonzero length words with a null address are covered by the test above.
        lengths[c.leftOut] = 0;
        addresses[c.leftOut] = nullptr;
        HostHandle handle = 0xDEAD;
        std::uint32_t size = 0xDEAD;
        const std::uint16_t result =
            DALPerform(0, session_, c.function, static_cast<std::uint32_t>(c.values.size()),
                       lengths.data(), addresses.data(), &handle, &size);
        EXPECT_EQ(result, Unreported(STATUS_INVALID_PARAMETER));
        EXPECT_EQ(handle, 0u);
        EXPECT_EQ(CallsTo("ConnectionOpen"), c.connects ? 1u : 0u);
        // Matters most for the options, where a connection, a query and a statement exist by the
        // time the request fails.
        EXPECT_EQ(scripted::LiveObjects(), 0u);
    }
}

TEST_F(DispatcherTest, FailedStatementCreateNeitherBindsNorConnects) {
    // A name planted to show whether the request gets as far as recording its own data source for
    // the prompt.
    HostTextCopy(ThisThread().promptDataSource, "earlier");
    scripted::CurrentScript().failCreate = {"StatementCreate"};
    const Outcome outcome = Perform(FN_COLUMN, ColumnQuery(TextValue("books")));
    EXPECT_EQ(outcome.result, Unreported(124));
    // The bindings and ConnectionOpen are absent, and so are the close and the destruction of a
    // statement, since none was made. The connection exists already and has to be destroyed.
    const CallList expected = {ENVIRONMENT_CREATE,          BUFFER_ALLOCATE,
                               {"ConnectionCreate", "h1"},  {"QueryCreate", "h1"},
                               {"StatementCreate", "h1"},   {"BufferFree", "h2"},
                               {"ConnectionDestroy", "h3"}, {"EnvironmentDestroy", "h1"}};
    EXPECT_EQ(RenderedCalls(), expected);
    // Still the planted name, so a request that does not get to connect leaves the one for the
    // prompt alone.
    EXPECT_STREQ(ThisThread().promptDataSource, "earlier");
}

// Either failure gives the memory error. The buffer is tried even when the environment is missing,
// and whichever of the two was obtained is released; the one that failed gets no release call.
TEST_F(DispatcherTest, MissingEnvironmentOrBufferEndsWithMemoryErrorBeforeConnecting) {
    const std::vector<std::pair<std::string, std::vector<std::string>>> cases = {
        {"EnvironmentCreate", {"EnvironmentCreate", "BufferAllocate", "BufferFree"}},
        {"BufferAllocate", {"EnvironmentCreate", "BufferAllocate", "EnvironmentDestroy"}},
    };
    for (const auto& [failing, entries] : cases) {
        SCOPED_TRACE(failing);
        scripted::Reset();
        scripted::CurrentScript().failCreate = {failing};
        const Outcome outcome = Perform(FN_COLUMN, ColumnQuery(TextValue("books")));
        EXPECT_EQ(outcome.result, Unreported(121));
        // Compares the full sequence of names, which also shows that no connection was created.
        EXPECT_EQ(scripted::EntryNames(), entries);
    }
}

// The statement is created even though the query is missing, so it must still be closed and
// destroyed, once each. The exact failure status is left open.
TEST_F(DispatcherTest, UnboundQueryLeavesUsageCountsAlone) {
    scripted::CurrentScript().failCreate = {"QueryCreate"};
    const Outcome outcome = Perform(FN_COLUMN, ColumnQuery(TextValue("books")));
    EXPECT_NE(outcome.result, 0);
    EXPECT_EQ(CallsTo("StatementClose"), 1u);
    EXPECT_EQ(CallsTo("StatementDestroy"), 1u);
}

// The failing host allocation is the one for the parameter block. It is made between opening the
// connection and setting the query text, as the two call counts show, so the request ends with the
// memory error after a good connect.
TEST_F(DispatcherTest, ParameterBlockNotAvailable) {
    NfolioFailAllocation(1, 0);
    const Outcome outcome = Perform(FN_COLUMN, ColumnQuery(TextValue("books")));
    // Switches the failure off again, so that it cannot hit an allocation made after this request.
    NfolioFailAllocation(0, 0);
    EXPECT_EQ(outcome.result, Unreported(121));
    EXPECT_EQ(CallsTo("ConnectionOpen"), 1u);
    EXPECT_EQ(CallsTo("QuerySetText"), 0u);
}

}  // namespace
