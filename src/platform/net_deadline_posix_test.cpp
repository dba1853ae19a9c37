// The deadline of a connection on a POSIX host, against a listener on the loopback that never
// accepts (the kernel completes the handshake, and the server then says nothing and reads
// nothing): a deadline before the timeout ends a read or a send at it, in the words it was set
// with; one after the timeout leaves the timeout to end the wait.
#include "platform/net.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <string.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>

namespace {

// A listener on 127.0.0.1 that never accepts.
struct silent_peer {
    int fd = -1;
    unsigned port = 0;

    silent_peer()
    {
        fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a = {};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof a;
        if (fd < 0 || bind(fd, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0 || listen(fd, 4) != 0 ||
            getsockname(fd, reinterpret_cast<sockaddr *>(&a), &len) != 0)
            return;
        port = ntohs(a.sin_port);
    }
    ~silent_peer()
    {
        net_set_deadline(0, "");
        net_close();
        if (fd >= 0)
            close(fd);
    }
};

const char REASON[] = "the test's deadline has passed";

TEST(net_deadline_posix, a_deadline_before_the_timeout_ends_a_read_at_it)
{
    silent_peer peer;
    ASSERT_NE(0u, peer.port);
    ASSERT_EQ(0, net_connect("127.0.0.1", peer.port, NET_PLAIN, 60, nullptr)) << net_error();
    const long long deadline = net_now_ms() + 200;
    net_set_deadline(deadline, REASON);
    char buf[64];
    EXPECT_EQ(-1, net_receive(buf, sizeof buf));
    EXPECT_STREQ(REASON, net_error());
    EXPECT_GE(net_now_ms(), deadline);
}

// The peer reads nothing, so the send fills the buffers on the way and then waits for room.
TEST(net_deadline_posix, a_deadline_before_the_timeout_ends_a_send_at_it)
{
    silent_peer peer;
    ASSERT_NE(0u, peer.port);
    ASSERT_EQ(0, net_connect("127.0.0.1", peer.port, NET_PLAIN, 60, nullptr)) << net_error();
    const long long deadline = net_now_ms() + 200;
    net_set_deadline(deadline, REASON);
    const std::string data(64 << 20, 'x');
    EXPECT_EQ(-1, net_send(data.data(), data.size()));
    EXPECT_STREQ(REASON, net_error());
    EXPECT_GE(net_now_ms(), deadline);
}

TEST(net_deadline_posix, a_deadline_after_the_timeout_leaves_the_timeout)
{
    silent_peer peer;
    ASSERT_NE(0u, peer.port);
    ASSERT_EQ(0, net_connect("127.0.0.1", peer.port, NET_PLAIN, 1, nullptr)) << net_error();
    net_set_deadline(net_now_ms() + 3600 * 1000LL, REASON);
    char buf[64];
    EXPECT_EQ(-1, net_receive(buf, sizeof buf));
    EXPECT_STREQ("no answer within 1 s", net_error());
}

}  // namespace
