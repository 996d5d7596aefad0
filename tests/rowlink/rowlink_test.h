// The fixture of the rowlink tests: one environment per test, made with the
// test program as driver module so that login requests reach its
// DALCallBack, connections opened through the table, and a check that the
// environment's release leaves no object and no open ODBC connection.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "odbc_sandbox.h"
#include "rowlink_library.h"

// What the test program's DALCallBack answers and what it was asked.
struct LoginScript {
    std::uint32_t answer = ROWLINK_OK;
    std::string userId;
    std::string password;
    int calls = 0;
    std::uint32_t lastMessage = 0;
};
LoginScript& Login();

// A connection with its query and statement, bound as a driver binds them.
struct Objects {
    RowlinkHandle connection = 0;
    RowlinkHandle query = 0;
    RowlinkHandle statement = 0;
};

// The fields a driver reads, at their byte offsets.
inline std::uint32_t WordAt(RowlinkHandle object, std::size_t offset) {
    std::uint32_t value = 0;
    std::memcpy(&value, reinterpret_cast<const unsigned char*>(object) + offset, sizeof value);
    return value;
}
inline RowlinkHandle AddressAt(RowlinkHandle object, std::size_t offset) {
    RowlinkHandle value = 0;
    std::memcpy(&value, reinterpret_cast<const unsigned char*>(object) + offset, sizeof value);
    return value;
}

class RowlinkTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { testdb::OdbcSandbox::Get(); }

    void SetUp() override {
        ASSERT_TRUE(Library().Ready()) << Library().Error();
        Login() = LoginScript{};
        objectsAtStart_ = Library().LiveObjects();
        environment_ = Api().EnvironmentCreate(0, 0xC000, dlopen(nullptr, RTLD_NOW), 0);
        ASSERT_NE(environment_, 0u);
    }

    void TearDown() override {
        Api().EnvironmentDestroy(environment_);
        EXPECT_EQ(Library().LiveObjects(), objectsAtStart_);
        EXPECT_EQ(Library().OpenConnections(), 0u);
    }

    static RowlinkLibrary& Library() { return RowlinkLibrary::Get(); }
    static const RowlinkApi& Api() { return Library().Api(); }

    // Creates and binds the three objects and opens the data source; the
    // objects stay for the environment to release.
    Objects Connect(const std::string& dataSource, std::uint32_t& result,
                    const std::string& userId = "", const std::string& password = "",
                    std::uint32_t silent = 0) {
        Objects objects;
        objects.connection = Api().ConnectionCreate(environment_);
        objects.query = Api().QueryCreate(environment_);
        objects.statement = Api().StatementCreate(environment_);
        Api().QueryBindConnection(objects.query, objects.connection);
        Api().StatementBindQuery(objects.statement, objects.query);
        RowlinkConnectRequest request{};
        std::strncpy(request.dataSource, dataSource.c_str(), sizeof request.dataSource - 1);
        std::strncpy(request.userIds, userId.c_str(), sizeof request.userIds - 1);
        std::strncpy(request.passwords, password.c_str(), sizeof request.passwords - 1);
        result = Api().ConnectionOpen(objects.connection, &request, silent, 0);
        return objects;
    }

    // Connects to the SQLite data source, failing the test when it cannot.
    Objects ConnectSqlite() {
        std::uint32_t result = 0;
        Objects objects = Connect(testdb::SQLITE_DSN, result);
        EXPECT_EQ(result, ROWLINK_OK) << Library().LastDiagnostic();
        return objects;
    }

    std::uint32_t Execute(const Objects& objects, const std::string& text) {
        return Api().StatementExecute(objects.statement, text.c_str());
    }

    // Every value of column 1 from the current cursor on, as texts; nullopt
    // for a null.
    std::vector<std::optional<std::string>> TextColumn(const Objects& objects) {
        std::vector<std::optional<std::string>> values;
        Api().StatementSetForm(objects.statement, ROWLINK_ALL_COLUMNS, ROWLINK_FORM_TEXT);
        if (Api().StatementFirstRow(objects.statement) != ROWLINK_OK)
            return values;
        do {
            char buffer[512];
            std::int32_t indicator = 0;
            EXPECT_EQ(
                Api().StatementGetData(objects.statement, 1, sizeof buffer, buffer, &indicator),
                ROWLINK_OK);
            if (indicator == ROWLINK_NULL_INDICATOR)
                values.push_back(std::nullopt);
            else
                values.emplace_back(buffer);
        } while (Api().StatementNextRow(objects.statement) == ROWLINK_OK);
        return values;
    }

    // The same values as TextColumn, each as StatementPeekText points at it
    // (into 512 bytes, as TextColumn reads them), with the indicator checked
    // against the text's length.
    std::vector<std::optional<std::string>> PeekedColumn(const Objects& objects) {
        std::vector<std::optional<std::string>> values;
        Api().StatementSetForm(objects.statement, ROWLINK_ALL_COLUMNS, ROWLINK_FORM_TEXT);
        if (Api().StatementFirstRow(objects.statement) != ROWLINK_OK)
            return values;
        do {
            const char* text = nullptr;
            std::int32_t indicator = 0;
            EXPECT_EQ(Api().StatementPeekText(objects.statement, 1, 512, &text, &indicator),
                      ROWLINK_OK);
            if (indicator == ROWLINK_NULL_INDICATOR) {
                values.push_back(std::nullopt);
                continue;
            }
            values.emplace_back(text);
            if (indicator < 512) {
                EXPECT_EQ(static_cast<std::size_t>(indicator), values.back()->size());
            }
        } while (Api().StatementNextRow(objects.statement) == ROWLINK_OK);
        return values;
    }

    // The same values as PeekedColumn, as StatementPeekRows hands them out, up
    // to room at a time: never none and never more than room, each move then
    // going on after the last row handed out.
    std::vector<std::optional<std::string>> PeekedRowsColumn(const Objects& objects,
                                                             std::uint32_t room) {
        std::vector<std::optional<std::string>> values;
        Api().StatementSetForm(objects.statement, ROWLINK_ALL_COLUMNS, ROWLINK_FORM_TEXT);
        if (Api().StatementFirstRow(objects.statement) != ROWLINK_OK)
            return values;
        std::vector<const char*> texts(room);
        std::vector<std::int32_t> indicators(room);
        do {
            std::uint32_t count = 0;
            EXPECT_EQ(Api().StatementPeekRows(objects.statement, 1, 512, room, texts.data(),
                                              indicators.data(), &count),
                      ROWLINK_OK);
            EXPECT_GE(count, 1u);
            EXPECT_LE(count, room);
            for (std::uint32_t i = 0; i < count && i < room; ++i) {
                if (indicators[i] == ROWLINK_NULL_INDICATOR) {
                    values.push_back(std::nullopt);
                    continue;
                }
                values.emplace_back(texts[i]);
                if (indicators[i] < 512) {
                    EXPECT_EQ(static_cast<std::size_t>(indicators[i]), values.back()->size());
                }
            }
        } while (Api().StatementNextRow(objects.statement) == ROWLINK_OK);
        return values;
    }

    // The one text that statement text answers, or nullopt when it fails or
    // answers something else.
    std::optional<std::string> Single(const Objects& objects, const std::string& text) {
        if (Execute(objects, text) != ROWLINK_OK) {
            ADD_FAILURE() << text << ": " << Library().LastDiagnostic();
            return std::nullopt;
        }
        const std::vector<std::optional<std::string>> values = TextColumn(objects);
        return values.size() == 1 ? values.front() : std::nullopt;
    }

    // What the connection's field tells a driver of its session's literals.
    static std::uint32_t Literals(const Objects& objects) {
        return WordAt(objects.connection, ROWLINK_CONNECTION_LITERALS);
    }

    // What the connection's field tells a driver of its system's quoting.
    static std::uint32_t Quoting(const Objects& objects) {
        return WordAt(objects.connection, ROWLINK_CONNECTION_QUOTING);
    }

    // The value of row key of the table BlockRowsSchema makes: nulls, empty
    // texts, texts longer than a fetch buffer and accented texts.
    static std::optional<std::string> BlockRowValue(int key) {
        if (key % 10 == 0)
            return std::nullopt;
        if (key % 10 == 5)
            return std::string();
        if (key % 25 == 3)
            return std::string(600, 'y');
        return "row-" + std::to_string(key) + " \xC3\x85str\xC3\xB6m";
    }

    static constexpr int kBlockTableRows = 600;

    // Statements that make table blockrows of kBlockTableRows rows, more
    // than two blocks of rows read at once.
    static std::vector<std::string> BlockRowsSchema() {
        std::string insert = "INSERT INTO blockrows VALUES ";
        for (int key = 1; key <= kBlockTableRows; ++key) {
            const std::optional<std::string> value = BlockRowValue(key);
            insert += (key > 1 ? ", (" : "(") + std::to_string(key) + ", " +
                      (value ? "'" + *value + "'" : std::string("NULL")) + ")";
        }
        return {"DROP TABLE IF EXISTS blockrows",
                "CREATE TABLE blockrows (k INTEGER, v VARCHAR(700))", insert};
    }

    // Reads blockrows on objects' connection: every row as one at a time
    // would give it (in the platform character set, as the rows were
    // written), a cut value refused into more room than it was cut to where
    // the library reads the rows in blocks (inBlocks; else the whole value),
    // and the same statement again in a form that needs rows one at a time.
    void ExpectRowsReadInBlocks(const Objects& objects, bool inBlocks = true) {
        std::vector<std::optional<std::string>> expected;
        for (int key = 1; key <= kBlockTableRows; ++key) {
            std::optional<std::string> value = BlockRowValue(key);
            if (value)
                value = RowlinkLibrary::PlatformText(*value);
            if (value && value->size() > 511)
                value->resize(511);
            expected.push_back(value);
        }
        ASSERT_EQ(Execute(objects, "SELECT v FROM blockrows ORDER BY k"), ROWLINK_OK)
            << Library().LastDiagnostic();
        EXPECT_EQ(TextColumn(objects), expected);
        ASSERT_EQ(Execute(objects, "SELECT v FROM blockrows ORDER BY k"), ROWLINK_OK);
        EXPECT_EQ(PeekedColumn(objects), expected);
        for (const std::uint32_t room : {1u, 7u, 256u}) {
            SCOPED_TRACE("up to " + std::to_string(room) + " rows handed out at once");
            ASSERT_EQ(Execute(objects, "SELECT v FROM blockrows ORDER BY k"), ROWLINK_OK);
            EXPECT_EQ(PeekedRowsColumn(objects, room), expected);
        }

        ASSERT_EQ(Execute(objects, "SELECT v FROM blockrows ORDER BY k"), ROWLINK_OK);
        char buffer[1024];
        std::int32_t indicator = 0;
        ASSERT_EQ(Api().StatementFirstRow(objects.statement), ROWLINK_OK);
        ASSERT_EQ(Api().StatementGetData(objects.statement, 1, 512, buffer, &indicator),
                  ROWLINK_OK);
        ASSERT_EQ(Api().StatementNextRow(objects.statement), ROWLINK_OK);
        ASSERT_EQ(Api().StatementNextRow(objects.statement), ROWLINK_OK);  // key 3, a long value
        if (!inBlocks) {
            ASSERT_EQ(
                Api().StatementGetData(objects.statement, 1, sizeof buffer, buffer, &indicator),
                ROWLINK_OK);
            EXPECT_EQ(std::string(buffer), std::string(600, 'y'));
        } else {
            EXPECT_EQ(
                Api().StatementGetData(objects.statement, 1, sizeof buffer, buffer, &indicator),
                ROWLINK_FAILED)
                << "a value cut to 511 bytes must not pass for a whole one";
            ASSERT_EQ(Api().StatementGetData(objects.statement, 1, 100, buffer, &indicator),
                      ROWLINK_OK);
            EXPECT_EQ(std::string(buffer), std::string(99, 'y'));
            // Cut: its whole length, which a value read as UTF-16 does not tell
            // in platform bytes (only that it is longer than the room).
            if (RowlinkLibrary::TextsGoWide()) {
                EXPECT_GT(indicator, 100);
            } else {
                EXPECT_EQ(indicator, 600);
            }
        }

        ASSERT_EQ(Execute(objects, "SELECT v, k FROM blockrows ORDER BY k"), ROWLINK_OK)
            << Library().LastDiagnostic();
        EXPECT_EQ(TextColumn(objects), expected);
    }

    // Makes table longrows of texts longer than a fetch buffer, of growing
    // length, accented or not, and reads it as one column (in blocks past
    // its second row) and as the first of two (one row at a time): the same
    // values, no row failed.
    void ExpectLongTextsReadInBlocksAsOneAtATime(const Objects& objects) {
        const std::string pieces[] = {"plain text ", "\xC3\x85str\xC3\xB6m ", "\xC3\xA9"};
        std::string insert = "INSERT INTO longrows VALUES ";
        for (int key = 1; key <= 300; ++key) {
            std::string value;
            while (value.size() < static_cast<std::size_t>(900 + 3 * key))
                value += pieces[key % 3];
            insert += (key > 1 ? ", (" : "(") + std::to_string(key) + ", '" + value + "')";
        }
        for (const std::string& statement :
             {std::string("DROP TABLE IF EXISTS longrows"),
              std::string("CREATE TABLE longrows (k INTEGER, v VARCHAR(3000))"), insert})
            ASSERT_EQ(Execute(objects, statement), ROWLINK_OK) << Library().LastDiagnostic();
        ASSERT_EQ(Execute(objects, "SELECT v, k FROM longrows ORDER BY k"), ROWLINK_OK);
        const std::vector<std::optional<std::string>> oneAtATime = TextColumn(objects);
        ASSERT_EQ(oneAtATime.size(), 300u);
        ASSERT_EQ(Execute(objects, "SELECT v FROM longrows ORDER BY k"), ROWLINK_OK);
        EXPECT_EQ(TextColumn(objects), oneAtATime) << Library().LastDiagnostic();
    }

    // Makes table oddrows of 400 rows, the values of expressions over and
    // over: texts the fixture's statements cannot spell in every platform
    // character set (characters outside the ANSI code page, beyond the BMP,
    // bytes that are not UTF-8), '?' that is a character of its own, and long
    // values cut in and around a character. Reads it as one column (in blocks
    // past its second row) and as the first of two (one row at a time): the
    // same values, as StatementGetData delivers them and as
    // StatementPeekText and StatementPeekRows point at them.
    void ExpectTextsOfEveryKindReadInBlocksAsOneAtATime(const Objects& objects,
                                                        const std::vector<std::string>& expressions,
                                                        const std::string& columnType) {
        std::string insert = "INSERT INTO oddrows VALUES ";
        for (std::size_t key = 0; key < 400; ++key)
            insert += (key > 0 ? ", (" : "(") + std::to_string(key) + ", " +
                      expressions[key % expressions.size()] + ")";
        for (const std::string& statement :
             {std::string("DROP TABLE IF EXISTS oddrows"),
              "CREATE TABLE oddrows (k INTEGER, v " + columnType + ")", insert})
            ASSERT_EQ(Execute(objects, statement), ROWLINK_OK) << Library().LastDiagnostic();
        ASSERT_EQ(Execute(objects, "SELECT v, k FROM oddrows ORDER BY k"), ROWLINK_OK);
        const std::vector<std::optional<std::string>> oneAtATime = TextColumn(objects);
        ASSERT_EQ(oneAtATime.size(), 400u);
        const auto has = [&oneAtATime](const std::optional<std::string>& value) {
            return std::find(oneAtATime.begin(), oneAtATime.end(), value) != oneAtATime.end();
        };
        EXPECT_TRUE(has(std::string("?")) && has(std::string(511, 'a')) && has(std::nullopt));
        ASSERT_EQ(Execute(objects, "SELECT v FROM oddrows ORDER BY k"), ROWLINK_OK);
        EXPECT_EQ(TextColumn(objects), oneAtATime) << Library().LastDiagnostic();
        ASSERT_EQ(Execute(objects, "SELECT v FROM oddrows ORDER BY k"), ROWLINK_OK);
        EXPECT_EQ(PeekedColumn(objects), oneAtATime) << Library().LastDiagnostic();
        ASSERT_EQ(Execute(objects, "SELECT v FROM oddrows ORDER BY k"), ROWLINK_OK);
        EXPECT_EQ(PeekedRowsColumn(objects, 256), oneAtATime) << Library().LastDiagnostic();
    }

    // The type code of the executed statement's column number (from 1).
    static std::uint32_t TypeCode(RowlinkHandle statement, std::size_t number) {
        const RowlinkHandle columns = AddressAt(statement, ROWLINK_STATEMENT_COLUMNS);
        if (columns == 0)
            return 0;
        const unsigned char* description = nullptr;
        std::memcpy(
            &description,
            reinterpret_cast<const unsigned char*>(columns) + (number - 1) * sizeof description,
            sizeof description);
        std::uint32_t code = 0;
        std::memcpy(&code, description, sizeof code);
        return code;
    }

    RowlinkHandle environment_ = 0;

  private:
    std::uint32_t objectsAtStart_ = 0;
};
