// A loopback TCP listener that takes connections and never says a word:
// the kernel completes every connect to it, and nothing is ever sent, so a
// client waiting for a server's first packet waits for as long as it lets
// itself.
#pragma once

#include <cstdint>
#include <string>

namespace testdb {

class SilentListener {
  public:
    // Listens on a free port of 127.0.0.1; port() is empty when that failed.
    SilentListener();
    ~SilentListener();
    SilentListener(const SilentListener&) = delete;
    SilentListener& operator=(const SilentListener&) = delete;

    const std::string& port() const { return port_; }

  private:
    std::uintptr_t socket_;
    std::string port_;
};

}  // namespace testdb
