// The child process behind RunSqlgate: the command beside the test program
// on Windows, the built one named at compile time elsewhere.
#include "command_runner.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;
#endif

namespace {

// A temporary file that takes a child's standard output or error, or holds
// its standard input, removed when it is closed. Made() tells whether it
// could be made, Failure() why not.
class CaptureFile {
  public:
    CaptureFile();
    ~CaptureFile();
    CaptureFile(const CaptureFile&) = delete;
    CaptureFile& operator=(const CaptureFile&) = delete;

    bool Made() const { return failure_.empty(); }
    const std::string& Failure() const { return failure_; }
    // Everything written to the file, read from its start.
    std::string Text() const;
    // Writes text and goes back to the start, where a child reads it.
    void Hold(const std::string& text) const;
#ifdef _WIN32
    HANDLE Handle() const {
        return handle_;
    }
#else
    int Descriptor() const {
        return fileno(file_);
    }
#endif

  private:
#ifdef _WIN32
    HANDLE handle_ = INVALID_HANDLE_VALUE;
#else
    FILE* file_ = nullptr;
#endif
    std::string failure_;
};

#ifdef _WIN32

std::string WindowsError(const char* what) {
    return std::string(what) + " failed with error " + std::to_string(GetLastError());
}

// The C runtime's tmpfile() picks a free name first and creates the file
// afterwards, so that test programs running at once under Wine pick the same
// name and all but one fail. GetTempFileName creates the file under a name
// no other process holds; the handle, which the child inherits, deletes it
// when it is closed.
CaptureFile::CaptureFile() {
    wchar_t folder[MAX_PATH + 1] = L"";
    const DWORD length = GetTempPathW(MAX_PATH + 1, folder);
    if (length == 0 || length > MAX_PATH) {
        failure_ = WindowsError("GetTempPath");
        return;
    }
    wchar_t name[MAX_PATH] = L"";
    if (GetTempFileNameW(folder, L"sqg", 0, name) == 0) {
        failure_ = WindowsError("GetTempFileName");
        return;
    }
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    handle_ = CreateFileW(
        name, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
        &inherit, TRUNCATE_EXISTING, FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    if (handle_ == INVALID_HANDLE_VALUE) {
        failure_ = WindowsError("CreateFile of a temporary file");
        DeleteFileW(name);
    }
}

CaptureFile::~CaptureFile() {
    if (handle_ != INVALID_HANDLE_VALUE)
        CloseHandle(handle_);
}

std::string CaptureFile::Text() const {
    std::string text;
    if (SetFilePointer(handle_, 0, nullptr, FILE_BEGIN) == INVALID_SET_FILE_POINTER) {
        ADD_FAILURE() << WindowsError("SetFilePointer on a temporary file");
        return text;
    }
    char chunk[4096];
    DWORD n = 0;
    while (ReadFile(handle_, chunk, sizeof chunk, &n, nullptr) && n > 0)
        text.append(chunk, n);
    return text;
}

void CaptureFile::Hold(const std::string& text) const {
    DWORD written = 0;
    if (!WriteFile(handle_, text.data(), static_cast<DWORD>(text.size()), &written, nullptr) ||
        SetFilePointer(handle_, 0, nullptr, FILE_BEGIN) == INVALID_SET_FILE_POINTER) {
        ADD_FAILURE() << WindowsError("Writing standard input to a temporary file");
    }
}

std::wstring Wide(const std::string& text) {
    const int length =
        MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring wide(length, L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(),
                        length);
    return wide;
}

// One argument quoted as the C runtime splits a command line: backslashes
// are doubled before a quote, which is escaped.
std::wstring Quoted(const std::wstring& arg) {
    std::wstring quoted = L"\"";
    std::size_t backslashes = 0;
    for (wchar_t c : arg) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        quoted.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
        backslashes = 0;
        quoted += c;
    }
    quoted.append(backslashes * 2, L'\\');
    return quoted + L"\"";
}

std::wstring CommandPath() {
    wchar_t path[MAX_PATH] = L"";
    const DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring folder(path, length);
    return folder.substr(0, folder.find_last_of(L"\\/") + 1) + L"sqlgate.exe";
}

// Runs the command with the input file as standard input, or NUL without one.
int Spawn(const std::vector<std::string>& args, const CaptureFile* in, const CaptureFile& out,
          const CaptureFile& err) {
    const std::wstring program = CommandPath();
    std::wstring line = Quoted(program);
    for (const auto& arg : args)
        line += L" " + Quoted(Wide(arg));
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    HANDLE input = in != nullptr
                       ? INVALID_HANDLE_VALUE
                       : CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                     &inherit, OPEN_EXISTING, 0, nullptr);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = in != nullptr ? in->Handle() : input;
    startup.hStdOutput = out.Handle();
    startup.hStdError = err.Handle();
    PROCESS_INFORMATION process{};
    int exit = -1;
    if (CreateProcessW(program.c_str(), line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                       &startup, &process)) {
        WaitForSingleObject(process.hProcess, INFINITE);
        DWORD code = 0;
        if (GetExitCodeProcess(process.hProcess, &code))
            exit = static_cast<int>(code);
        CloseHandle(process.hThread);
        CloseHandle(process.hProcess);
    }
    if (input != INVALID_HANDLE_VALUE)
        CloseHandle(input);
    return exit;
}

