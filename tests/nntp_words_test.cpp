// End to end over NNTP: the messages that say what to do (a server that wants a login given no
// /auth, a certificate whose CA is not trusted, TLS without its library), and /auth given a news
// server's password file of host:user:password lines, whose line for the host of /server is
// taken and whose garbled lines are refused, naming the line, before anything is sent. Runs of
// the built program against the scripted server, or against a TLS listener of the test's own,
// with certificates it makes.
#include "support/nntp_server.h"
#include "support/outcome.h"
#include "support/scratch.h"
#include "support/shim.h"
#include "support/test_certs.h"

#include <gtest/gtest.h>

#include <gnutls/gnutls.h>
#include <gnutls/x509.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <string.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <string>
#include <thread>
#include <vector>

namespace {

const std::string GROUP = "GROUP news.answers";
const std::string ARTICLE_5 = "Archive-name: a/one\nSubject: one\n\nbody of one\n";
const char REPORT[] = "spool\\5 (a/one)\n";

// The server's capabilities before and after a login.
const std::string CAPS = "101 c\r\nVERSION 2\r\nREADER\r\nHDR\r\nAUTHINFO USER\r\n.\r\n";
const std::string CAPS_AFTER = "101 c\r\nVERSION 2\r\nREADER\r\nHDR\r\n.\r\n";

// A group of one article, which the one row asks for: its listing, its header, its fetch and
// the goodbye.
std::vector<nntp_step> group_steps()
{
    return {{GROUP, "211 1 5 5 news.answers\r\n"},
            {"HDR Archive-name 5-5", "225 headers\r\n5 a/one\r\n.\r\n"},
            {"HEAD 5", "221 5 <m5@test>\r\nArchive-name: a/one\r\nSubject: one\r\n.\r\n"},
            {"ARTICLE 5", "220 5 <m5@test>\r\nArchive-name: a/one\r\nSubject: one\r\n\r\nbody of one\r\n.\r\n"},
            {"QUIT", "205 bye\r\n"}};
}

// The session without a login: the greeting, the capabilities, then the group.
std::vector<nntp_step> plain_session()
{
    std::vector<nntp_step> steps = {{"", "200 hi\r\n"}, {"CAPABILITIES", CAPS_AFTER}};
    for (const nntp_step &s : group_steps())
        steps.push_back(s);
    return steps;
}

// The session with a login as `user` with `password` ("" for none asked), then the group.
std::vector<nntp_step> login_session(const std::string &user, const std::string &password)
{
    std::vector<nntp_step> steps = {{"", "200 hi\r\n"}, {"CAPABILITIES", CAPS}};
    if (password.empty()) {
        steps.push_back({"AUTHINFO USER " + user, "281 welcome\r\n"});
    } else {
        steps.push_back({"AUTHINFO USER " + user, "381 password\r\n"});
        steps.push_back({"AUTHINFO PASS " + password, "281 welcome\r\n"});
    }
    steps.push_back({"CAPABILITIES", CAPS_AFTER});
    for (const nntp_step &s : group_steps())
        steps.push_back(s);
    return steps;
}

// Returns the step of `steps` that expects `command`.
nntp_step &step_named(std::vector<nntp_step> &steps, const std::string &command)
{
    for (nntp_step &step : steps)
        if (step.command == command)
            return step;
    ADD_FAILURE() << "no step " << command;
    return steps.back();
}

// Returns `steps` up to and including the one that expects `command`.
std::vector<nntp_step> up_to(std::vector<nntp_step> steps, const std::string &command)
{
    steps.erase(steps.begin() + (&step_named(steps, command) - steps.data()) + 1, steps.end());
    return steps;
}

// Writes the configuration for `server` with `extra` switches, and the last file at 2.
void prepare(const scratch_dir &dir, const std::string &server, const std::string &extra = "")
{
    dir.mkdir("spool");
    dir.mkdir("t");
    dir.write("last", "2\r\n");
    dir.write("cfg", LOCAL_SETTINGS + ("/server='" + server + "' " + extra + "\n") +
                         "/group=news.answers\n/archive='a/one' /name=one\n");
}

std::string message(const std::string &server, const std::string &what)
{
    return std::string(BANNER) + "artsift: news server \"" + server + "\": " + what + "\n";
}

// The outcome of a run stopped by the server's step: nothing written, the number kept.
run_outcome stopped(const std::string &err)
{
    return {1, err, "", "<missing>", "2\r\n"};
}

// --- A TLS listener of the test's own ------------------------------------------------------

// A bound on every wait of the listener, far above what any step takes.
const int PEER_WAIT_MS = 60000;

// Listens on 127.0.0.1 and, in a thread, takes one connection into a TLS handshake with `leaf`
// as the server's certificate; a handshake that succeeds is greeted and left.
class tls_listener {
public:
    explicit tls_listener(const test_cert &leaf)
    {
        fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        struct sockaddr_in a;
        memset(&a, 0, sizeof a);
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof a;
        if (fd < 0 || bind(fd, reinterpret_cast<struct sockaddr *>(&a), len) < 0 || listen(fd, 1) < 0 ||
            getsockname(fd, reinterpret_cast<struct sockaddr *>(&a), &len) < 0)
            return;
        port = ntohs(a.sin_port);
        worker = std::thread([this, &leaf]() { serve(leaf); });
    }
    ~tls_listener()
    {
        if (worker.joinable())
            worker.join();
        if (fd >= 0)
            close(fd);
    }
    tls_listener(const tls_listener &) = delete;
    tls_listener &operator=(const tls_listener &) = delete;

