// Connections on a Linux host, against a listener on the loopback in a thread of the test: what
// each failure is called, that a silent server and a dropped one end the wait instead of holding
// it, that a large transfer arrives whole both ways, and that a peer gone away cannot kill the
// process with SIGPIPE. Then the same in TLS, with a CA and server certificates made by the test:
// the certificate checks (untrusted, another host's, expired), implicit TLS and STARTTLS.
#include "platform/net.h"
#include "support/refusing_port.h"
#include "support/test_certs.h"
#include "support/scratch.h"

#include <gtest/gtest.h>

#include <gnutls/gnutls.h>
#include <gnutls/x509.h>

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

TEST(net_linux, a_port_that_nobody_listens_on_is_refused)
{
    refusing_port refusing;
    ASSERT_NE(0u, refusing.port);
    EXPECT_EQ(net_connect("127.0.0.1", refusing.port, NET_PLAIN, 5, nullptr), -1);
    EXPECT_STREQ(net_error(), "connection refused");
    // With nothing open, the stream's calls fail instead of touching a descriptor.
    char buf[8];
    EXPECT_EQ(net_receive(buf, sizeof buf), -1);
    EXPECT_EQ(net_send("x", 1), -1);
}

TEST(net_linux, a_name_that_does_not_resolve_fails_with_a_reason)
{
    EXPECT_EQ(net_connect("no-such-host.invalid", 119, NET_PLAIN, 5, nullptr), -1);
    EXPECT_STRNE(net_error(), "");
}

// The kernel completes the handshake for a listener that never accepts, so the connection is
// made and the server then says nothing: the wait must end at the timeout.
TEST(net_linux, a_server_that_says_nothing_times_out)
{
    loopback_peer peer;
    ASSERT_TRUE(peer.ok());
    ASSERT_EQ(net_connect("127.0.0.1", peer.port, NET_PLAIN, 1, nullptr), 0) << net_error();
    char buf[64];
    EXPECT_EQ(net_receive(buf, sizeof buf), -1);
    EXPECT_STREQ(net_error(), "no answer within 1 s");
    net_close();
}

TEST(net_linux, a_connection_dropped_mid_read_ends_the_read)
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
TEST(net_linux, a_large_transfer_arrives_whole_both_ways)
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

TEST(net_linux, a_loopback_name_or_address_of_either_family_connects)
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
TEST(net_linux, sending_to_a_peer_that_has_gone_fails_without_a_signal)
{
    struct sigaction dfl, old;
    memset(&dfl, 0, sizeof dfl);
    dfl.sa_handler = SIG_DFL;
    sigaction(SIGPIPE, &dfl, &old);
    loopback_peer peer;
    ASSERT_TRUE(peer.ok());
    // The peer resets only once the client has its connection, which a reset at once could beat.
    peer.serve([](int c) {
        read_from(c, 5);
        reset(c);
    });
    ASSERT_EQ(net_connect("127.0.0.1", peer.port, NET_PLAIN, 30, nullptr), 0) << net_error();
    ASSERT_EQ(net_send("HELO\n", 5), 0) << net_error();
    peer.join();
    // The reset may arrive after the first send, so the sends go on until one fails.
    const std::string block(65536, 'x');
    int r = 0;
    for (int i = 0; i < 1000 && r == 0; i++)
        r = net_send(block.data(), block.size());
    EXPECT_EQ(r, -1);
    // The first failure may be the reset itself; a further send meets a stream shut for writing.
    EXPECT_EQ(net_send(block.data(), block.size()), -1);
    net_close();
    sigaction(SIGPIPE, &old, nullptr);
}

// The descriptor is the lowest free one, and a program that the run starts must not inherit it.
TEST(net_linux, the_connection_is_not_inherited_across_exec)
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

// --- TLS -----------------------------------------------------------------------------------

