/*
 * Finds the system descriptor behind SDL_net TCP sockets and wraps reads and writes on it. `of`
 * takes the descriptor from the library's socket record only after the system confirms the same
 * peer, and `listenerOf` falls back to scanning /proc/self/fd for a socket listening on the port.
 * The write and read wrappers turn would-block results into short or zero counts, so callers can
 * try again later. `forceFallback` sets a flag shared by both lookups that makes them return -1.
 */
#include "network/SocketFd.h"

#include <arpa/inet.h>
#include <dirent.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>

#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstdlib>

namespace {

struct Sdl12TcpSocket {
    int ready;
    int channel;
    IPaddress remoteAddress;
};

std::atomic<int> forced{SocketFd::NO_FALLBACK};

bool listensOn(int fd, uint16_t port) {
    int listening = 0;
    socklen_t size = sizeof(listening);
    if (fd < 0 || getsockopt(fd, SOL_SOCKET, SO_ACCEPTCONN, &listening, &size) != 0 || !listening) return false;
    sockaddr_in address = {};
    size = sizeof(address);
    return getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) == 0 && address.sin_family == AF_INET &&
           address.sin_port == htons(port);
}

}  // namespace

void SocketFd::forceFallback(Fallback which) { forced = which; }

int SocketFd::of(TCPsocket socket) {
    if (!socket || forced != NO_FALLBACK) return -1;
    IPaddress* peer = SDLNet_TCP_GetPeerAddress(socket);
    const Sdl12TcpSocket* record = reinterpret_cast<const Sdl12TcpSocket*>(socket);
    // Reading `channel` relies on the assumed layout: it goes ahead only when SDL_net's own
    // accessor returns exactly the record's address field.
    if (!peer || peer != &record->remoteAddress) return -1;
    int fd = record->channel;
    if (fd < 0) return -1;
    sockaddr_in address = {};
    socklen_t size = sizeof(address);
    if (getpeername(fd, reinterpret_cast<sockaddr*>(&address), &size) != 0) return -1;
    // Both sides are compared in network byte order, as SDL_net stores them.
    if (address.sin_family != AF_INET || address.sin_addr.s_addr != peer->host ||
        address.sin_port != peer->port)
        return -1;
    return fd;
}

int SocketFd::listenerOf(TCPsocket socket, uint16_t port) {
    if (!socket || forced == EVERY_SOCKET) return -1;
    int fd = reinterpret_cast<const Sdl12TcpSocket*>(socket)->channel;
    if (listensOn(fd, port)) return fd;
    // Only one socket of the process can listen on the port.
    DIR* dir = opendir("/proc/self/fd");
    if (!dir) return -1;
    fd = -1;
    while (dirent* entry = readdir(dir)) {
        int candidate = atoi(entry->d_name);
        // `atoi` gives 0 for "." and "..", so the digit test keeps those entries from being tried
        // as descriptor 0.
        if (entry->d_name[0] >= '0' && entry->d_name[0] <= '9' && listensOn(candidate, port)) {
            fd = candidate;
            break;
        }
    }
    closedir(dir);
    return fd;
}

bool SocketFd::setSendTimeout(int fd, int ms) {
    // For example, 2500 ms becomes 2 s and 500000 µs.
    timeval limit = {ms / 1000, (ms % 1000) * 1000};
    return setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof(limit)) == 0;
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
    // errno was cleared above, so a stale EAGAIN cannot turn a failed blocking send into a partial
    // one.
    if (fd >= 0 && sent >= 0 && wouldBlock()) return sent;
    return -1;
}

int SocketFd::writeParts(int fd, const iovec* parts, int count) {
    msghdr message = {};
    message.msg_iov = const_cast<iovec*>(parts);
    message.msg_iovlen = static_cast<size_t>(count);
    ssize_t sent = sendmsg(fd, &message, MSG_NOSIGNAL);
    if (sent >= 0) return static_cast<int>(sent);
    // EINTR counts as 0 bytes taken, to be retried, not as a failure.
    return wouldBlock() || errno == EINTR ? 0 : -1;
}

int SocketFd::readSome(TCPsocket socket, void* data, int size) {
    if (size <= 0) return 0;
    int got = SDLNet_TCP_Recv(socket, data, size);
    if (got < 0 && wouldBlock()) return 0;
    return got;
}
