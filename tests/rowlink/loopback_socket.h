// Loopback TCP sockets for the test listeners, over Winsock on Windows and
// BSD sockets elsewhere.
#pragma once

#include <cstdint>
#include <string>

#ifdef _WIN32
#include <winsock2.h>
#else
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/select.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

namespace testdb {

#ifdef _WIN32
using Socket = SOCKET;
inline const Socket kNoSocket = INVALID_SOCKET;
inline void CloseSocket(Socket socket) {
    closesocket(socket);
}
#else
using Socket = int;
inline constexpr Socket kNoSocket = -1;
inline void CloseSocket(Socket socket) {
    close(socket);
}
#endif

// The address of port on 127.0.0.1.
sockaddr_in LoopbackAddress(std::uint16_t port);

// Starts the platform's sockets (Winsock) and listens on a free port of
// 127.0.0.1, its number in port; kNoSocket when that failed (port is left
// empty). Each call, failed or not, is matched by one EndSockets once the
// socket is closed.
Socket ListenOnLoopback(std::string& port);
void EndSockets();

}  // namespace testdb
