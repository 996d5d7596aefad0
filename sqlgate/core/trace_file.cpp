// The trace file: opened without following a link, then checked through the
// open handle, so that what is checked is what is written.
#include "trace_file.h"

#if defined(_WIN32)
#include <fcntl.h>
#include <io.h>

#include "../platform/windows_api.h"
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#if defined(_WIN32)

namespace {

// A plain file on disk with one name, not a reparse point of any kind.
bool IsPlainFile(HANDLE file) {
    BY_HANDLE_FILE_INFORMATION information;
    if (GetFileType(file) != FILE_TYPE_DISK || !GetFileInformationByHandle(file, &information))
        return false;
    const DWORD refused = FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY;
    return (information.dwFileAttributes & refused) == 0 && information.nNumberOfLinks == 1;
}

}  // namespace

std::FILE* OpenTraceFile(const char* path) {
    HANDLE file =
        CreateFileA(path, FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                    OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return nullptr;
    if (!IsPlainFile(file)) {
        CloseHandle(file);
        return nullptr;
    }
    const int descriptor = _open_osfhandle(reinterpret_cast<intptr_t>(file), _O_APPEND);
    if (descriptor < 0) {
        CloseHandle(file);
        return nullptr;
    }
    std::FILE* stream = _fdopen(descriptor, "a");
    if (stream == nullptr)
        _close(descriptor);
    return stream;
}

#else

namespace {

constexpr mode_t PRIVATE_MODE = S_IRUSR | S_IWUSR;

// A regular file with one name, owned by the user the process runs as.
bool IsOwnPlainFile(int descriptor) {
    struct stat status;
    return fstat(descriptor, &status) == 0 && S_ISREG(status.st_mode) &&
           status.st_uid == geteuid() && status.st_nlink == 1;
}

}  // namespace

// O_NONBLOCK keeps a named pipe without a reader from holding the open; it
// is cleared again for the regular file that passes.
std::FILE* OpenTraceFile(const char* path) {
    const int descriptor = open(
        path, O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, PRIVATE_MODE);
    if (descriptor < 0)
        return nullptr;
    if (!IsOwnPlainFile(descriptor) || fcntl(descriptor, F_SETFL, O_APPEND) != 0) {
        close(descriptor);
        return nullptr;
    }
    std::FILE* stream = fdopen(descriptor, "a");
    if (stream == nullptr)
        close(descriptor);
    return stream;
}

#endif
