// Connections on a POSIX host, against a listener on the loopback in a thread of the test: what
// each failure is called, that a silent server and a dropped one end the wait instead of holding
// it, that a large transfer arrives whole both ways, and that a peer gone away cannot kill the
// process with SIGPIPE.
#include "platform/net.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <string.h>
#include <sys/socket.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <thread>

namespace {

// A bound on every wait of the test's own side, far above what any step takes.
const int PEER_WAIT_MS = 60000;

// A listener on a loopback address whose one connection `serve` handles in a thread.
class loopback_peer {
public:
    explicit loopback_peer(int family = AF_INET)
    {
        fd = socket(family, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd < 0)
            return;
        int on = 1;
        setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        struct sockaddr_storage a;
        memset(&a, 0, sizeof a);
        socklen_t len;
        if (family == AF_INET6) {
            struct sockaddr_in6 *six = reinterpret_cast<struct sockaddr_in6 *>(&a);
            six->sin6_family = AF_INET6;
            six->sin6_addr = in6addr_loopback;
            len = sizeof *six;
        } else {
            struct sockaddr_in *four = reinterpret_cast<struct sockaddr_in *>(&a);
            four->sin_family = AF_INET;
            four->sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            len = sizeof *four;
        }
        if (bind(fd, reinterpret_cast<struct sockaddr *>(&a), len) < 0 || listen(fd, 4) < 0) {
            close(fd);
            fd = -1;
            return;
        }
        getsockname(fd, reinterpret_cast<struct sockaddr *>(&a), &len);
        port = family == AF_INET6 ? ntohs(reinterpret_cast<struct sockaddr_in6 *>(&a)->sin6_port)
                                  : ntohs(reinterpret_cast<struct sockaddr_in *>(&a)->sin_port);
    }
    ~loopback_peer()
    {
        if (worker.joinable())
            worker.join();
        if (fd >= 0)
            close(fd);
    }
    loopback_peer(const loopback_peer &) = delete;
    loopback_peer &operator=(const loopback_peer &) = delete;

    bool ok() const { return fd >= 0; }

    // Accepts one connection in a thread and hands it to `serve`, which closes it.
    void serve(std::function<void(int)> serve_one)
    {
        worker = std::thread([this, serve_one]() {
            struct pollfd p = {fd, POLLIN, 0};
            if (poll(&p, 1, PEER_WAIT_MS) != 1)
                return;
            int c = accept(fd, nullptr, nullptr);
            if (c >= 0)
                serve_one(c);
        });
    }
    // Waits for the thread to end.
    void join()
    {
        if (worker.joinable())
            worker.join();
    }

