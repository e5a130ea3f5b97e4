// A TCP listener on the loopback interface only (127.0.0.1, an ephemeral
// port), for a page the program serves to the user's own browser. Accepting
// never blocks; each accepted connection reads with a time-out and writes
// without raising SIGPIPE. Every descriptor is close-on-exec.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

class Socket {
public:
    Socket() = default;
    explicit Socket(int fd) : fd_(fd) {}
    Socket(Socket&& o) noexcept : fd_(o.fd_) { o.fd_ = -1; }
    Socket& operator=(Socket&& o) noexcept;
    Socket(const Socket&) = delete;
    Socket& operator=(const Socket&) = delete;
    ~Socket() { reset(); }

    int fd() const { return fd_; }
    bool is_open() const { return fd_ >= 0; }
    void reset();

private:
    int fd_ = -1;
};

struct Listener {
    Socket socket;
    uint16_t port = 0;
};

// Binds and listens on 127.0.0.1 at a port the system picks, and reads the
// port back. The system's text on failure.
struct ListenResult {
    std::optional<Listener> listener;
    std::string error;
};
ListenResult listen_on_loopback();

// Puts the listener into non-blocking mode: nothing, or the system's text.
std::optional<std::string> make_nonblocking(Listener& listener);

// One connection taken from the listener: `waiting` false (and no error)
// when none is waiting.
struct Accepted {
    Socket connection;
    bool waiting = false;
    std::optional<std::string> error;
};
Accepted accept_connection(const Listener& listener);

// The accepted connection in blocking mode, each read and write waiting at
// most `limit`. Failures are ignored: the reads then simply end sooner.
void set_blocking_with_timeout(Socket& connection, std::chrono::milliseconds limit);

// One read of at most `size` bytes: the count, 0 at the end of the stream,
// -1 on a failure or time-out.
long receive_some(Socket& connection, char* data, size_t size);

// Writes all of `data` unless the peer goes away; false when not all went.
bool send_all(Socket& connection, std::string_view data);

}  // namespace platform
