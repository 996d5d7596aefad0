// A soak of the driver in one process: many requests of mixed shapes and
// outcomes against SQLite, through the driver module and the real
// data-access library as a host loads them. Every sampling interval it
// records the live host handles, which must stay flat, and the resident
// memory. The ODBC stack below (driver manager and SQLite driver) keeps a
// few KiB of every connection it opens, so a calibration of bare
// connections first measures that, and the requests may grow resident
// memory by no more than their connections account for. Exits 0 when both
// hold and every request ended as expected.
//
// Usage: sqlgate_soak [requests] [interval]   (defaults 100000 and 10000)
#include <dlfcn.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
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

// What resident memory may grow by beyond what the ODBC stack keeps of the
// connections (allocator and cache settling, fragmentation, measurement
// noise): a fixed part and a share of that allowance.
constexpr long RESIDENT_SLACK_KIB = 2048;
constexpr double RESIDENT_SLACK_SHARE = 0.02;

const std::vector<std::string> SCHEMA = {
    "DROP TABLE IF EXISTS staff",
    "CREATE TABLE staff (id INTEGER, name VARCHAR(40), dept VARCHAR(20), hired DATE, note TEXT)",
    "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 120) "
    "INSERT INTO staff SELECT i, printf('person %03d', i), "
    "CASE i % 3 WHEN 0 THEN 'sales' WHEN 1 THEN 'audit' ELSE 'it''s' END, "
    "date('2020-01-01', '+' || i || ' days'), CASE WHEN i % 10 = 0 THEN NULL ELSE "
    "printf('%.*c', i * 5, 'n') END FROM n",
    "DROP TABLE IF EXISTS counter",
    "CREATE TABLE counter (hits INTEGER)",
    "INSERT INTO counter VALUES (0)",
};

// One kind of request and the status it must end with (0 for a list).
struct Shape {
    const char* name;
    std::uint32_t function;
    std::vector<Bytes> params;
    std::uint16_t status;
};

std::uint16_t Unreported(std::uint16_t status) {
    return static_cast<std::uint16_t>(status + DRIVER_STATUS_BASE);
}

