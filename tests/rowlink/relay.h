// A loopback TCP relay to a server: each connect to it is joined to a
// connect of its own to the server's port, and bytes pass both ways until
// either side closes. Told to refuse, it ends each new connect as soon as
// it takes it, so that a client's connect fails as against a server that
// cannot be reached, while the connections joined before go on.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace testdb {

class Relay {
  public:
    // Listens on a free port of 127.0.0.1 for the server on serverPort of
    // the same address; port() is empty when that failed. Connects wait in
    // the backlog until Start.
    explicit Relay(const std::string& serverPort);
    ~Relay();
    Relay(const Relay&) = delete;
    Relay& operator=(const Relay&) = delete;

    const std::string& port() const { return port_; }

    // Starts taking connects, unless it does already.
    void Start() const;
    // Whether new connects are ended at once instead of joined.
    void Refuse(bool refuse) const { state_->refuse = refuse; }

  private:
    struct State {
        std::uintptr_t listener;
        std::uint16_t serverPort = 0;
        std::atomic<bool> refuse{false};
        std::atomic<bool> stopping{false};
        std::mutex lock;
        std::thread taker;                 // takes the connects, once started
        std::vector<std::thread> passers;  // one per joined pair
    };
    static void Take(State& state);
    static void Pass(State& state, std::uintptr_t client, std::uintptr_t server);

    std::unique_ptr<State> state_;
    std::string port_;
};

}  // namespace testdb
