// The listener: a listening socket nothing ever accepts from.
#include "silent_listener.h"

#include "loopback_socket.h"

namespace testdb {

SilentListener::SilentListener() {
    socket_ = static_cast<std::uintptr_t>(ListenOnLoopback(port_));
}

SilentListener::~SilentListener() {
    if (socket_ != static_cast<std::uintptr_t>(kNoSocket))
        CloseSocket(static_cast<Socket>(socket_));
    EndSockets();
}

}  // namespace testdb
