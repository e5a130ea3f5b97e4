// The loopback listener: 127.0.0.1 only, accepting without blocking, reads
// that time out and writes that never raise SIGPIPE.
#include <gtest/gtest.h>
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "platform/loopback.hpp"

namespace {

int connect_to(const char* ip, uint16_t port) {
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(port);
    inet_pton(AF_INET, ip, &addr.sin_addr);
    if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

TEST(Loopback, ListensOn127001Only) {
    platform::ListenResult l = platform::listen_on_loopback();
    ASSERT_TRUE(l.listener) << l.error;
    platform::Listener& listener = *l.listener;
    EXPECT_GT(listener.port, 0);
    EXPECT_TRUE(fcntl(listener.socket.fd(), F_GETFD) & FD_CLOEXEC);
    ASSERT_EQ(platform::make_nonblocking(listener), std::nullopt);

    // Nothing waiting: no connection and no error, at once.
    platform::Accepted none = platform::accept_connection(listener);
    EXPECT_FALSE(none.waiting);
    EXPECT_FALSE(none.error);

    EXPECT_EQ(connect_to("127.0.0.2", listener.port), -1);
    int client = connect_to("127.0.0.1", listener.port);
    ASSERT_GE(client, 0);
    platform::Accepted a;
    for (int i = 0; i < 200 && !a.waiting; ++i) {
        a = platform::accept_connection(listener);
        if (!a.waiting) usleep(5000);
    }
    ASSERT_TRUE(a.waiting);
    EXPECT_TRUE(fcntl(a.connection.fd(), F_GETFD) & FD_CLOEXEC);

    // A read that gets nothing ends at its time-out.
    platform::set_blocking_with_timeout(a.connection, std::chrono::milliseconds(50));
    char buf[16];
    EXPECT_EQ(platform::receive_some(a.connection, buf, sizeof buf), -1);
    ASSERT_EQ(write(client, "hi", 2), 2);
    EXPECT_EQ(platform::receive_some(a.connection, buf, sizeof buf), 2);

    // Writing to a peer that has gone is a failure, not a signal.
    close(client);
    std::string big(1 << 20, 'x');
    bool all = true;
    for (int i = 0; i < 8 && all; ++i) all = platform::send_all(a.connection, big);
    EXPECT_FALSE(all);
}

}  // namespace
