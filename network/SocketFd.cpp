#include "network/SocketFd.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstddef>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>

namespace {

struct Sdl12TcpSocket {
    int ready;
    int channel;
    IPaddress remoteAddress;
};

}  // namespace

int SocketFd::of(TCPsocket socket) {
    if (!socket) return -1;
    IPaddress* peer = SDLNet_TCP_GetPeerAddress(socket);
    const Sdl12TcpSocket* record = reinterpret_cast<const Sdl12TcpSocket*>(socket);
    if (!peer || peer != &record->remoteAddress) return -1;
    int fd = record->channel;
    if (fd < 0) return -1;
    sockaddr_in address = {};
    socklen_t size = sizeof(address);
    if (getpeername(fd, reinterpret_cast<sockaddr*>(&address), &size) != 0) return -1;
    if (address.sin_family != AF_INET || address.sin_addr.s_addr != peer->host ||
        address.sin_port != peer->port)
        return -1;
    return fd;
}

bool SocketFd::setNonBlocking(int fd) {
    int flags = fcntl(fd, F_GETFL, 0);
    return flags >= 0 && fcntl(fd, F_SETFL, flags | O_NONBLOCK) == 0;
}

namespace {

bool wouldBlock() { return errno == EAGAIN || errno == EWOULDBLOCK; }

}  // namespace

int SocketFd::writeSome(TCPsocket socket, int fd, const void* data, int size) {
    if (size <= 0) return 0;
    errno = 0;
    int sent = SDLNet_TCP_Send(socket, data, size);
    if (sent == size) return sent;
    if (fd >= 0 && sent >= 0 && wouldBlock()) return sent;
    return -1;
}

int SocketFd::readSome(TCPsocket socket, void* data, int size) {
    if (size <= 0) return 0;
    int got = SDLNet_TCP_Recv(socket, data, size);
    if (got < 0 && wouldBlock()) return 0;
    return got;
}
