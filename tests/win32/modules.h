// The modules whose resources the tests read: the test program itself, which
// carries the driver's resources, and the separately built test modules.
#pragma once

#include <dlfcn.h>

#include <gtest/gtest.h>

// A dlopen handle held for one test.
class ModuleHandle {
  public:
    explicit ModuleHandle(const char* path) : handle_(dlopen(path, RTLD_NOW | RTLD_LOCAL)) {}
    ~ModuleHandle() {
        if (handle_ != nullptr)
            dlclose(handle_);
    }
    ModuleHandle(const ModuleHandle&) = delete;
    ModuleHandle& operator=(const ModuleHandle&) = delete;

    void* get() const { return handle_; }

  private:
    void* handle_;
};

// The driver's resources, as the unit tests reach them: the main program.
inline constexpr const char* DRIVER_MODULE = nullptr;
