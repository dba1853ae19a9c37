// The deadline of a connection on Windows, against a listener on the loopback that never accepts
// (the system completes the handshake, and the server then says nothing and reads nothing): a
// deadline before the timeout ends a read or a send at it, in the words it was set with; one
// after the timeout leaves the timeout to end the wait.
#include "platform/net.h"

#include <gtest/gtest.h>

#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>

#include <string.h>

#include <string>

namespace {

// A listener on 127.0.0.1 that never accepts.
struct silent_peer {
    SOCKET fd = INVALID_SOCKET;
    unsigned port = 0;

    silent_peer()
    {
        static int started = -1;
        if (started < 0) {
            WSADATA data;
            started = WSAStartup(MAKEWORD(2, 2), &data) == 0;
        }
        if (!started)
            return;
        fd = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
        struct sockaddr_in a;
        memset(&a, 0, sizeof a);
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        int len = sizeof a;
        if (fd == INVALID_SOCKET || bind(fd, reinterpret_cast<struct sockaddr *>(&a), len) != 0 ||
            listen(fd, 4) != 0 || getsockname(fd, reinterpret_cast<struct sockaddr *>(&a), &len) != 0)
            return;
        port = ntohs(a.sin_port);
    }
    ~silent_peer()
    {
        net_set_deadline(0, "");
        net_close();
        if (fd != INVALID_SOCKET)
            closesocket(fd);
    }
};

const char REASON[] = "the test's deadline has passed";

TEST(net_deadline_win32, a_deadline_before_the_timeout_ends_a_read_at_it)
{
    silent_peer peer;
    ASSERT_NE(0u, peer.port);
    ASSERT_EQ(0, net_connect("127.0.0.1", peer.port, NET_PLAIN, 60, nullptr)) << net_error();
    const long long deadline = net_now_ms() + 200;
    net_set_deadline(deadline, REASON);
    char buf[64];
    EXPECT_EQ(-1, net_receive(buf, sizeof buf));
    EXPECT_STREQ(REASON, net_error());
}

// The peer reads nothing, so the send fills the buffers on the way and then waits for room.
TEST(net_deadline_win32, a_deadline_before_the_timeout_ends_a_send_at_it)
{
    silent_peer peer;
    ASSERT_NE(0u, peer.port);
    ASSERT_EQ(0, net_connect("127.0.0.1", peer.port, NET_PLAIN, 60, nullptr)) << net_error();
    net_set_deadline(net_now_ms() + 200, REASON);
    const std::string data(64 << 20, 'x');
    EXPECT_EQ(-1, net_send(data.data(), data.size()));
    EXPECT_STREQ(REASON, net_error());
}

TEST(net_deadline_win32, a_deadline_after_the_timeout_leaves_the_timeout)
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