// The test's side of a TLS connection on the accepted socket `c`, with `leaf` as its
// certificate: its handshake, then `talk` when the handshake succeeded. Every wait is bounded.
void serve_tls(int c, const test_cert &leaf, const std::function<void(gnutls_session_t)> &talk)
{
    gnutls_certificate_credentials_t cred;
    gnutls_session_t s;
    gnutls_certificate_allocate_credentials(&cred);
    gnutls_x509_crt_t chain[1] = {leaf.crt};
    gnutls_certificate_set_x509_key(cred, chain, 1, leaf.key);
    gnutls_init(&s, GNUTLS_SERVER | GNUTLS_NO_SIGNAL);
    gnutls_set_default_priority(s);
    gnutls_credentials_set(s, GNUTLS_CRD_CERTIFICATE, cred);
    gnutls_transport_set_int(s, c);
    gnutls_handshake_set_timeout(s, PEER_WAIT_MS);
    gnutls_record_set_timeout(s, PEER_WAIT_MS);
    int r;
    do
        r = gnutls_handshake(s);
    while (r < 0 && !gnutls_error_is_fatal(r));
    if (r == 0)
        talk(s);
    gnutls_deinit(s);
    gnutls_certificate_free_credentials(cred);
}

void tls_write(gnutls_session_t s, const std::string &data)
{
    size_t at = 0;
    while (at < data.size()) {
        ssize_t n = gnutls_record_send(s, data.data() + at, data.size() - at);
        if (n == GNUTLS_E_AGAIN || n == GNUTLS_E_INTERRUPTED)
            continue;
        if (n <= 0)
            return;
        at += static_cast<size_t>(n);
    }
}

std::string tls_read(gnutls_session_t s, size_t want)
{
    std::string got;
    char buf[16384];
    while (got.size() < want) {
        ssize_t n = gnutls_record_recv(s, buf, sizeof buf);
        if (n == GNUTLS_E_AGAIN || n == GNUTLS_E_INTERRUPTED)
            continue;
        if (n <= 0)
            break;
        got.append(buf, static_cast<size_t>(n));
    }
    return got;
}

// A greeting, one command and its reply, and the end of TLS: what a short session of the
// program's does.
void greet_and_part(gnutls_session_t s)
{
    tls_write(s, "200 secure\r\n");
    if (tls_read(s, 6) == "QUIT\r\n")
        tls_write(s, "205 bye\r\n");
    gnutls_bye(s, GNUTLS_SHUT_WR);
}

// The client's side of greet_and_part; returns what it received.
std::string client_session()
{
    long end;
    std::string got = receive_all(12, end);
    if (net_send("QUIT\r\n", 6) < 0)
        return got + "<send: " + net_error() + ">";
    got += receive_all(1000, end);
    if (end < 0)
        got += std::string("<receive: ") + net_error() + ">";
    return got;
}

class net_tls : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        gnutls_global_init();
        const cert_plan ca_plan = {"artsift test CA", true, false, nullptr, -1, 48};
        const cert_plan other_ca_plan = {"another test CA", true, false, nullptr, -1, 48};
        const cert_plan server_plan = {"localhost", false, true, nullptr, -1, 24};
        const cert_plan wrong_plan = {"news.example.org", false, false, "news.example.org", -1, 24};
        const cert_plan expired_plan = {"localhost", false, true, nullptr, -48, -24};
        ready = make_cert(ca, ca_plan, nullptr) && make_cert(other_ca, other_ca_plan, nullptr)
                && make_cert(server, server_plan, &ca) && make_cert(wrong_host, wrong_plan, &ca)
                && make_cert(expired, expired_plan, &ca);
        files = new scratch_dir;
        files->write("ca.pem", cert_pem(ca));
        files->write("other-ca.pem", cert_pem(other_ca));
        files->write("not-pem.txt", "no certificate here\n");
    }
    static void TearDownTestSuite()
    {
        free_cert(ca);
        free_cert(other_ca);
        free_cert(server);
        free_cert(wrong_host);
        free_cert(expired);
        delete files;
        files = nullptr;
        gnutls_global_deinit();
    }
    void SetUp() override { ASSERT_TRUE(ready) << "the test's certificates could not be made"; }

    static bool ready;
    static test_cert ca, other_ca, server, wrong_host, expired;
    static scratch_dir *files;
};

bool net_tls::ready;
test_cert net_tls::ca, net_tls::other_ca, net_tls::server, net_tls::wrong_host, net_tls::expired;
scratch_dir *net_tls::files;