#else

CaptureFile::CaptureFile() : file_(std::tmpfile()) {
    if (!file_)
        failure_ = std::string("tmpfile failed: ") + std::strerror(errno);
}

CaptureFile::~CaptureFile() {
    if (file_)
        std::fclose(file_);
}

std::string CaptureFile::Text() const {
    std::string text;
    std::rewind(file_);
    char chunk[4096];
    for (std::size_t n; (n = std::fread(chunk, 1, sizeof chunk, file_)) > 0;)
        text.append(chunk, n);
    return text;
}

void CaptureFile::Hold(const std::string& text) const {
    if (std::fwrite(text.data(), 1, text.size(), file_) != text.size() || std::fflush(file_) != 0)
        ADD_FAILURE() << "writing standard input to a temporary file failed";
    std::rewind(file_);
}

// Runs the command with the input file as standard input, or /dev/null
// without one.
int Spawn(const std::vector<std::string>& args, const CaptureFile* in, const CaptureFile& out,
          const CaptureFile& err) {
    std::vector<std::string> words{SQLGATE_COMMAND};
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (in != nullptr)
        posix_spawn_file_actions_adddup2(&actions, in->Descriptor(), STDIN_FILENO);
    else
        posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, out.Descriptor(), STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, err.Descriptor(), STDERR_FILENO);
    pid_t child = 0;
    int exit = -1;
    if (posix_spawn(&child, argv[0], &actions, nullptr, argv.data(), environ) == 0) {
        int status = 0;
        waitpid(child, &status, 0);
        exit = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    posix_spawn_file_actions_destroy(&actions);
    return exit;
}

#endif

}  // namespace

Outcome RunSqlgate(const std::vector<std::string>& args, const std::string& input) {
    Outcome outcome;
    const CaptureFile in;
    const CaptureFile out;
    const CaptureFile err;
    for (const CaptureFile* file : {&in, &out, &err}) {
        if (!file->Made()) {
            ADD_FAILURE() << "sqlgate was not run: no file for its input or output: "
                          << file->Failure();
            return outcome;
        }
    }
    if (!input.empty())
        in.Hold(input);
    outcome.exit = Spawn(args, input.empty() ? nullptr : &in, out, err);
    outcome.out = out.Text();
    outcome.err = err.Text();
    return outcome;
}

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
        const std::size_t length =
            end > start && text[end - 1] == '\r' ? end - start - 1 : end - start;
        lines.push_back(text.substr(start, length));
    }
    return lines;
}
