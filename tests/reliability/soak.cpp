// A soak of the driver in one process: many requests of mixed shapes and
// outcomes against one data source (SQLite, PostgreSQL or MariaDB), through
// the driver module and the real data-access library as a host loads them,
// with connection reuse off or on. Every sampling interval it records the
// live host handles, which must stay flat, and the resident memory, which
// may grow by less than 1 MiB from the first sample (the warm-up) to the
// last. Exits 0 when both hold and every request ended as expected.
//
// Usage: sqlgate_soak [--source sqlite|postgres|mariadb] [--keep SECONDS]
//                     [requests] [interval]   (defaults 100000 and 10000)
// --keep sets the host's connection-reuse setting to SECONDS.
#include <dlfcn.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "host/driver_interface.h"
#include "nfolio/host.h"
#include "nfolio/host_values.h"
#include "nfolio/services.h"
#include "odbc_sandbox.h"
#include "rowlink_library.h"

namespace {

using nfolio::Bytes;
using nfolio::TextListValue;
using nfolio::TextValue;

// What resident memory may grow by after the first interval.
constexpr long RESIDENT_LIMIT_KIB = 1024;

// Goes into the host environment in main, and just when --keep is given; without the option the
// setting is left as the host has it.
constexpr char KEEP_SETTING[] = "DBOPTIKKeepConnections";

// A data source of the sandbox and the credentials its requests pass.
struct Source {
    std::string dsn;
    std::string user;
    std::string password;
};

// Answers nothing for an unknown name and also for a server the sandbox has not configured, so
// main reports both with one message. SQLite takes no login, so its requests pass empty texts as
// user and password.
std::optional<Source> NamedSource(const std::string& name) {
    const testdb::OdbcSandbox& sandbox = testdb::OdbcSandbox::Get();
    if (name == "sqlite")
        return Source{testdb::SQLITE_DSN, "", ""};
    if (name == "postgres" && sandbox.postgres)
        return Source{testdb::POSTGRES_DSN, sandbox.postgres->user, sandbox.postgres->password};
    if (name == "mariadb" && sandbox.mariadb)
        return Source{testdb::MARIADB_DSN, sandbox.mariadb->user, sandbox.mariadb->password};
    return std::nullopt;
}

// The soak's tables in SQL that all three data sources take: 120 staff
// rows, every tenth without a note, the others with notes up to 600 bytes.
std::vector<std::string> Schema() {
    // The drops come first so that a second run against the same server starts from the same rows
    // and a counter of 0.
    std::vector<std::string> statements = {
        "DROP TABLE IF EXISTS staff",
        "CREATE TABLE staff (id INTEGER, name VARCHAR(40), dept VARCHAR(20), hired DATE, "
        "note VARCHAR(700))",
        "DROP TABLE IF EXISTS counter",
        "CREATE TABLE counter (hits INTEGER)",
        "INSERT INTO counter VALUES (0)",
    };
    // These are SQL literals, quotes included. The third one stores it's, the key that the lookup
    // of text keys asks for with its quote undoubled.
    const char* departments[] = {"'sales'", "'audit'", "'it''s'"};
    for (int i = 1; i <= 120; ++i) {
        char name[16];
        char hired[16];
        std::snprintf(name, sizeof name, "person %03d", i);
        // The day stays within 1 to 28, so each date is valid in its month, and no two rows share
        // one. Row 10 gets 1 + 10 / 28 = 1 and 1 + 10 % 28 = 11, that is 2020-01-11, which the
        // date lookup relies on; row 120 gets 2020-05-09.
        std::snprintf(hired, sizeof hired, "2020-%02d-%02d", 1 + i / 28, 1 + i % 28);
        std::string note = "NULL";
        // The length grows with the id: row 1 has 5 bytes and row 119 has 595, within the column's
        // 700. Rows 10, 20 and so on to 120 keep the bare word NULL, which the request for nulls
        // under FAIL must meet.
        if (i % 10 != 0)
            note.assign(1, '\'').append(static_cast<std::size_t>(i) * 5, 'n').append(1, '\'');
        statements.push_back("INSERT INTO staff VALUES (" + std::to_string(i) + ", '" + name +
                             "', " + departments[i % 3] + ", '" + hired + "', " + note + ")");
    }
    return statements;
}

// One kind of request and the status it must end with (0 for a list).
struct Shape {
    const char* name;
    std::uint32_t function;
    std::vector<Bytes> params;
    std::uint16_t status;
};

// Lets the table below give the driver's bare status numbers. The sum is computed as int, hence
// the cast back to 16 bits.
std::uint16_t Unreported(std::uint16_t status) {
    return static_cast<std::uint16_t>(status + DRIVER_STATUS_BASE);
}

// Builds the table once for the whole run. Each shape owns the bytes of its parameters, because
// Perform passes the driver plain addresses into them.
std::vector<Shape> Shapes(const Source& source) {
    // Puts the three connection texts in front of a request's own parameters. A dsn given here
    // replaces the source's, which is how one shape names a data source that does not exist.
    const auto connection = [&source](std::vector<Bytes> rest,
                                      const std::string& dsn = std::string()) {
        std::vector<Bytes> params = {TextValue(dsn.empty() ? source.dsn : dsn),
                                     TextValue(source.user), TextValue(source.password)};
        params.insert(params.end(), rest.begin(), rest.end());
        return params;
    };
    nfolio::Time hired{};
    NfolioMakeTime(2020, 1, 11, -1, 0, 0, hired.data());  // the row of id 10
    // No shape changes staff, so a shape meets the same rows on each round; the UPDATE touches
    // counter alone. Some keys match no row on purpose: 7.5 is no id, and the key with OR in it is
    // no department as long as it stays one quoted text.
    return {
        {"column", FUNCTION_COLUMN,
         connection({TextValue("staff"), TextValue("name"), TextValue("DESCENDING")}), 0},
        {"column with long texts and nulls", FUNCTION_COLUMN,
         connection({TextValue("staff"), TextListValue({"note", "none"})}), 0},
        {"lookup of text keys", FUNCTION_LOOKUP,
         connection({TextValue("staff"), TextValue("name"), TextValue("dept"),
                     TextListValue({"sales", "it's", "' OR '1'='1"})}),
         0},
        {"lookup of number keys", FUNCTION_LOOKUP,
         connection({TextValue("staff"), TextValue("hired"), TextValue("id"),
                     nfolio::NumberRangeValue({5, 7.5, 119})}),
         0},
        {"lookup of a date key", FUNCTION_LOOKUP,
         connection(
             {TextValue("staff"), TextValue("id"), TextValue("hired"), nfolio::TimeValue(hired)}),
         0},
        {"command with rows", FUNCTION_COMMAND,
         connection({TextValue("SELECT dept FROM staff WHERE id < 40")}), 0},
        {"command without rows", FUNCTION_COMMAND,
         connection({TextValue("UPDATE counter SET hits = hits + 1")}), 0},
        {"credits", FUNCTION_COMMAND, connection({TextValue("x"), TextValue("CREDITS")}), 0},
        {"nulls under FAIL", FUNCTION_COLUMN,
         connection({TextValue("staff"), TextListValue({"note", "FAIL"})}), Unreported(158)},
        {"missing table", FUNCTION_COLUMN, connection({TextValue("nowhere"), TextValue("name")}),
         Unreported(155)},
        {"unknown data source", FUNCTION_COLUMN,
         connection({TextValue("staff"), TextValue("name")}, "no_such_source"), Unreported(124)},
        {"hostile name", FUNCTION_COLUMN,
         connection({TextValue("staff; DROP TABLE staff"), TextValue("name")}), Unreported(122)},
    };
}

// The second number in statm is the resident size in pages. With pages of 4096 bytes each counts
// as 4 KiB. If the file cannot be read the result is 0.
long ResidentKib() {
    std::ifstream statm("/proc/self/statm");
    long pages = 0;
    long resident = 0;
    statm >> pages >> resident;
    return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

// Takes the place of the host's message display, so that a message raised during the run is
// dropped and answered with 0.
std::int32_t NF_CALL IgnoreMessage(const char* /*text*/, std::uint16_t /*code*/) {
    return 0;
}

// Owns the loaded module, the driver record and one session for the whole run. DALInit is the one
// routine looked up by name; the others are called through the addresses in the record.
class LoadedDriver {
  public:
    bool Start(std::string& error) {
        // RTLD_NOW resolves the module's functions at load, so a missing one is reported here and
        // not in the middle of the run. RTLD_LOCAL keeps its symbols out of the lookups of modules
        // loaded later.
        module_ = dlopen(SQLGATE_DRIVER, RTLD_NOW | RTLD_LOCAL);
        if (module_ == nullptr) {
            error = dlerror();
            return false;
        }
        // The record must carry the module's handle before DALInit sees it. It is copied as bytes
        // because the record is a byte array with fields at fixed offsets.
        std::memcpy(info_.bytes + DRIVER_RECORD_MODULE_OFFSET, &module_, sizeof module_);
        auto init = reinterpret_cast<InitRoutine>(dlsym(module_, "DALInit"));
        // The order of the tests matters: the open routine's address is read from the record after
        // DALInit has answered 0, not before.
        if (init == nullptr || init(&info_) != 0 || Entry<OpenRoutine>(2)(0, &session_) != 0) {
            error = "the driver did not start";
            return false;
        }
        return true;
    }

    ~LoadedDriver() {
        // Null means that dlopen failed or Start was not called, so there is nothing to undo.
        if (module_ == nullptr)
            return;
        if (session_ != 0)
            Entry<CloseRoutine>(3)(0, session_);
        Entry<TermRoutine>(1)(&info_);
        // Comes last, because the routines called above are code inside this module.
        dlclose(module_);
    }

    // Makes the request and releases its result; answers its status, and
    // whether a list came back with a success and only then.
    std::uint16_t Perform(const Shape& shape, bool& listAsExpected) {
        // Two parallel arrays, one entry per parameter. The addresses point into shape.params,
        // which outlives the call.
        std::vector<std::uint32_t> lengths;
        std::vector<const unsigned char*> values;
        for (const Bytes& param : shape.params) {
            lengths.push_back(static_cast<std::uint32_t>(param.size()));
            values.push_back(param.data());
        }
        // Starts at 0 so that a handle the driver leaves untouched counts as no list.
        std::uint32_t handle = 0;
        std::uint32_t size = 0;
        const std::uint16_t status = Entry<PerformRoutine>(5)(
            0, session_, shape.function, static_cast<std::uint32_t>(values.size()), lengths.data(),
            values.data(), &handle, &size);
        bool wellFormed = false;
        // Does not look at the status: a block handed back along with a failure is released too,
        // and then counted as unexpected below.
        if (handle != 0) {
            const auto* data = static_cast<const unsigned char*>(HostMemLock(handle));
            // Checks that the block reads as a list, not what it holds. It must happen while the
            // block is locked, since data points into it.
            wellFormed = data != nullptr && nfolio::ReadList(data, size).has_value();
            HostMemUnlock(handle);
            HostMemFree(handle);
        }
        listAsExpected = status == 0 ? wellFormed : handle == 0;
        return status;
    }

  private:
    // Reads routine n's address from the record. Nothing checks that Routine fits the slot, so the
    // type and the number must be changed together; the slots used here are 1 to end, 2 to open, 3
    // to close and 5 to perform.
    template <typename Routine>
    Routine Entry(std::size_t n) const {
        Routine routine = nullptr;
        std::memcpy(&routine, info_.bytes + DriverRecordEntryOffset(n), sizeof routine);
        return routine;
    }

    void* module_ = nullptr;
    DriverRecord info_{};
    // 0 stands for no open session; the destructor then skips the close.
    SessionIdentifier session_ = 0;
};

// The soak's settings, from its command line.
struct Settings {
    std::string source = "sqlite";
    std::string keepSeconds;  // empty: reuse off
    long requests = 100000;
    long interval = 10000;
};

// Answers false for anything it cannot use, which main turns into the usage text. Options and
// counts may be mixed in any order, and a repeated option keeps its last value.
bool ReadSettings(int argc, char** argv, Settings& settings) {
    std::vector<std::string> counts;
    for (int i = 1; i < argc; ++i) {
        const std::string word = argv[i];
        // An option in last place has no value, so it falls through to the final branch and is
        // refused. Otherwise the next word is taken as the value unseen, even if it starts with a
        // dash.
        if ((word == "--source" || word == "--keep") && i + 1 < argc)
            (word == "--source" ? settings.source : settings.keepSeconds) = argv[++i];
        else if (!word.empty() && word[0] != '-')
            counts.push_back(word);
        else
            return false;
    }
    if (counts.size() > 2)
        return false;
    // A word that is no number gives 0, which the final test refuses.
    if (!counts.empty())
        settings.requests = std::atol(counts[0].c_str());
    if (counts.size() > 1)
        settings.interval = std::atol(counts[1].c_str());
    // Keeps the interval usable as a divisor and the request count behind the average in main
    // above zero. A count of 5000 alone is refused, because the default interval is 10000.
    return settings.requests > settings.interval && settings.interval > 0;
}

}  // namespace

// Exits with 2 for a bad command line and with 1 for a failed setup or a failed soak.
int main(int argc, char** argv) {
    Settings settings;
    if (!ReadSettings(argc, argv, settings)) {
        std::fprintf(stderr,
                     "usage: %s [--source sqlite|postgres|mariadb] [--keep SECONDS] "
                     "[requests] [interval]\n",
                     argv[0]);
        return 2;
    }
    const std::optional<Source> source = NamedSource(settings.source);
    if (!source) {
        std::fprintf(stderr, "soak: no %s data source configured\n", settings.source.c_str());
        return 1;
    }
    // An empty answer from RunStatements means that the tables are in place.
    if (!RowlinkLibrary::Get().Ready() ||
        !RowlinkLibrary::Get()
             .RunStatements(source->dsn, source->user, source->password, Schema())
             .empty()) {
        std::fprintf(stderr, "soak: could not set up the %s data source\n",
                     settings.source.c_str());
        return 1;
    }
    NfolioSetMessageRoutine(&IgnoreMessage);
    // Set before the driver starts, so that the value is there whenever the driver first reads it.
    if (!settings.keepSeconds.empty())
        HostSetEnvironment(KEEP_SETTING, settings.keepSeconds.c_str());
    LoadedDriver driver;
    std::string error;
    if (!driver.Start(error)) {
        std::fprintf(stderr, "soak: %s\n", error.c_str());
        return 1;
    }
    std::printf(
        "%s, connection reuse %s\n", settings.source.c_str(),
        settings.keepSeconds.empty() ? "off" : ("kept " + settings.keepSeconds + " s").c_str());

    const std::vector<Shape> shapes = Shapes(*source);
    // Taken after Start, so what the running driver and its open session hold belongs to the
    // baseline.
    const std::uint32_t handlesAtRest = NfolioLiveHandles();
    long unexpected = 0;
    long firstResident = 0;
    long lastResident = 0;
    bool handlesFlat = true;
    std::printf("%10s %12s %14s\n", "requests", "live handles", "resident KiB");
    std::printf("%10d %12u %14ld\n", 0, handlesAtRest, ResidentKib());
    for (long i = 1; i <= settings.requests; ++i) {
        // Takes the twelve shapes in turn, beginning with the second: request 1 uses index 1 and
        // request 12 index 0. Any interval of at least 12 has therefore run each shape before the
        // first sample.
        const Shape& shape = shapes[static_cast<std::size_t>(i) % shapes.size()];
        bool listAsExpected = false;
        const std::uint16_t status = driver.Perform(shape, listAsExpected);
        // The counter moves on a mismatch alone, and just the first ten are printed. The two
        // statuses printed can be equal: then it was the list that was missing, malformed or not
        // wanted.
        if ((status != shape.status || !listAsExpected) && unexpected++ < 10)
            std::fprintf(stderr, "soak: request %ld (%s) ended with %u, expected %u\n", i,
                         shape.name, status, shape.status);
        if (i % settings.interval != 0)
            continue;
        const std::uint32_t handles = NfolioLiveHandles();
        lastResident = ResidentKib();
        // 0 marks that no sample was taken yet. Growth is measured from this first one, not from
        // the line printed for 0 requests, so that warm-up allocations do not count.
        if (firstResident == 0)
            firstResident = lastResident;
        // Asks for the exact number, so fewer handles fail as well, and one bad sample fails the
        // run even if later ones recover.
        handlesFlat = handlesFlat && handles == handlesAtRest;
        std::printf("%10ld %12u %14ld\n", i, handles, lastResident);
        // Shows each sample at once, also when the output goes to a file or a pipe and is
        // buffered.
        std::fflush(stdout);
    }
    // Compares the end points: a peak between them does not count, and a shrinking process gives a
    // negative number, which passes.
    const long growth = lastResident - firstResident;
    // 90000 with the defaults; a growth of 900 KiB would then print as 0.010 KiB per request.
    const long measured = settings.requests - settings.interval;
    std::printf(
        "resident growth after the first interval: %ld KiB over %ld requests, "
        "%.3f KiB per request (limit %ld KiB)\n",
        growth, measured, static_cast<double>(growth) / static_cast<double>(measured),
        RESIDENT_LIMIT_KIB);
    std::printf("%ld passed, %ld failed\n", settings.requests - unexpected, unexpected);
    const bool flat = handlesFlat && growth < RESIDENT_LIMIT_KIB;
    if (!flat)
        std::fprintf(stderr, "soak: live handles or resident memory did not stay flat\n");
    return flat && unexpected == 0 ? 0 : 1;
}