TEST_F(net_tls, the_servers_certificate_is_checked_before_anything_is_said)
{
    struct check {
        const char *name;
        const test_cert *leaf;
        const char *host;
        const char *ca_file;  // in the test's files; null for the system's store
        const char *error;    // null when the connection is to be made
    };
    const check checks[] = {
        {"a certificate from the named CA, by name", &server, "localhost", "ca.pem", nullptr},
        {"a certificate from the named CA, by address", &server, "127.0.0.1", "ca.pem", nullptr},
        {"a certificate from the named CA, by IPv6 address", &server, "::1", "ca.pem", nullptr},
        {"a certificate of another host", &wrong_host, "localhost", "ca.pem",
         "the certificate does not name localhost"},
        {"a certificate that has expired", &expired, "localhost", "ca.pem",
         "the certificate has expired"},
        {"a CA file of another CA", &server, "localhost", "other-ca.pem",
         "the certificate is not trusted"},
        {"the system's store, which does not hold the test's CA", &server, "localhost", nullptr,
         "the certificate is not trusted"},
    };
    for (const check &k : checks) {
        SCOPED_TRACE(k.name);
        loopback_peer peer(strchr(k.host, ':') != nullptr ? AF_INET6 : AF_INET);
        ASSERT_TRUE(peer.ok());
        bool talked = false;
        peer.serve([&](int c) {
            serve_tls(c, *k.leaf, [&](gnutls_session_t s) {
                talked = true;
                greet_and_part(s);
            });
            close(c);
        });
        std::string ca_file = k.ca_file != nullptr ? files->at(k.ca_file) : "";
        int r = net_connect(k.host, peer.port, NET_TLS, 30, k.ca_file != nullptr ? ca_file.c_str() : nullptr);
        if (k.error == nullptr) {
            ASSERT_EQ(r, 0) << net_error();
            EXPECT_EQ(client_session(), "200 secure\r\n205 bye\r\n");
        } else {
            EXPECT_EQ(r, -1);
            EXPECT_STREQ(net_error(), k.error);
        }
        net_close();
        peer.join();
        // A refused certificate ends the handshake before the server's side can say a word.
        EXPECT_EQ(talked, k.error == nullptr);
    }
}

TEST_F(net_tls, a_ca_file_without_a_certificate_is_refused)
{
    const char *const names[] = {"not-pem.txt", "missing.pem"};
    for (const char *name : names) {
        SCOPED_TRACE(name);
        loopback_peer peer;
        ASSERT_TRUE(peer.ok());
        peer.serve([&](int c) {
            serve_tls(c, server, greet_and_part);
            close(c);
        });
        std::string path = files->at(name);
        EXPECT_EQ(net_connect("localhost", peer.port, NET_TLS, 30, path.c_str()), -1);
        EXPECT_EQ(net_error(), "no CA certificate can be read from " + path);
        net_close();
        peer.join();
    }
}

TEST_F(net_tls, starttls_puts_tls_on_a_plain_connection)
{
    loopback_peer peer;
    ASSERT_TRUE(peer.ok());
    peer.serve([&](int c) {
        write_to(c, "200 plain\r\n");
        if (read_from(c, 10) == "STARTTLS\r\n") {
            write_to(c, "382 go ahead\r\n");
            serve_tls(c, server, greet_and_part);
        }
        close(c);
    });
    ASSERT_EQ(net_connect("localhost", peer.port, NET_PLAIN, 30, nullptr), 0) << net_error();
    long end;
    EXPECT_EQ(receive_all(11, end), "200 plain\r\n");
    ASSERT_EQ(net_send("STARTTLS\r\n", 10), 0) << net_error();
    EXPECT_EQ(receive_all(14, end), "382 go ahead\r\n");
    std::string ca_file = files->at("ca.pem");
    ASSERT_EQ(net_start_tls("localhost", ca_file.c_str()), 0) << net_error();
    EXPECT_EQ(net_start_tls("localhost", ca_file.c_str()), -1);
    EXPECT_EQ(client_session(), "200 secure\r\n205 bye\r\n");
    net_close();
    peer.join();
}

// The kernel accepts the connection for a listener that never does, so the handshake gets no
// answer.
TEST_F(net_tls, a_server_that_never_answers_the_handshake_times_out)
{
    loopback_peer peer;
    ASSERT_TRUE(peer.ok());
    std::string ca_file = files->at("ca.pem");
    EXPECT_EQ(net_connect("localhost", peer.port, NET_TLS, 1, ca_file.c_str()), -1);
    EXPECT_STREQ(net_error(), "no answer within 1 s");
    net_close();
}

