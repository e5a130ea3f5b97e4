/*
 * Opens a TCP listener on the IPv4 loopback address, accepts connections from it and moves bytes
 * over them. Listening and accepting report failure as text made from errno, while receiving and
 * sending report it through their return value alone. Once the listener is non-blocking,
 * accept_connection can be polled; a time limit set on the accepted connection then bounds each
 * wait in receive_some and send_all.
 */
#include "platform/loopback.hpp"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>

#include "model/storage.hpp"
#include "platform/process.hpp"

namespace platform {

Socket& Socket::operator=(Socket&& o) noexcept {
    if (this != &o) {
        // The descriptor held so far is closed first, or it would leak; the source is then emptied
        // so that only one Socket closes the new one.
        reset();
        fd_ = o.fd_;
        o.fd_ = -1;
    }
    return *this;
}

void Socket::reset() {
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
}

ListenResult listen_on_loopback() {
    ignore_sigpipe();
    ListenResult out;
    Socket s(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!s.is_open()) {
        out.error = model::os_error(errno);
        return out;
    }
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    // Port 0 lets the kernel pick a free port, which getsockname reads back below.
    addr.sin_port = 0;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (bind(s.fd(), reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || listen(s.fd(), 16) != 0) {
        out.error = model::os_error(errno);
        return out;
    }
    socklen_t len = sizeof addr;
    if (getsockname(s.fd(), reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
        out.error = model::os_error(errno);
        return out;
    }
    out.listener = Listener{std::move(s), ntohs(addr.sin_port)};
    return out;
}

std::optional<std::string> make_nonblocking(Listener& listener) {
    int flags = fcntl(listener.socket.fd(), F_GETFL);
    if (flags < 0 || fcntl(listener.socket.fd(), F_SETFL, flags | O_NONBLOCK) != 0) return model::os_error(errno);
    return std::nullopt;
}

Accepted accept_connection(const Listener& listener) {
    Accepted out;
    for (;;) {
        int fd = accept4(listener.socket.fd(), nullptr, nullptr, SOCK_CLOEXEC);
        if (fd >= 0) {
            out.connection = Socket(fd);
            out.waiting = true;
            return out;
        }
        // A connection that was reset before it was taken, or a signal:
        // nothing to serve, but the listener is fine.
        if (errno == EINTR || errno == ECONNABORTED || errno == EPROTO) continue;
        // An empty queue on a non-blocking listener is no error: the result goes back without a
        // connection.
        if (errno != EAGAIN && errno != EWOULDBLOCK) out.error = model::os_error(errno);
        return out;
    }
}

void set_blocking_with_timeout(Socket& connection, std::chrono::milliseconds limit) {
    int flags = fcntl(connection.fd(), F_GETFL);
    if (flags >= 0) fcntl(connection.fd(), F_SETFL, flags & ~O_NONBLOCK);
    // A zero timeout would mean waiting forever, so the least is 1 ms. 2500 ms becomes 2 s and
    // 500000 µs.
    long ms = limit.count() > 0 ? limit.count() : 1;
    timeval tv{};
    tv.tv_sec = ms / 1000;
    tv.tv_usec = (ms % 1000) * 1000;
    setsockopt(connection.fd(), SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    setsockopt(connection.fd(), SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
}

// Returns 0 once the peer has closed its side, and -1 on an error or when the time limit runs out.
long receive_some(Socket& connection, char* data, size_t size) {
    for (;;) {
        ssize_t n = recv(connection.fd(), data, size, 0);
        if (n < 0 && errno == EINTR) continue;
        return static_cast<long>(n);
    }
}

bool send_all(Socket& connection, std::string_view data) {
    while (!data.empty()) {
        ssize_t n = send(connection.fd(), data.data(), data.size(), MSG_NOSIGNAL);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        // send may take only part of the data; the rest goes in the next round. After a failure,
        // some may already have been sent.
        data.remove_prefix(static_cast<size_t>(n));
    }
    return true;
}

}  // namespace platform
