#pragma once
#include <SDL/SDL_net.h>
#include <sys/uio.h>

#include <cstdint>

// Access to the descriptor under an SDL_net TCP socket, which the library does not expose,
// so that sends never block and reads happen only when data is there.
namespace SocketFd {

// The descriptor of a connected socket, or -1 when it cannot be found with certainty.
// SDL_net 1.2 keeps {int ready; int channel; IPaddress remote; ...} at the start of its
// socket record; the descriptor read there is accepted only when the system reports the
// same peer address for it as SDL_net does.
int of(TCPsocket socket);

// The descriptor of a socket listening on that port, or -1. Read from the record when the
// system confirms it listens there, otherwise looked up among the process's descriptors.
int listenerOf(TCPsocket socket, uint16_t port);

// Puts the descriptor in non-blocking mode; false on failure.
bool setNonBlocking(int fd);

// A blocking send on the descriptor gives up after that many milliseconds. Sockets accepted
// from a listening socket inherit it.
bool setSendTimeout(int fd, int ms);

// One write through SDL_net: the bytes taken (0 or more; fewer than asked only when the
// non-blocking descriptor fd is full), or -1 when the connection failed. With fd -1 the
// socket blocks and anything short is a failure.
int writeSome(TCPsocket socket, int fd, const void* data, int size);

// Several buffers written in order with one call on a non-blocking descriptor: the bytes
// taken (0 when the socket is full), or -1 when the connection failed.
int writeParts(int fd, const iovec* parts, int count);

// One read through SDL_net: the bytes read (0 when nothing is there or the peer has closed),
// or -1 when the connection failed.
int readSome(TCPsocket socket, void* data, int size);

// Tests: makes the lookups above fail, as with a library whose socket record differs.
enum Fallback { NO_FALLBACK, CONNECTIONS, EVERY_SOCKET };
void forceFallback(Fallback which);

}  // namespace SocketFd