    std::string address() const { return "127.0.0.1:" + std::to_string(port); }
    unsigned port = 0;
    bool handshake_done = false;

private:
    void serve(const test_cert &leaf)
    {
        struct pollfd p = {fd, POLLIN, 0};
        if (poll(&p, 1, PEER_WAIT_MS) != 1)
            return;
        int c = accept(fd, nullptr, nullptr);
        if (c < 0)
            return;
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
        if (r == 0) {
            handshake_done = true;
            gnutls_record_send(s, "200 hi\r\n", 8);
            gnutls_bye(s, GNUTLS_SHUT_WR);
        }
        gnutls_deinit(s);
        gnutls_certificate_free_credentials(cred);
        close(c);
    }
    int fd = -1;
    std::thread worker;
};

// --- The messages ---------------------------------------------------------------------------

// A server that wants a login is answered, without /auth, by the switch that gives one; with
// /auth, whose login the server took, its refusal is shown as it came.
TEST(nntp_words, a_login_wanted_without_auth_names_auth)
{
    const std::string wants = ": the server wants a login: give /auth a file of the user name and the password";
    const struct {
        const char *what;
        const char *step;  // the step answered 480
        bool auth;
        std::string before;  // the message before it said what to do
        std::string after;
    } cases[] = {
        {"at GROUP", "GROUP news.answers", false, "GROUP news.answers: 480 Authentication required",
         "GROUP news.answers: 480 Authentication required" + wants},
        {"at the listing", "HDR Archive-name 5-5", false, "HDR Archive-name 5-5: 480 Authentication required",
         "HDR Archive-name 5-5: 480 Authentication required" + wants},
        {"at a header read", "HEAD 5", false, "HEAD 5: 480 Authentication required",
         "HEAD 5: 480 Authentication required" + wants},
        {"at the fetch", "ARTICLE 5", false, "ARTICLE 5: 480 Authentication required",
         "ARTICLE 5: 480 Authentication required" + wants},
        {"with /auth, after the login", "GROUP news.answers", true, "GROUP news.answers: 480 Authentication required",
         "GROUP news.answers: 480 Authentication required"},
    };
    for (const auto &c : cases) {
        std::vector<nntp_step> steps = up_to(c.auth ? login_session("joe", "secret") : plain_session(), c.step);
        step_named(steps, c.step).reply = "480 Authentication required\r\n";
        scratch_dir dir;
        nntp_server server(steps);
        prepare(dir, server.address(), c.auth ? "/auth=pw /plainauth=yes" : "");
        dir.write("pw", "joe\nsecret\n");
        chmod(dir.at("pw").c_str(), 0600);
        run_result r = run_artsift(dir.path(), {"cfg"});
        std::string log = server.finish();
        run_outcome want = stopped(message(server.address(), c.after));
        if (std::string(c.step) == "ARTICLE 5")
            want.out = REPORT;
        expect_outcome(want, r, dir, c.what);
        if (!c.auth) {
            EXPECT_NE(message(server.address(), c.before), r.err) << c.what << ": says what to do";
        }
        EXPECT_EQ(std::string::npos, log.find("unexpected")) << c.what << "\n" << log;
    }
}

// A certificate that chains to no CA trusted names /cafile, and the file that did not hold the
// CA when one was named.
TEST(nntp_words, an_untrusted_certificate_names_cafile)
{
    gnutls_global_init();
    {
        // Each signed by itself: the server's is the CA of nobody but itself.
        test_cert server_cert, other_ca;
        ASSERT_TRUE(make_cert(server_cert, {"127.0.0.1", false, true, nullptr, -1, 48}, nullptr) &&
                    make_cert(other_ca, {"another test CA", true, false, nullptr, -1, 48}, nullptr));
        const struct {
            const char *what;
            std::string extra;
            std::string before;
            std::string after;
        } cases[] = {
            {"the system's store", "/tls=implicit", "connect: the certificate is not trusted",
             "connect: the certificate is not trusted: its CA is not in the system's store; name the CA's "
             "certificate (a PEM file) with /cafile"},
            {"a CA file of another CA", "/tls=implicit /cafile='other.pem'", "connect: the certificate is not trusted",
             "connect: the certificate is not trusted: its CA is not in /cafile \"other.pem\"; name the CA's "
             "certificate (a PEM file) there"},
            // The server's own certificate as the CA file: the run goes on past the handshake.
            {"its own certificate as the CA file", "/tls=implicit /cafile='server.pem'",
             "greeting: the server closed the connection", "CAPABILITIES: the server closed the connection"},
        };
        for (const auto &c : cases) {
            tls_listener listener(server_cert);
            ASSERT_NE(0u, listener.port);
            scratch_dir dir;
            prepare(dir, listener.address(), c.extra);
            dir.write("other.pem", cert_pem(other_ca));
            dir.write("server.pem", cert_pem(server_cert));
            run_result r = run_artsift(dir.path(), {"cfg"});
            expect_outcome(stopped(message(listener.address(), c.after)), r, dir, c.what);
            EXPECT_NE(message(listener.address(), c.before), r.err) << c.what;
        }
        free_cert(server_cert);
        free_cert(other_ca);
    }
    gnutls_global_deinit();
}

// TLS without GnuTLS on the host names the package that installs it.
TEST(nntp_words, tls_without_its_library_names_the_package)
{
    const std::string before = "connect: TLS needs libgnutls.so.30, which cannot be loaded";
    const std::string after = "connect: TLS needs GnuTLS's libgnutls.so.30, which cannot be loaded: install GnuTLS (on "
                              "Debian, apt-get install libgnutls30)";
    nntp_server server({});
    scratch_dir dir;
    prepare(dir, server.address(), "/tls=implicit");
    run_result r = run_artsift(dir.path(), {"cfg"}, with_shim({"SHIM_NO_LIBRARY=libgnutls.so.30"}));
    server.finish();
    expect_outcome(stopped(message(server.address(), after)), r, dir);
    EXPECT_NE(message(server.address(), before), r.err);
}

// --- The password file -------------------------------------------------------------------------

// /auth given a password file: the first line for the host of /server is taken, whatever the
// case of its name, past comments, blank lines and lines for other hosts; a line of neither form
// anywhere, or no line for the host, refuses the file, naming the line, before the run connects.
// The two-line form goes on as it was, a password with a colon too. Nothing shows the password.
TEST(nntp_words, a_password_file_gives_the_line_for_the_server)
{
    const std::string neither = "is neither host:user:password nor a comment";
    const struct {
        const char *what;
        std::string host;  // the host named in /server
        std::string file;
        mode_t mode;
        std::string user, password;  // the login sent, when the file is taken
        std::string err;             // after `artsift: auth file "pw" `, when it is refused
    } cases[] = {
        {"the host's line among others, comments and blank lines", "127.0.0.1",
         "# news servers\n\nnews.example.org:bob:other\n127.0.0.1:joe:secret\n", 0600, "joe", "secret", ""},
        {"the host named in another case, CR LF, the style authinfo", "localhost",
         "# c\r\nLocalHost:joe:secret:authinfo\r\n", 0600, "joe", "secret", ""},
        {"the first of two lines for the host", "127.0.0.1", "127.0.0.1:joe:secret\n127.0.0.1:ann:other\n", 0600,
         "joe", "secret", ""},
        {"a blank first line, no last line end", "127.0.0.1", "\n127.0.0.1:joe:secret", 0600, "joe", "secret", ""},
        {"a comment longer than a line", "127.0.0.1", "#" + std::string(700, 'c') + ":\n127.0.0.1:joe:secret\n",
         0600, "joe", "secret", ""},
        {"no password: the user name alone", "127.0.0.1", "127.0.0.1:joe:\n", 0600, "joe", "", ""},
        {"a line for another host only", "127.0.0.1", "news.example.org:joe:secret\n", 0600, "", "",
         "has no line for the host \"127.0.0.1\" of /server"},
        {"comments only", "127.0.0.1", "# 127.0.0.1:joe:secret\n#\n", 0600, "", "",
         "has no line for the host \"127.0.0.1\" of /server"},
        {"a garbled line after the host's", "127.0.0.1", "# c\n127.0.0.1:joe:secret\nnonsense\n", 0600, "", "",
         "line 3 " + neither},
        {"two fields", "127.0.0.1", "127.0.0.1:joe\nsecret\n", 0600, "", "", "line 1 " + neither},
        {"five fields", "127.0.0.1", "127.0.0.1:joe:sec:ret:authinfo\n", 0600, "", "", "line 1 " + neither},
        {"a style other than authinfo", "127.0.0.1", "127.0.0.1:joe:secret:sasl\n", 0600, "", "",
         "line 1 " + neither},
        {"a control byte", "127.0.0.1", "#\n127.0.0.1:joe:sec\tret\n", 0600, "", "", "line 2 " + neither},
        {"a line longer than a line", "127.0.0.1", "127.0.0.1:joe:" + std::string(600, 's') + "\n", 0600, "", "",
         "line 1 " + neither},
        {"no user name", "127.0.0.1", "127.0.0.1::secret\n", 0600, "", "", "line 1 gives no user name"},
        {"readable by others", "127.0.0.1", "127.0.0.1:joe:secret\n", 0604, "", "",
         "may be read by others: let no user but its owner and group use it (chmod o-rwx)"},
        // The two-line form: the first line, a user name, has no colon; the password may.
        {"two lines, a password with colons", "127.0.0.1", "joe\nse:cr:et\n", 0600, "joe", "se:cr:et", ""},
        {"two lines, a user name with a colon", "127.0.0.1", "jo:e\nsecret\n", 0600, "", "", "line 1 " + neither},
    };
    for (const auto &c : cases) {
        std::vector<nntp_step> steps = login_session(c.user.empty() ? "joe" : c.user, c.password);
        scratch_dir dir;
        nntp_server server(steps);
        const std::string address = c.host + ":" + std::to_string(server.port());
        prepare(dir, address, "/auth=pw /plainauth=yes");
        dir.write("pw", c.file);
        chmod(dir.at("pw").c_str(), c.mode);
        run_result r = run_artsift(dir.path(), {"cfg"});
        std::string log = server.finish();
        for (const std::string &secret : {std::string("secret"), std::string("se:cr:et")}) {
            EXPECT_EQ(std::string::npos, r.err.find(secret)) << c.what;
            EXPECT_EQ(std::string::npos, r.out.find(secret)) << c.what;
        }
        if (c.err.empty()) {
            expect_outcome({0, BANNER, REPORT, batch_row(5, "one"), "5\r\n"}, r, dir, c.what);
            EXPECT_EQ(ARTICLE_5, dir.read("spool/5")) << c.what;
            EXPECT_EQ(whole_log(steps), log) << c.what;
        } else {
            expect_outcome(stopped(std::string(BANNER) + "artsift: auth file \"pw\" " + c.err + "\n"), r, dir,
                           c.what);
            EXPECT_EQ(0u, log.find("missing: CAPABILITIES")) << c.what << ": never connected";
        }
    }
}

// A line without a password logs in with the user name alone; a server that asks for the
// password then stops the run, saying that the file gives none.
TEST(nntp_words, a_line_without_a_password_when_the_server_wants_one)
{
    std::vector<nntp_step> steps = up_to(login_session("joe", ""), "AUTHINFO USER joe");
    step_named(steps, "AUTHINFO USER joe").reply = "381 password please\r\n";
    scratch_dir dir;
    nntp_server server(steps);
    prepare(dir, server.address(), "/auth=pw /plainauth=yes");
    dir.write("pw", "127.0.0.1:joe:\n");
    chmod(dir.at("pw").c_str(), 0600);
    run_result r = run_artsift(dir.path(), {"cfg"});
    expect_outcome(stopped(message(server.address(), "AUTHINFO USER: 381 password please: the auth file gives no "
                                                     "password for this host")),
                   r, dir);
    EXPECT_EQ(whole_log(steps), server.finish());
}

}  // namespace
