// The relay. Its threads look at the stop flag between waits of a tenth of
// a second.
#include "relay.h"

#include "loopback_socket.h"

namespace testdb {
namespace {

// Which of the sockets can be read within a tenth of a second: a bit each.
int Readable(Socket first, Socket second) {
    fd_set set;
    FD_ZERO(&set);
    FD_SET(first, &set);
    if (second != kNoSocket)
        FD_SET(second, &set);
    // Built anew for each call, since select may change it on some systems.
    timeval wait{0, 100000};
    // select wants the highest descriptor plus one, 8 for sockets 5 and 7. kNoSocket is kept out
    // of the choice, whatever number it is.
    const int highest = static_cast<int>(first > second || second == kNoSocket ? first : second);
    if (select(highest + 1, &set, nullptr, nullptr, &wait) <= 0)
        return 0;
    return (FD_ISSET(first, &set) ? 1 : 0) |
           (second != kNoSocket && FD_ISSET(second, &set) ? 2 : 0);
}

// Copies what from holds to to; false once either side has closed.
bool Copy(Socket from, Socket to) {
    char bytes[16384];
    // recv gives 0 once the sender has closed and a negative number on failure; both end the pair.
    const int length = static_cast<int>(recv(from, bytes, sizeof bytes, 0));
    if (length <= 0)
        return false;
    // send may take only part: of 16384 bytes with 10000 taken, the next turn sends the remaining
    // 6384.
    for (int sent = 0; sent < length;) {
        const int part = static_cast<int>(send(to, bytes + sent, length - sent, 0));
        if (part <= 0)
            return false;
        sent += part;
    }
    return true;
}

}  // namespace

Relay::Relay(const std::string& serverPort) : state_(std::make_unique<State>()) {
    state_->serverPort = static_cast<std::uint16_t>(std::stoi(serverPort));
    state_->listener = static_cast<std::uintptr_t>(ListenOnLoopback(port_));
}

// The flag goes first so that the loops end. The taker is joined before the passers because it
// alone adds to that vector, and the listener closes only when no thread waits on it.
Relay::~Relay() {
    state_->stopping = true;
    if (state_->taker.joinable())
        state_->taker.join();
    for (std::thread& passer : state_->passers)
        passer.join();
    if (state_->listener != static_cast<std::uintptr_t>(kNoSocket))
        CloseSocket(static_cast<Socket>(state_->listener));
    EndSockets();
}

void Relay::Start() const {
    // Keeps two callers from both finding no taker and starting one each.
    std::lock_guard<std::mutex> held(state_->lock);
    if (!state_->taker.joinable() && !port_.empty())
        state_->taker = std::thread(Take, std::ref(*state_));
}

void Relay::Take(State& state) {
    const auto listener = static_cast<Socket>(state.listener);
    while (!state.stopping) {
        if (Readable(listener, kNoSocket) == 0)
            continue;
        const Socket client = accept(listener, nullptr, nullptr);
        if (client == kNoSocket)
            continue;
        // refuse is read once per connect, so a change affects later connects and not the pairs
        // already joined.
        const Socket server = state.refuse ? kNoSocket : ::socket(AF_INET, SOCK_STREAM, 0);
        const sockaddr_in address = LoopbackAddress(state.serverPort);
        if (server == kNoSocket ||
            connect(server, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
            if (server != kNoSocket)
                CloseSocket(server);
            CloseSocket(client);
            continue;
        }
        state.passers.emplace_back(Pass, std::ref(state), static_cast<std::uintptr_t>(client),
                                   static_cast<std::uintptr_t>(server));
    }
}

void Relay::Pass(State& state, std::uintptr_t client, std::uintptr_t server) {
    const auto one = static_cast<Socket>(client);
    const auto other = static_cast<Socket>(server);
    bool open = true;
    while (open && !state.stopping) {
        const int readable = Readable(one, other);
        // Copy runs only on a socket reported readable, so recv does not hold up the look at the
        // stop flag. Once either direction fails, both sockets are closed.
        open =
            ((readable & 1) == 0 || Copy(one, other)) && ((readable & 2) == 0 || Copy(other, one));
    }
    CloseSocket(one);
    CloseSocket(other);
}

}  // namespace testdb
