// Connections on Windows, against a listener on the loopback in a thread of the test: what each
// failure is called, that a silent server and a dropped one end the wait instead of holding it,
// that a large transfer arrives whole both ways, and that TLS is refused with its reason.
#include "platform/net.h"

#include <gtest/gtest.h>

#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>

#include <string.h>

#include <functional>
#include <string>
#include <thread>

namespace {

// A bound on every wait of the test's own side, far above what any step takes.
const long PEER_WAIT_S = 60;

int winsock_started()
{
    static int started = -1;
    if (started < 0) {
        WSADATA data;
        started = WSAStartup(MAKEWORD(2, 2), &data) == 0;
    }
    return started;
}

// Waits for `s` to be readable, at most PEER_WAIT_S; returns whether it is.
bool readable(SOCKET s)
{
    fd_set set;
    FD_ZERO(&set);
    FD_SET(s, &set);
    struct timeval t = {PEER_WAIT_S, 0};
    return select(0, &set, nullptr, nullptr, &t) == 1;
}

// A listener on 127.0.0.1 whose one connection `serve` handles in a thread.
class loopback_peer {
public:
    loopback_peer()
    {
        if (!winsock_started())
            return;
        fd = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
        if (fd == INVALID_SOCKET)
            return;
        struct sockaddr_in a;
        memset(&a, 0, sizeof a);
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        int len = sizeof a;
        if (bind(fd, reinterpret_cast<struct sockaddr *>(&a), len) != 0 || listen(fd, 4) != 0) {
            closesocket(fd);
            fd = INVALID_SOCKET;
            return;
        }
        getsockname(fd, reinterpret_cast<struct sockaddr *>(&a), &len);
        port = ntohs(a.sin_port);
    }
    ~loopback_peer()
    {
        join();
        if (fd != INVALID_SOCKET)
            closesocket(fd);
    }
    loopback_peer(const loopback_peer &) = delete;
    loopback_peer &operator=(const loopback_peer &) = delete;

    bool ok() const { return fd != INVALID_SOCKET; }

    // Accepts one connection in a thread and hands it to `serve_one`, which closes it.
    void serve(std::function<void(SOCKET)> serve_one)
    {
        worker = std::thread([this, serve_one]() {
            if (!readable(fd))
                return;
            SOCKET c = accept(fd, nullptr, nullptr);
            if (c != INVALID_SOCKET)
                serve_one(c);
        });
    }
    void join()
    {
        if (worker.joinable())
            worker.join();
    }

    SOCKET fd = INVALID_SOCKET;
    unsigned port = 0;

private:
    std::thread worker;
};

std::string read_from(SOCKET c, size_t want)
{
    std::string got;
    char buf[65536];
    while (got.size() < want && readable(c)) {
        int n = recv(c, buf, sizeof buf, 0);
        if (n <= 0)
            break;
        got.append(buf, static_cast<size_t>(n));
    }
    return got;
}

void write_to(SOCKET c, const std::string &data)
{
    size_t at = 0;
    while (at < data.size()) {
        size_t chunk = data.size() - at > 65536 ? 65536 : data.size() - at;
        int n = send(c, data.data() + at, static_cast<int>(chunk), 0);
        if (n <= 0)
            return;
        at += static_cast<size_t>(n);
    }
}

// Closes `c` with a reset in place of the orderly end.
void reset(SOCKET c)
{
    struct linger l = {1, 0};
    setsockopt(c, SOL_SOCKET, SO_LINGER, reinterpret_cast<const char *>(&l), sizeof l);
    closesocket(c);
}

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

TEST(net_win32, a_port_that_nobody_listens_on_is_refused)
{
    unsigned port;
    {
        loopback_peer peer;
        ASSERT_TRUE(peer.ok());
        port = peer.port;
    }
    EXPECT_EQ(net_connect("127.0.0.1", port, NET_PLAIN, 5, nullptr), -1);
    EXPECT_STREQ(net_error(), "connection refused");
    char buf[8];
    EXPECT_EQ(net_receive(buf, sizeof buf), -1);
    EXPECT_EQ(net_send("x", 1), -1);
}

TEST(net_win32, a_server_that_says_nothing_times_out)
{
    loopback_peer peer;
    ASSERT_TRUE(peer.ok());
    ASSERT_EQ(net_connect("127.0.0.1", peer.port, NET_PLAIN, 1, nullptr), 0) << net_error();
    char buf[64];
    EXPECT_EQ(net_receive(buf, sizeof buf), -1);
    EXPECT_STREQ(net_error(), "no answer within 1 s");
    net_close();
}

TEST(net_win32, a_connection_dropped_mid_read_ends_the_read)
{
    struct drop {
        const char *name;
        bool with_reset;
        long last;
        const char *error;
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
        peer.serve([&d, &sent](SOCKET c) {
            write_to(c, sent);
            read_from(c, 6);
            if (d.with_reset)
                reset(c);
            else
                closesocket(c);
        });
        ASSERT_EQ(net_connect("127.0.0.1", peer.port, NET_PLAIN, 30, nullptr), 0) << net_error();
        long end;
        EXPECT_EQ(receive_all(sent.size(), end), sent);
        ASSERT_EQ(net_send("QUIT\r\n", 6), 0) << net_error();
        EXPECT_EQ(receive_all(1000, end), "");
        // Wine passes a reset on as the orderly end, which Windows itself does not; either way
        // the read ends at once, never at the timeout.
        if (d.with_reset && end == 0)
            end = -1;
        else if (d.error != nullptr) {
            EXPECT_STREQ(net_error(), d.error);
        }
        EXPECT_EQ(end, d.last);
        net_close();
        peer.join();
    }
}

TEST(net_win32, a_large_transfer_arrives_whole_both_ways)
{
    const size_t size = 8u << 20;
    const std::string up = pattern(size, 1);
    const std::string down = pattern(size, 2);
    std::string arrived;
    loopback_peer peer;
    ASSERT_TRUE(peer.ok());
    peer.serve([&](SOCKET c) {
        arrived = read_from(c, size);
        write_to(c, down);
        closesocket(c);
    });
    ASSERT_EQ(net_connect("localhost", peer.port, NET_PLAIN, 30, nullptr), 0) << net_error();
    ASSERT_EQ(net_send(up.data(), up.size()), 0) << net_error();
    long end;
    std::string got = receive_all(size + 1, end);
    EXPECT_EQ(end, 0);
    net_close();
    peer.join();
    EXPECT_TRUE(arrived == up);
    EXPECT_TRUE(got == down);
}

TEST(net_win32, tls_is_refused_with_its_reason)
{
    EXPECT_EQ(net_tls_available(), 0);
    loopback_peer peer;
    ASSERT_TRUE(peer.ok());
    EXPECT_EQ(net_connect("127.0.0.1", peer.port, NET_TLS, 5, nullptr), -1);
    EXPECT_STREQ(net_error(), "TLS is not built into this program on Windows");
    ASSERT_EQ(net_connect("127.0.0.1", peer.port, NET_PLAIN, 5, nullptr), 0) << net_error();
    EXPECT_EQ(net_start_tls("127.0.0.1", nullptr), -1);
    EXPECT_STREQ(net_error(), "TLS is not built into this program on Windows");
    net_close();
}

} // namespace
