// Two pages, the second one unreadable: a text copied to the end of the
// first one has nothing readable after it, so a look past its end ends the
// test instead of passing unseen.
#pragma once

#include <cstddef>
#include <cstring>
#include <string>

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/mman.h>
#include <unistd.h>
#endif

class GuardedText {
  public:
    GuardedText() {
#ifdef _WIN32
        SYSTEM_INFO info;
        GetSystemInfo(&info);
        page_ = info.dwPageSize;
        pages_ = static_cast<char*>(
            VirtualAlloc(nullptr, 2 * page_, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE));
        DWORD previous = 0;
        guarded_ = pages_ != nullptr &&
                   VirtualProtect(pages_ + page_, page_, PAGE_NOACCESS, &previous) != 0;
#else
        page_ = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
        void* pages =
            mmap(nullptr, 2 * page_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        pages_ = pages == MAP_FAILED ? nullptr : static_cast<char*>(pages);
        guarded_ = pages_ != nullptr && mprotect(pages_ + page_, page_, PROT_NONE) == 0;
#endif
    }
    ~GuardedText() {
#ifdef _WIN32
        if (pages_ != nullptr)
            VirtualFree(pages_, 0, MEM_RELEASE);
#else
        if (pages_ != nullptr)
            munmap(pages_, 2 * page_);
#endif
    }
    GuardedText(const GuardedText&) = delete;
    GuardedText& operator=(const GuardedText&) = delete;

    bool Guarded() const {
        return guarded_;
    }

    // text, terminated, ending right at the unreadable page.
    const char* Place(const std::string& text) {
        char* at = End() - (text.size() + 1);
        std::memcpy(at, text.c_str(), text.size() + 1);
        return at;
    }

    // text without a terminator, its last byte right before the unreadable
    // page.
    char* PlaceUnterminated(const std::string& text) {
        char* at = End() - text.size();
        std::memcpy(at, text.data(), text.size());
        return at;
    }

    // The readable page, and where it ends.
    char* Begin() const {
        return pages_;
    }
    char* End() const {
        return pages_ + page_;
    }

  private:
    std::size_t page_ = 0;
    char* pages_ = nullptr;
    bool guarded_ = false;
};
