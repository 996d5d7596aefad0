// The idle-connection cache: a few slots, each one ODBC connection with the
// credentials it was opened with, when it was parked and when its time is
// up. Entries may be called from several threads at once, so the slots are
// read and changed under one lock; a closer thread of the cache's own ends
// each session when its time is up, whether or not another connect comes.
// Sessions are disconnected outside the lock, since a disconnect talks to
// the server.
#include "connection_cache.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <utility>

#include "odbc_environment.h"
#include "session_changes.h"

namespace rowlink {
namespace {

// Distinct data sources and credentials kept at once; parking one more
// closes the one parked longest ago.
constexpr std::size_t kSlots = 8;

using Clock = std::chrono::steady_clock;

struct Slot {
    SQLHDBC odbc = SQL_NULL_HDBC;
    SQLHSTMT statement = SQL_NULL_HSTMT;  // closed, kept with the session
    SessionTraits traits{};
    Credentials* key = nullptr;      // what it was made with; freed (and so wiped) with the slot
    std::uint32_t queryTimeout = 0;  // the one it was connected under
    Clock::time_point parked{};
    Clock::time_point due{};  // when the closer ends it
};

// Connections taken out of their slots under the lock, to be closed once
// it is released.
struct Vacated {
    SQLHDBC odbc[kSlots];
    SQLHSTMT statement[kSlots];
    std::size_t count = 0;
};

struct Cache {
    std::mutex lock;
    // Told when a slot due before wakeAt was filled, or the closer is to stop.
    std::condition_variable changed;
    Slot slots[kSlots];
    std::thread* closer = nullptr;  // running while a session has been parked since the detach
    Clock::time_point wakeAt = Clock::time_point::max();  // when the closer looks at the slots next
    bool stopping = false;  // the closer is to end: set by the close that joins it
    // Closes of the whole cache under way: no session is parked meanwhile,
    // so none outlives them and no closer starts while one is joined.
    unsigned closing = 0;
};

// The one cache, never destroyed: at process exit without a detach its
// closer may still wait on it.
Cache& TheCache() {
    static Cache* cache = new Cache;
    return *cache;
}

// Takes the slot's connection out for closing. The caller holds the lock.
void Vacate(Slot& slot, Vacated& vacated) {
    if (slot.odbc == SQL_NULL_HDBC)
        return;
    vacated.statement[vacated.count] = slot.statement;
    vacated.odbc[vacated.count++] = slot.odbc;
    slot.odbc = SQL_NULL_HDBC;
    slot.statement = SQL_NULL_HSTMT;
    delete slot.key;
    slot.key = nullptr;
}

// Disconnects and frees each vacated connection, and gives back the share
// of the ODBC environment its slot held. Called without the lock.
void CloseVacated(const Vacated& vacated) {
    for (std::size_t i = 0; i < vacated.count; ++i) {
        if (vacated.statement[i] != SQL_NULL_HSTMT)
            SQLFreeHandle(SQL_HANDLE_STMT, vacated.statement[i]);
        DisconnectOneAtATime(vacated.odbc[i]);
        SQLFreeHandle(SQL_HANDLE_DBC, vacated.odbc[i]);
        ReleaseOdbcEnvironment();
    }
}

// Vacates the slots parked seconds ago or longer (every one for 0), and
// those whose own time is up. The caller holds the lock.
void VacateExpired(Cache& cache, std::uint32_t seconds, Vacated& vacated) {
    const Clock::time_point now = Clock::now();
    for (Slot& slot : cache.slots)
        if (slot.odbc != SQL_NULL_HDBC &&
            (now - slot.parked >= std::chrono::seconds(seconds) || now >= slot.due))
            Vacate(slot, vacated);
}

// The earliest time a kept session is due; the clock's largest time when
// none is kept. The caller holds the lock.
Clock::time_point NextDue(const Cache& cache) {
    Clock::time_point next = Clock::time_point::max();
    for (const Slot& slot : cache.slots)
        if (slot.odbc != SQL_NULL_HDBC && slot.due < next)
            next = slot.due;
    return next;
}

// The closer: sleeps until the next session is due, closes the due ones,
// and ends when told to stop.
void CloseWhenDue() {
    Cache& cache = TheCache();
    std::unique_lock<std::mutex> held(cache.lock);
    while (!cache.stopping) {
        const Clock::time_point next = NextDue(cache);
        cache.wakeAt = next;
        if (next == Clock::time_point::max()) {
            cache.changed.wait(held);
            continue;
        }
        if (cache.changed.wait_until(held, next) != std::cv_status::timeout)
            continue;
        Vacated vacated;
        const Clock::time_point now = Clock::now();
        for (Slot& slot : cache.slots)
            if (slot.odbc != SQL_NULL_HDBC && now >= slot.due)
                Vacate(slot, vacated);
        held.unlock();
        CloseVacated(vacated);
        held.lock();
    }
}

// Starts the closer unless it runs. The caller holds the lock. Without a
// thread (the system refused one) sessions past their time are still
// closed at the next connect or release.
void StartCloser(Cache& cache) {
    if (cache.closer != nullptr)
        return;
    try {
        cache.closer = new std::thread(CloseWhenDue);
    } catch (...) {
        cache.closer = nullptr;
    }
}

// The slot to park in: a free one, else the one parked longest ago,
// vacated. The caller holds the lock.
Slot& FreeSlot(Cache& cache, Vacated& vacated) {
    Slot* oldest = &cache.slots[0];
    for (Slot& slot : cache.slots) {
        if (slot.odbc == SQL_NULL_HDBC)
            return slot;
        if (slot.parked < oldest->parked)
            oldest = &slot;
    }
    Vacate(*oldest, vacated);
    return *oldest;
}

// Takes the connection kept for texts and queryTimeout out of its slot,
// with its statement handle and credentials, when there is one. The caller
// holds the lock.
SQLHDBC TakeSlot(Cache& cache, const Credentials& texts, std::uint32_t queryTimeout,
                 SQLHSTMT& statement, SessionTraits& traits, Credentials*& key) {
    for (Slot& slot : cache.slots) {
        if (slot.odbc == SQL_NULL_HDBC || slot.queryTimeout != queryTimeout ||
            !SameCredentials(*slot.key, texts))
            continue;
        const SQLHDBC odbc = slot.odbc;
        statement = slot.statement;
        traits = slot.traits;
        key = slot.key;
        slot.odbc = SQL_NULL_HDBC;
        slot.statement = SQL_NULL_HSTMT;
        slot.key = nullptr;
        return odbc;
    }
    return SQL_NULL_HDBC;
}

}  // namespace

SQLHDBC TakeIdleConnection(const Credentials& texts, std::uint32_t keepSeconds,
                           std::uint32_t queryTimeout, SQLHSTMT& statement, SessionTraits& traits,
                           Credentials*& key) {
    Cache& cache = TheCache();
    Vacated vacated;
    SQLHDBC odbc = SQL_NULL_HDBC;
    statement = SQL_NULL_HSTMT;
    key = nullptr;
    {
        std::lock_guard<std::mutex> held(cache.lock);
        VacateExpired(cache, keepSeconds, vacated);
        if (keepSeconds != 0)
            odbc = TakeSlot(cache, texts, queryTimeout, statement, traits, key);
    }
    CloseVacated(vacated);
    if (odbc != SQL_NULL_HDBC)
        ReleaseOdbcEnvironment();
    return odbc;
}

bool KeepIdleConnection(SQLHDBC odbc, SQLHSTMT statement, const SessionTraits& traits,
                        Credentials*& key, std::uint32_t keepSeconds, std::uint32_t queryTimeout) {
    Cache& cache = TheCache();
    Vacated vacated;
    bool kept = false;
    const bool keeping = keepSeconds != 0;
    const bool shared = keeping && AcquireOdbcEnvironment() != SQL_NULL_HENV;
    if (!keeping || shared) {
        std::lock_guard<std::mutex> held(cache.lock);
        VacateExpired(cache, keepSeconds, vacated);
        if (shared && cache.closing == 0) {
            for (Slot& slot : cache.slots)
                if (slot.odbc != SQL_NULL_HDBC && SameCredentials(*slot.key, *key))
                    Vacate(slot, vacated);
            Slot& slot = FreeSlot(cache, vacated);
            slot.odbc = odbc;
            slot.statement = statement;
            slot.traits = traits;
            slot.key = key;
            key = nullptr;
            slot.queryTimeout = queryTimeout;
            slot.parked = Clock::now();
            slot.due = slot.parked + std::chrono::seconds(keepSeconds);
            StartCloser(cache);
            // A closer that wakes no later than this session is due sees it then.
            if (slot.due < cache.wakeAt)
                cache.changed.notify_all();
            kept = true;
        }
    }
    if (shared && !kept)
        ReleaseOdbcEnvironment();
    CloseVacated(vacated);
    return kept;
}

void CloseIdleConnections() {
    Cache& cache = TheCache();
    Vacated vacated;
    std::thread* closer = nullptr;
    {
        std::lock_guard<std::mutex> held(cache.lock);
        ++cache.closing;
        for (Slot& slot : cache.slots)
            Vacate(slot, vacated);
        std::swap(closer, cache.closer);
        if (closer != nullptr) {
            cache.stopping = true;
            cache.changed.notify_all();
        }
    }
    if (closer != nullptr) {
        closer->join();
        delete closer;
    }
    CloseVacated(vacated);
    std::lock_guard<std::mutex> held(cache.lock);
    if (closer != nullptr) {
        cache.stopping = false;
        cache.wakeAt = Clock::time_point::max();
    }
    --cache.closing;
}

std::uint32_t IdleConnections() {
    Cache& cache = TheCache();
    std::lock_guard<std::mutex> held(cache.lock);
    std::uint32_t count = 0;
    for (const Slot& slot : cache.slots)
        count += slot.odbc != SQL_NULL_HDBC ? 1 : 0;
    return count;
}

}  // namespace rowlink
