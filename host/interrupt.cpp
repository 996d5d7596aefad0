// On POSIX systems the signal handler only writes a byte into a pipe, which
// is safe in a handler; a watcher thread reads it and calls the cancel,
// which is not. Windows runs a console control handler on a thread of its
// own, so it calls the cancel itself.
#include "interrupt.h"

#include <atomic>

#ifdef _WIN32
#include <windows.h>
#else
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <thread>
#endif

namespace {

std::atomic<CancelRoutine> activeCancel{nullptr};
std::atomic<bool> wasInterrupted{false};

void CancelOnce() {
    wasInterrupted = true;
    if (const CancelRoutine cancel = activeCancel.load())
        cancel();
}

#ifdef _WIN32
BOOL WINAPI OnConsoleControl(DWORD event) {
    if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT)
        return FALSE;
    // A second interrupt ends the process as Windows' default handler does.
    if (wasInterrupted.exchange(true))
        return FALSE;
    CancelOnce();
    return TRUE;
}
#else
constexpr char kInterrupt = 'i';
constexpr char kStop = 's';

int wakeFd = -1;

void OnInterrupt(int) {
    const int saved = errno;
    const char byte = kInterrupt;
    [[maybe_unused]] const ssize_t written = write(wakeFd, &byte, 1);
    errno = saved;
}

struct Watcher {
    int fds[2] = {-1, -1};
    std::thread thread;
    struct sigaction previous {};
};

Watcher& CurrentWatcher() {
    static Watcher watcher;
    return watcher;
}

void Watch(int fd) {
    for (char byte = 0; read(fd, &byte, 1) == 1 && byte != kStop;)
        CancelOnce();
}
#endif

}  // namespace

InterruptCancel::InterruptCancel(CancelRoutine cancel) {
    wasInterrupted = false;
    activeCancel = cancel;
#ifdef _WIN32
    SetConsoleCtrlHandler(&OnConsoleControl, TRUE);
#else
    Watcher& watcher = CurrentWatcher();
    if (pipe(watcher.fds) != 0)
        return;
    wakeFd = watcher.fds[1];
    watcher.thread = std::thread(&Watch, watcher.fds[0]);
    struct sigaction action {};
    action.sa_handler = &OnInterrupt;
    // The handler is used once: a second Ctrl-C ends the process.
    action.sa_flags = SA_RESETHAND | SA_RESTART;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, &watcher.previous);
#endif
}

InterruptCancel::~InterruptCancel() {
#ifdef _WIN32
    SetConsoleCtrlHandler(&OnConsoleControl, FALSE);
#else
    Watcher& watcher = CurrentWatcher();
    if (watcher.fds[0] >= 0) {
        sigaction(SIGINT, &watcher.previous, nullptr);
        const char byte = kStop;
        [[maybe_unused]] const ssize_t written = write(watcher.fds[1], &byte, 1);
        watcher.thread.join();
        close(watcher.fds[0]);
        close(watcher.fds[1]);
        watcher.fds[0] = watcher.fds[1] = wakeFd = -1;
    }
#endif
    activeCancel = nullptr;
}

bool InterruptCancel::interrupted() const {
    return wasInterrupted;
}