// After the handshake the server says nothing, and holds the connection open until the client
// has given up.
TEST_F(net_tls, a_server_silent_after_the_handshake_times_out)
{
    loopback_peer peer;
    ASSERT_TRUE(peer.ok());
    peer.serve([&](int c) {
        serve_tls(c, server, [](gnutls_session_t s) { tls_read(s, 1); });
        close(c);
    });
    std::string ca_file = files->at("ca.pem");
    ASSERT_EQ(net_connect("localhost", peer.port, NET_TLS, 1, ca_file.c_str()), 0) << net_error();
    char buf[64];
    EXPECT_EQ(net_receive(buf, sizeof buf), -1);
    EXPECT_STREQ(net_error(), "no answer within 1 s");
    net_close();
    peer.join();
}

TEST_F(net_tls, a_large_transfer_arrives_whole_both_ways)
{
    const size_t size = 4u << 20;
    const std::string up = pattern(size, 3);
    const std::string down = pattern(size, 4);
    std::string arrived;
    loopback_peer peer;
    ASSERT_TRUE(peer.ok());
    peer.serve([&](int c) {
        serve_tls(c, server, [&](gnutls_session_t s) {
            arrived = tls_read(s, size);
            tls_write(s, down);
            gnutls_bye(s, GNUTLS_SHUT_WR);
        });
        close(c);
    });
    std::string ca_file = files->at("ca.pem");
    ASSERT_EQ(net_connect("localhost", peer.port, NET_TLS, 30, ca_file.c_str()), 0) << net_error();
    ASSERT_EQ(net_send(up.data(), up.size()), 0) << net_error();
    long end;
    std::string got = receive_all(size + 1, end);
    EXPECT_EQ(end, 0) << net_error();
    net_close();
    peer.join();
    EXPECT_TRUE(arrived == up);
    EXPECT_TRUE(got == down);
}

// A connection that ends without TLS's own end may have been cut short by anyone on the way, so
// it is a failure, not the server's end.
TEST_F(net_tls, a_connection_dropped_mid_read_is_a_failure)
{
    struct drop {
        const char *name;
        bool with_reset;
    };
    const drop drops[] = {{"a close", false}, {"a reset", true}};
    const std::string sent = "220 1 <a@b> article\r\nPath: x\r\nSub";
    for (const drop &d : drops) {
        SCOPED_TRACE(d.name);
        loopback_peer peer;
        ASSERT_TRUE(peer.ok());
        peer.serve([&](int c) {
            serve_tls(c, server, [&](gnutls_session_t s) {
                tls_write(s, sent);
                tls_read(s, 6);
            });
            if (d.with_reset)
                reset(c);
            else
                close(c);
        });
        std::string ca_file = files->at("ca.pem");
        ASSERT_EQ(net_connect("localhost", peer.port, NET_TLS, 30, ca_file.c_str()), 0) << net_error();
        long end;
        EXPECT_EQ(receive_all(sent.size(), end), sent);
        ASSERT_EQ(net_send("QUIT\r\n", 6), 0) << net_error();
        EXPECT_EQ(receive_all(1000, end), "");
        EXPECT_EQ(end, -1);
        EXPECT_STREQ(net_error(), "the connection was cut off during receiving");
        net_close();
        peer.join();
    }
}

TEST_F(net_tls, sending_to_a_peer_that_has_gone_fails_without_a_signal)
{
    struct sigaction dfl, old;
    memset(&dfl, 0, sizeof dfl);
    dfl.sa_handler = SIG_DFL;
    sigaction(SIGPIPE, &dfl, &old);
    loopback_peer peer;
    ASSERT_TRUE(peer.ok());
    peer.serve([&](int c) {
        serve_tls(c, server, [](gnutls_session_t) {});
        reset(c);
    });
    std::string ca_file = files->at("ca.pem");
    ASSERT_EQ(net_connect("localhost", peer.port, NET_TLS, 30, ca_file.c_str()), 0) << net_error();
    peer.join();
    const std::string block(65536, 'x');
    int r = 0;
    for (int i = 0; i < 1000 && r == 0; i++)
        r = net_send(block.data(), block.size());
    EXPECT_EQ(r, -1);
    // The first failure may be the reset itself; a further send meets a stream shut for writing.
    EXPECT_EQ(net_send(block.data(), block.size()), -1);
    net_close();
    sigaction(SIGPIPE, &old, nullptr);
}

} // namespace
