// The process's shared ODBC environment: taken and given back from several
// threads at once, every share holds an environment that stands, made by
// the first share and freed by the last.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "../../rowlink/src/diagnostics.h"
#include "../../rowlink/src/odbc_environment.h"

// The environment's calls go through the library's diagnostic seam; its
// recording is not what these tests look at.
bool rowlink::OdbcSucceeded(SQLRETURN rc, SQLSMALLINT, SQLHANDLE, const PlacedSecret*) {
    return SQL_SUCCEEDED(rc);
}

namespace {

constexpr int kThreads = 4;
constexpr int kRounds = 20000;

// True when odbc is a live ODBC 3 environment: a freed one is refused.
bool Stands(SQLHENV odbc) {
    SQLINTEGER version = 0;
    return odbc != SQL_NULL_HENV &&
           SQL_SUCCEEDED(SQLGetEnvAttr(odbc, SQL_ATTR_ODBC_VERSION, &version, 0, nullptr)) &&
           version == SQL_OV_ODBC3;
}

// Each thread takes a share, checks the environment, gives it back and lets
// the others run, kRounds times, so that without a share held outside the
// last share is often given back while another thread takes the first; the
// count of shares that held no standing environment (or, with expected,
// another one).
int FailedShares(SQLHENV expected) {
    std::atomic<int> failed{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&failed, expected] {
            for (int round = 0; round < kRounds; ++round) {
                const SQLHENV odbc = rowlink::AcquireOdbcEnvironment();
                if (!Stands(odbc) || (expected != SQL_NULL_HENV && odbc != expected))
                    ++failed;
                if (odbc != SQL_NULL_HENV)
                    rowlink::ReleaseOdbcEnvironment();
                std::this_thread::yield();
            }
        });
    for (std::thread& thread : threads)
        thread.join();
    return failed.load();
}

TEST(OdbcEnvironmentTest, SharesTakenAndGivenBackAtOnceEachHoldAStandingEnvironment) {
    // No share held outside: the environment is made and freed over and
    // over while other threads take and give back theirs.
    EXPECT_EQ(FailedShares(SQL_NULL_HENV), 0);

    // One share held throughout: every thread gets that same environment.
    const SQLHENV held = rowlink::AcquireOdbcEnvironment();
    ASSERT_TRUE(Stands(held));
    EXPECT_EQ(FailedShares(held), 0);
    EXPECT_TRUE(Stands(held));
    rowlink::ReleaseOdbcEnvironment();
}

}  // namespace