    int fd = -1;
    unsigned port = 0;

private:
    std::thread worker;
};

// Reads from `c` until `want` bytes or its end, every wait bounded; returns what came.
std::string read_from(int c, size_t want)
{
    std::string got;
    char buf[65536];
    while (got.size() < want) {
        struct pollfd p = {c, POLLIN, 0};
        if (poll(&p, 1, PEER_WAIT_MS) != 1)
            break;
        ssize_t n = read(c, buf, sizeof buf);
        if (n <= 0)
            break;
        got.append(buf, static_cast<size_t>(n));
    }
    return got;
}

void write_to(int c, const std::string &data)
{
    size_t at = 0;
    while (at < data.size()) {
        ssize_t n = send(c, data.data() + at, data.size() - at, MSG_NOSIGNAL);
        if (n <= 0)
            return;
        at += static_cast<size_t>(n);
    }
}

// Closes `c` with a reset in place of the orderly end.
void reset(int c)
{
    struct linger l = {1, 0};
    setsockopt(c, SOL_SOCKET, SO_LINGER, &l, sizeof l);
    close(c);
}

// Reads from the connection until `want` bytes, its end or a failure; `end` gets the last
// net_receive result.
std::string receive_all(size_t want, long &end)
{
    std::string got;
    char buf[4096];
    end = 1;
    while (got.size() < want) {
        end = net_receive(buf, sizeof buf);
        if (end <= 0)
            break;
        got.append(buf, static_cast<size_t>(end));
    }
    return got;
}

// A pattern that a lost, doubled or moved block would change.
std::string pattern(size_t size, unsigned seed)
{
    std::string s(size, '\0');
    unsigned x = seed;
    for (size_t i = 0; i < size; i++) {
        x = x * 1103515245u + 12345u;
        s[i] = static_cast<char>(x >> 16);
    }
    return s;
}

TEST(net_posix, a_port_that_nobody_listens_on_is_refused)
{
    loopback_peer peer;
    ASSERT_TRUE(peer.ok());
    unsigned port = peer.port;
    close(peer.fd);
    peer.fd = -1;
    EXPECT_EQ(net_connect("127.0.0.1", port, NET_PLAIN, 5, nullptr), -1);
    EXPECT_STREQ(net_error(), "connection refused");
    // With nothing open, the stream's calls fail instead of touching a descriptor.
    char buf[8];
    EXPECT_EQ(net_receive(buf, sizeof buf), -1);
    EXPECT_EQ(net_send("x", 1), -1);
}

TEST(net_posix, a_name_that_does_not_resolve_fails_with_a_reason)
{
    EXPECT_EQ(net_connect("no-such-host.invalid", 119, NET_PLAIN, 5, nullptr), -1);
    EXPECT_STRNE(net_error(), "");
}

// The kernel completes the handshake for a listener that never accepts, so the connection is
// made and the server then says nothing: the wait must end at the timeout.
TEST(net_posix, a_server_that_says_nothing_times_out)
{
    loopback_peer peer;
    ASSERT_TRUE(peer.ok());
    ASSERT_EQ(net_connect("127.0.0.1", peer.port, NET_PLAIN, 1, nullptr), 0) << net_error();
    char buf[64];
    EXPECT_EQ(net_receive(buf, sizeof buf), -1);
    EXPECT_STREQ(net_error(), "no answer within 1 s");
    net_close();
}

TEST(net_posix, a_connection_dropped_mid_read_ends_the_read)
{
    struct drop {
        const char *name;
        bool with_reset;
        long last;            // the last net_receive result
        const char *error;    // net_error() after it, when it failed
    };
    const drop drops[] = {
        {"an orderly close after a part of a line", false, 0, nullptr},
        {"a reset after a part of a line", true, -1, "the connection was reset"},
    };
    const std::string sent = "200 news.example.org ready\r\n220 1 <a@b> article\r\nPath: x\r\nSub";
    for (const drop &d : drops) {
        SCOPED_TRACE(d.name);
        loopback_peer peer;
        ASSERT_TRUE(peer.ok());
        peer.serve([&d, &sent](int c) {
            write_to(c, sent);
            // The client's next command comes before the drop, so that a reset is not taken
            // for one of unread data.
            read_from(c, 6);
            if (d.with_reset)
                reset(c);
            else
                close(c);
        });
        ASSERT_EQ(net_connect("127.0.0.1", peer.port, NET_PLAIN, 30, nullptr), 0) << net_error();
        long end;
        std::string got = receive_all(sent.size(), end);
        EXPECT_EQ(got, sent);
        ASSERT_EQ(net_send("QUIT\r\n", 6), 0) << net_error();
        EXPECT_EQ(receive_all(1000, end), "");
        EXPECT_EQ(end, d.last);
        if (d.error != nullptr) {
            EXPECT_STREQ(net_error(), d.error);
        }
        net_close();
        peer.join();
    }
}

// Eight megabytes each way, far more than the socket buffers hold, so that both ends wait for
// room and for data many times.
TEST(net_posix, a_large_transfer_arrives_whole_both_ways)
{
    const size_t size = 8u << 20;
    const std::string up = pattern(size, 1);
    const std::string down = pattern(size, 2);
    std::string arrived;
    loopback_peer peer;
    ASSERT_TRUE(peer.ok());
    peer.serve([&](int c) {
        arrived = read_from(c, size);
        write_to(c, down);
        close(c);
    });
    ASSERT_EQ(net_connect("127.0.0.1", peer.port, NET_PLAIN, 30, nullptr), 0) << net_error();
    ASSERT_EQ(net_send(up.data(), up.size()), 0) << net_error();
    long end;
    std::string got = receive_all(size + 1, end);
    EXPECT_EQ(end, 0);
    net_close();
    peer.join();
    EXPECT_TRUE(arrived == up);
    EXPECT_TRUE(got == down);
}

TEST(net_posix, a_loopback_name_or_address_of_either_family_connects)
{
    struct target {
        int family;
        const char *host;
    };
    const target targets[] = {
        {AF_INET, "127.0.0.1"},
        {AF_INET6, "::1"},
        {AF_INET6, "[::1]"},
        {AF_INET, "localhost"},
    };
    for (const target &t : targets) {
        SCOPED_TRACE(t.host);
        loopback_peer peer(t.family);
        if (!peer.ok()) {
            ADD_FAILURE() << "no loopback listener of this family";
            continue;
        }
        peer.serve([](int c) {
            write_to(c, "200 hello\r\n");
            close(c);
        });
        ASSERT_EQ(net_connect(t.host, peer.port, NET_PLAIN, 30, nullptr), 0) << net_error();
        long end;
        EXPECT_EQ(receive_all(100, end), "200 hello\r\n");
        net_close();
        peer.join();
    }
}

// With SIGPIPE at its default action, a write to a peer that has gone would end the process.
TEST(net_posix, sending_to_a_peer_that_has_gone_fails_without_a_signal)
{
    struct sigaction dfl, old;
    memset(&dfl, 0, sizeof dfl);
    dfl.sa_handler = SIG_DFL;
    sigaction(SIGPIPE, &dfl, &old);
    loopback_peer peer;
    ASSERT_TRUE(peer.ok());
    peer.serve([](int c) { reset(c); });
    ASSERT_EQ(net_connect("127.0.0.1", peer.port, NET_PLAIN, 30, nullptr), 0) << net_error();
    peer.join();
    // The reset may arrive after the first send, so the sends go on until one fails.
    const std::string block(65536, 'x');
    int r = 0;
    for (int i = 0; i < 1000 && r == 0; i++)
        r = net_send(block.data(), block.size());
    EXPECT_EQ(r, -1);
    net_close();
    sigaction(SIGPIPE, &old, nullptr);
}

// The descriptor is the lowest free one, and a program that the run starts must not inherit it.
TEST(net_posix, the_connection_is_not_inherited_across_exec)
{
    loopback_peer peer;
    ASSERT_TRUE(peer.ok());
    int lowest = dup(0);
    ASSERT_GE(lowest, 0);
    close(lowest);
    ASSERT_EQ(net_connect("127.0.0.1", peer.port, NET_PLAIN, 30, nullptr), 0) << net_error();
    int flags = fcntl(lowest, F_GETFD);
    EXPECT_GE(flags, 0);
    EXPECT_NE(flags & FD_CLOEXEC, 0);
    net_close();
    EXPECT_EQ(fcntl(lowest, F_GETFD), -1);
}

} // namespace
