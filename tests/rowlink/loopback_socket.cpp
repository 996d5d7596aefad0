// The listening socket of the test listeners. Its backlog takes more
// connects than any suite makes while it lives.
#include "loopback_socket.h"

namespace testdb {
namespace {

#ifdef _WIN32
using AddressLength = int;
#else
using AddressLength = socklen_t;
#endif

constexpr int kBacklog = 64;

}  // namespace

sockaddr_in LoopbackAddress(std::uint16_t port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    // The constant and the port come in host byte order, while the structure holds network order;
    // port 0 stays 0 either way.
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    return address;
}

Socket ListenOnLoopback(std::string& port) {
#ifdef _WIN32
    WSADATA data;
    if (WSAStartup(MAKEWORD(2, 2), &data) != 0)
        return kNoSocket;
#endif
    const Socket listener = ::socket(AF_INET, SOCK_STREAM, 0);
    if (listener == kNoSocket)
        return kNoSocket;
    // Port 0 has bind pick a free port, so listeners running side by side don't collide.
    sockaddr_in address = LoopbackAddress(0);
    AddressLength length = sizeof address;
    // getsockname must follow bind: it overwrites the 0 in address with the port picked.
    if (bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        listen(listener, kBacklog) != 0 ||
        getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        CloseSocket(listener);
        return kNoSocket;
    }
    // Reached on success only; the earlier returns leave the caller's string untouched.
    port = std::to_string(ntohs(address.sin_port));
    return listener;
}

void EndSockets() {
#ifdef _WIN32
    // Winsock counts its startups, so this undoes just one and other listeners keep working.
    WSACleanup();
#endif
}

}  // namespace testdb