std::vector<Shape> Shapes() {
    const auto connection = [](std::vector<Bytes> rest, const char* source = testdb::SQLITE_DSN) {
        std::vector<Bytes> params = {TextValue(source), TextValue(""), TextValue("")};
        params.insert(params.end(), rest.begin(), rest.end());
        return params;
    };
    nfolio::Time hired{};
    NfolioMakeTime(2020, 1, 11, -1, 0, 0, hired.data());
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

long ResidentKib() {
    std::ifstream statm("/proc/self/statm");
    long pages = 0;
    long resident = 0;
    statm >> pages >> resident;
    return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

std::int32_t NF_CALL IgnoreMessage(const char* /*text*/, std::uint16_t /*code*/) {
    return 0;
}

class LoadedDriver {
  public:
    bool Start(std::string& error) {
        module_ = dlopen(SQLGATE_DRIVER, RTLD_NOW | RTLD_LOCAL);
        if (module_ == nullptr) {
            error = dlerror();
            return false;
        }
        std::memcpy(info_.bytes + DRIVER_RECORD_MODULE_OFFSET, &module_, sizeof module_);
        auto init = reinterpret_cast<InitRoutine>(dlsym(module_, "DALInit"));
        if (init == nullptr || init(&info_) != 0 || Entry<OpenRoutine>(2)(0, &session_) != 0) {
            error = "the driver did not start";
            return false;
        }
        return true;
    }

    ~LoadedDriver() {
        if (module_ == nullptr)
            return;
        if (session_ != 0)
            Entry<CloseRoutine>(3)(0, session_);
        Entry<TermRoutine>(1)(&info_);
        dlclose(module_);
    }

    // Makes the request and releases its result; answers its status, and
    // whether a list came back with a success and only then.
    std::uint16_t Perform(const Shape& shape, bool& listAsExpected) {
        std::vector<std::uint32_t> lengths;
        std::vector<const unsigned char*> values;
        for (const Bytes& param : shape.params) {
            lengths.push_back(static_cast<std::uint32_t>(param.size()));
            values.push_back(param.data());
        }
        std::uint32_t handle = 0;
        std::uint32_t size = 0;
        const std::uint16_t status = Entry<PerformRoutine>(5)(
            0, session_, shape.function, static_cast<std::uint32_t>(values.size()), lengths.data(),
            values.data(), &handle, &size);
        bool wellFormed = false;
        if (handle != 0) {
            const auto* data = static_cast<const unsigned char*>(HostMemLock(handle));
            wellFormed = data != nullptr && nfolio::ReadList(data, size).has_value();
            HostMemUnlock(handle);
            HostMemFree(handle);
        }
        listAsExpected = status == 0 ? wellFormed : handle == 0;
        return status;
    }

  private:
    template <typename Routine>
    Routine Entry(std::size_t n) const {
        Routine routine = nullptr;
        std::memcpy(&routine, info_.bytes + DriverRecordEntryOffset(n), sizeof routine);
        return routine;
    }

    void* module_ = nullptr;
    DriverRecord info_{};
    SessionIdentifier session_ = 0;
};

}  // namespace

int main(int argc, char** argv) {
    const long requests = argc > 1 ? std::atol(argv[1]) : 100000;
    const long interval = argc > 2 ? std::atol(argv[2]) : 10000;
    if (requests <= 0 || interval <= 0) {
        std::fprintf(stderr, "usage: %s [requests] [interval]\n", argv[0]);
        return 2;
    }
    testdb::OdbcSandbox::Get();
    if (!RowlinkLibrary::Get().Ready() ||
        !RowlinkLibrary::Get().RunStatements(testdb::SQLITE_DSN, "", "", SCHEMA).empty()) {
        std::fprintf(stderr, "soak: could not set up the SQLite data source\n");
        return 1;
    }
    NfolioSetMessageRoutine(&IgnoreMessage);
    LoadedDriver driver;
    std::string error;
    if (!driver.Start(error)) {
        std::fprintf(stderr, "soak: %s\n", error.c_str());
        return 1;
    }

    // What the ODBC stack keeps of one connection, opened and closed
    // through the data-access library alone.
    const long calibrationStart = ResidentKib();
    for (long i = 0; i < interval; ++i)
        RowlinkLibrary::Get().RunStatements(testdb::SQLITE_DSN, "", "", {});
    const double connectionKib =
        static_cast<double>(ResidentKib() - calibrationStart) / static_cast<double>(interval);
    std::printf("the ODBC stack keeps %.2f KiB of every connection\n", connectionKib);

    const std::vector<Shape> shapes = Shapes();
    const std::uint32_t handlesAtRest = NfolioLiveHandles();
    long unexpected = 0;
    long firstResident = 0;
    long lastResident = 0;
    bool handlesFlat = true;
    std::printf("%10s %12s %14s\n", "requests", "live handles", "resident KiB");
    std::printf("%10d %12u %14ld\n", 0, handlesAtRest, ResidentKib());
    for (long i = 1; i <= requests; ++i) {
        const Shape& shape = shapes[static_cast<std::size_t>(i) % shapes.size()];
        bool listAsExpected = false;
        const std::uint16_t status = driver.Perform(shape, listAsExpected);
        if ((status != shape.status || !listAsExpected) && unexpected++ < 10)
            std::fprintf(stderr, "soak: request %ld (%s) ended with %u, expected %u\n", i,
                         shape.name, status, shape.status);
        if (i % interval != 0)
            continue;
        const std::uint32_t handles = NfolioLiveHandles();
        lastResident = ResidentKib();
        if (firstResident == 0)
            firstResident = lastResident;
        handlesFlat = handlesFlat && handles == handlesAtRest;
        std::printf("%10ld %12u %14ld\n", i, handles, lastResident);
        std::fflush(stdout);
    }
    // Every request but the one to an unknown data source opens a
    // connection.
    const long growth = lastResident - firstResident;
    const double connections = static_cast<double>(requests - interval) *
                               static_cast<double>(shapes.size() - 1) /
                               static_cast<double>(shapes.size());
    const double allowance = connections * connectionKib;
    const long limit =
        static_cast<long>(allowance * (1 + RESIDENT_SLACK_SHARE)) + RESIDENT_SLACK_KIB;
    std::printf("resident growth after the first interval: %ld KiB (limit %ld KiB)\n", growth,
                limit);
    std::printf("%ld passed, %ld failed\n", requests - unexpected, unexpected);
    const bool flat = handlesFlat && growth <= limit;
    if (!flat)
        std::fprintf(stderr, "soak: live handles or resident memory did not stay flat\n");
    return flat && unexpected == 0 ? 0 : 1;
}
