// The listener over Winsock on Windows and BSD sockets elsewhere. Its
// backlog takes more connects than any suite makes while it lives.
#include "silent_listener.h"

#ifdef _WIN32
#include <winsock2.h>
#else
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

namespace testdb {
namespace {

#ifdef _WIN32
using Socket = SOCKET;
const Socket kNoSocket = INVALID_SOCKET;
void CloseSocket(Socket socket) {
    closesocket(socket);
}
using AddressLength = int;
#else
using Socket = int;
constexpr Socket kNoSocket = -1;
void CloseSocket(Socket socket) {
    close(socket);
}
using AddressLength = socklen_t;
#endif

constexpr int kBacklog = 64;

}  // namespace

SilentListener::SilentListener() : socket_(static_cast<std::uintptr_t>(kNoSocket)) {
#ifdef _WIN32
    WSADATA data;
    if (WSAStartup(MAKEWORD(2, 2), &data) != 0)
        return;
#endif
    const Socket listener = ::socket(AF_INET, SOCK_STREAM, 0);
    if (listener == kNoSocket)
        return;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = 0;
    AddressLength length = sizeof address;
    if (bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        listen(listener, kBacklog) != 0 ||
        getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        CloseSocket(listener);
        return;
    }
    socket_ = static_cast<std::uintptr_t>(listener);
    port_ = std::to_string(ntohs(address.sin_port));
}

SilentListener::~SilentListener() {
    if (socket_ != static_cast<std::uintptr_t>(kNoSocket))
        CloseSocket(static_cast<Socket>(socket_));
#ifdef _WIN32
    WSACleanup();
#endif
}

}  // namespace testdb
