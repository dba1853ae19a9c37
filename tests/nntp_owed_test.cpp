// End to end over NNTP, what a news server owes and what the run owes it: an article fetched into
// /dir that no script has archived yet stays deliverable when the server expires or cancels it;
// a group whose numbers fell below the saved number stops the run with the number kept; and the
// corners of a session that no other test reaches (a number repeated in a listing, a fetched
// article that cannot be written out, a server's 501 to CAPABILITIES and 281 to AUTHINFO USER,
// a name whose first address refuses).
#include "support/nntp_server.h"
#include "support/outcome.h"
#include "support/scratch.h"
#include "support/shim.h"
#include "support/test_certs.h"

#include <gtest/gtest.h>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace {

const std::string GROUP = "GROUP news.answers";
const std::string CAPS_HDR = "101 c\r\nVERSION 2\r\nREADER\r\nHDR\r\n.\r\n";
const std::string ROWS = "/group=news.answers\n/archive='a/one' /name=one\n/archive='b/two' /name=two\n";

const std::string ARTICLE_5 = "Archive-name: a/one\nSubject: one\n\nposting five\n";
const std::string ARTICLE_6 = "Archive-name: b/two\nSubject: two\n\nposting six\n";

// Writes the configuration for `server` with `extra` switches and `rows`, the last file at
// `last`, and marks spool/ as the folder of fetched articles.
void prepare(const scratch_dir &dir, const std::string &server, unsigned last, const std::string &extra = "",
             const std::string &rows = ROWS)
{
    dir.mkdir("spool");
    dir.mkdir("t");
    dir.write("spool/artsift.own", "");
    dir.write("last", std::to_string(last) + "\r\n");
    dir.write("cfg", LOCAL_SETTINGS + ("/server='" + server + "' " + extra + "\n") + rows);
}

std::string message(const nntp_server &server, const std::string &what)
{
    return std::string(BANNER) + "artsift: news server \"" + server.address() + "\": " + what + "\n";
}

// A packer for the scripts: appends the copy to the archive and removes the copy; an archive
// named in the file `fail` makes it fail.
const char PACK[] = "#!/bin/sh\n"
                    "grep -qxF -- \"$1\" fail 2>/dev/null && exit 1\n"
                    "cat -- \"$2\" >> \"$1\" && rm -- \"$2\"\n";

int run_sh(const std::string &cwd, const std::string &command)
{
    std::string line = "cd '" + cwd + "' && " + command + " >/dev/null 2>&1";
    int status = system(line.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// With /commit=batch a script whose packer fails leaves the number; the server then expires the
// article it fetched. The next run still finds the posting in its copy in /dir, so its script
// archives it, and only then is the number saved past it.
TEST(nntp_owed, a_posting_owed_by_a_failed_script_outlives_its_expiry)
{
    const std::string rows = "/group=news.answers\n/file='arch/one.zip' /archive='a/one' /name=one\n"
                             "/file='arch/two.zip' /archive='b/two' /name=two\n";
    const std::string settings = "/commit=batch /script=sh /packer='./pack'";
    scratch_dir dir;
    dir.mkdir("arch");
    dir.write("pack", PACK);
    chmod(dir.at("pack").c_str(), 0755);
    dir.write("fail", "arch/one.zip\n");

    std::vector<nntp_step> first = {{"", "200 welcome\r\n"},
                                    {"CAPABILITIES", CAPS_HDR},
                                    {GROUP, "211 2 5 6 news.answers\r\n"},
                                    {"HDR Archive-name 5-6", "225 h\r\n5 a/one\r\n6 b/two\r\n.\r\n"},
                                    {"HEAD 5", head_reply(5, "a/one")},
                                    {"HEAD 6", head_reply(6, "b/two")},
                                    {"ARTICLE 5", article_reply(5, ARTICLE_5)},
                                    {"ARTICLE 6", article_reply(6, ARTICLE_6)},
                                    {"QUIT", "205 bye\r\n"}};
    {
        nntp_server server(first);
        prepare(dir, server.address(), 2, settings, rows);
        run_result r = run_artsift(dir.path(), {"cfg"});
        EXPECT_EQ(0, r.status) << r.err;
        EXPECT_EQ("spool\\5 (a/one)\nspool\\6 (b/two)\n", r.out);
        EXPECT_EQ(whole_log(first), server.finish());
    }
    EXPECT_EQ(1, run_sh(dir.path(), "sh out.bat"));
    EXPECT_EQ("2\r\n", dir.read("last"));

    // Article 5 has expired (the low mark has passed it), 7 is new and nobody's.
    dir.write("fail", "");
    std::vector<nntp_step> second = {{"", "200 welcome\r\n"},
                                     {"CAPABILITIES", CAPS_HDR},
                                     {GROUP, "211 2 6 7 news.answers\r\n"},
                                     {"HDR Archive-name 6-7", "225 h\r\n6 b/two\r\n7 other/faq\r\n.\r\n"},
                                     {"HEAD 6", head_reply(6, "b/two")},
                                     {"ARTICLE 6", article_reply(6, ARTICLE_6)},
                                     {"QUIT", "205 bye\r\n"}};
    nntp_server server(second);
    prepare(dir, server.address(), 2, settings, rows);
    run_result r = run_artsift(dir.path(), {"cfg"});
    EXPECT_EQ(0, r.status);
    EXPECT_EQ(BANNER, r.err);
    EXPECT_EQ("spool\\6 (b/two)\nspool\\5 (a/one)\n", r.out);
    EXPECT_EQ(whole_log(second), server.finish());
    EXPECT_EQ("2\r\n", dir.read("last"));
    EXPECT_EQ(0, run_sh(dir.path(), "sh out.bat"));
    EXPECT_EQ("7\r\n", dir.read("last"));
    EXPECT_EQ(ARTICLE_5, dir.read("arch/one.zip"));
    EXPECT_EQ(ARTICLE_6 + ARTICLE_6, dir.read("arch/two.zip"));
}

// A copy in /dir above the last number stands in for an article that the server no longer gives,
// whether the low mark passed it, it was cancelled from the middle of the range, or the server
// says it is gone at HEAD or at ARTICLE. Only a copy above the last number and at most the
// group's high mark counts; one without the line matches nothing; the server's own article,
// where it still has it, is fetched over the copy.
TEST(nntp_owed, a_copy_in_dir_stands_in_for_an_article_the_server_no_longer_gives)
{
    const std::string both = "spool\\6 (b/two)\nspool\\5 (a/one)\n";
    const std::string six = "spool\\6 (b/two)\n";
    const std::string rows_both = batch_row(5, "one") + batch_row(6, "two");
    const struct {
        const char *what;
        std::string copy;  // the name of the copy in spool/
        std::string copy_text;
        unsigned last;
        std::vector<nntp_step> listing;  // from GROUP to the last ARTICLE
        std::string report, batch, saved;
    } cases[] = {
        {"below the low mark", "5", ARTICLE_5, 2,
         {{GROUP, "211 1 6 6 news.answers\r\n"},
          {"HDR Archive-name 6-6", "225 h\r\n6 b/two\r\n.\r\n"},
          {"HEAD 6", head_reply(6, "b/two")},
          {"ARTICLE 6", article_reply(6, ARTICLE_6)}},
         both, rows_both, "6\r\n"},
        {"cancelled from the middle of the range", "5", ARTICLE_5, 3,
         {{GROUP, "211 2 4 6 news.answers\r\n"},
          {"HDR Archive-name 4-6", "225 h\r\n4 other/faq\r\n6 b/two\r\n.\r\n"},
          {"HEAD 6", head_reply(6, "b/two")},
          {"ARTICLE 6", article_reply(6, ARTICLE_6)}},
         both, rows_both, "6\r\n"},
        {"gone at HEAD", "5", ARTICLE_5, 2,
         {{GROUP, "211 2 5 6 news.answers\r\n"},
          {"HDR Archive-name 5-6", "225 h\r\n5 a/one\r\n6 b/two\r\n.\r\n"},
          {"HEAD 5", "423 no such article\r\n"},
          {"HEAD 6", head_reply(6, "b/two")},
          {"ARTICLE 6", article_reply(6, ARTICLE_6)}},
         both, rows_both, "6\r\n"},
        {"gone at ARTICLE", "5", ARTICLE_5, 2,
         {{GROUP, "211 2 5 6 news.answers\r\n"},
          {"HDR Archive-name 5-6", "225 h\r\n5 a/one\r\n6 b/two\r\n.\r\n"},
          {"HEAD 5", head_reply(5, "a/one")},
          {"HEAD 6", head_reply(6, "b/two")},
          {"ARTICLE 5", "423 no such article\r\n"},
          {"ARTICLE 6", article_reply(6, ARTICLE_6)}},
         "spool\\5 (a/one)\nspool\\6 (b/two)\n", rows_both, "6\r\n"},
        {"the copy above the high mark", "9", ARTICLE_5, 2,
         {{GROUP, "211 1 6 6 news.answers\r\n"},
          {"HDR Archive-name 6-6", "225 h\r\n6 b/two\r\n.\r\n"},
          {"HEAD 6", head_reply(6, "b/two")},
          {"ARTICLE 6", article_reply(6, ARTICLE_6)}},
         six, batch_row(6, "two"), "6\r\n"},
        {"the copy at the last number", "3", ARTICLE_5, 3,
         {{GROUP, "211 1 6 6 news.answers\r\n"},
          {"HDR Archive-name 6-6", "225 h\r\n6 b/two\r\n.\r\n"},
          {"HEAD 6", head_reply(6, "b/two")},
          {"ARTICLE 6", article_reply(6, ARTICLE_6)}},
         six, batch_row(6, "two"), "6\r\n"},
        {"a copy without the line", "5", "Subject: five\n\nArchive-name b/two\n", 2,
         {{GROUP, "211 1 6 6 news.answers\r\n"},
          {"HDR Archive-name 6-6", "225 h\r\n6 b/two\r\n.\r\n"},
          {"HEAD 6", head_reply(6, "b/two")},
          {"ARTICLE 6", article_reply(6, ARTICLE_6)}},
         six, batch_row(6, "two"), "6\r\n"},
        {"the group's highest, on an empty group", "5", ARTICLE_5, 2,
         {{GROUP, "211 0 6 5 news.answers\r\n"}},
         "spool\\5 (a/one)\n", batch_row(5, "one"), "5\r\n"},
        {"a copy that the server still gives is fetched again", "5", "Archive-name: a/one\n\nan older copy\n", 2,
         {{GROUP, "211 1 5 5 news.answers\r\n"},
          {"HDR Archive-name 5-5", "225 h\r\n5 a/one\r\n.\r\n"},
          {"HEAD 5", head_reply(5, "a/one")},
          {"ARTICLE 5", article_reply(5, ARTICLE_5)}},
         "spool\\5 (a/one)\n", batch_row(5, "one"), "5\r\n"},
    };
    for (const auto &c : cases) {
        std::vector<nntp_step> steps = {{"", "200 welcome\r\n"}, {"CAPABILITIES", CAPS_HDR}};
        steps.insert(steps.end(), c.listing.begin(), c.listing.end());
        steps.push_back({"QUIT", "205 bye\r\n"});
        scratch_dir dir;
        nntp_server server(steps);
        prepare(dir, server.address(), c.last);
        dir.write("spool/" + c.copy, c.copy_text);
        run_result r = run_artsift(dir.path(), {"cfg"});
        expect_outcome({0, BANNER, c.report, c.batch, c.saved}, r, dir, c.what);
        EXPECT_EQ(whole_log(steps), server.finish()) << c.what;
        const std::string kept = c.copy_text.find("older") != std::string::npos ? ARTICLE_5 : c.copy_text;
        EXPECT_EQ(kept, dir.read("spool/" + c.copy)) << c.what;
    }
}

// A copy that cannot be read holds the saved number below it, as an unreadable spool article
// does, so that the next run tries it again.
TEST(nntp_owed, a_copy_that_cannot_be_read_holds_the_number)
{
    std::vector<nntp_step> steps = {{"", "200 welcome\r\n"},
                                    {"CAPABILITIES", CAPS_HDR},
                                    {GROUP, "211 1 6 6 news.answers\r\n"},
                                    {"HDR Archive-name 6-6", "225 h\r\n6 b/two\r\n.\r\n"},
                                    {"HEAD 6", head_reply(6, "b/two")},
                                    {"ARTICLE 6", article_reply(6, ARTICLE_6)},
                                    {"QUIT", "205 bye\r\n"}};
    scratch_dir dir;
    nntp_server server(steps);
    prepare(dir, server.address(), 2);
    dir.write("spool/5", ARTICLE_5);
    run_result r = run_artsift(dir.path(), {"cfg"}, with_shim({"SHIM_FAIL=5:open:EACCES"}));
    expect_outcome({0, std::string(BANNER) + "artsift: cannot read article \"spool/5\": Permission denied\n",
                    "spool\\6 (b/two)\n", batch_row(6, "two"), "4\r\n"},
                   r, dir);
    EXPECT_EQ(whole_log(steps), server.finish());
}

// More copies than one run looks at: the newest are judged, and the run says which are not.
TEST(nntp_owed, more_copies_than_a_run_looks_at_are_told)
{
    std::vector<nntp_step> steps = {{"", "200 welcome\r\n"},
                                    {"CAPABILITIES", CAPS_HDR},
                                    {GROUP, "211 0 1031 1030 news.answers\r\n"},
                                    {"QUIT", "205 bye\r\n"}};
    scratch_dir dir;
    nntp_server server(steps);
    prepare(dir, server.address(), 2);
    for (unsigned n = 3; n <= 1030; ++n)
        dir.write("spool/" + std::to_string(n), n == 1030 ? ARTICLE_5 : n == 4 ? ARTICLE_6 : "Subject: x\n");
    run_result r = run_artsift(dir.path(), {"cfg"});
    expect_outcome({0,
                    std::string(BANNER) + "artsift: more than 1024 articles fetched into /dir \"spool/\" lie above the "
                                          "saved number; those below 7 are not judged again\n",
                    "spool\\1030 (a/one)\n", batch_row(1030, "one"), "1030\r\n"},
                   r, dir);
    EXPECT_EQ(whole_log(steps), server.finish());
}

// A high mark below the saved number (the group renumbered, or moved to another server) stops
// the run, naming the group and both numbers and saying what to do; the number is kept. An empty
// group that gives no numbers says nothing of them.
TEST(nntp_owed, a_high_mark_below_the_saved_number_is_told)
{
    const struct {
        const char *what;
        std::string group_reply;
        std::string reason;  // "" for a run that finds nothing and says nothing
    } cases[] = {
        {"renumbered", "211 3 10 12 news.answers\r\n",
         "GROUP news.answers: the group's highest article is 12, below the saved number 5000, which is kept: if the "
         "group was renumbered or moved to this server, move the fetched articles out of /dir and run once with "
         "/nolast"},
        {"renumbered and empty", "211 0 13 12 news.answers\r\n",
         "GROUP news.answers: the group's highest article is 12, below the saved number 5000, which is kept: if the "
         "group was renumbered or moved to this server, move the fetched articles out of /dir and run once with "
         "/nolast"},
        {"an empty group without numbers", "211 0 0 0 news.answers\r\n", ""},
        {"at the saved number", "211 3 4998 5000 news.answers\r\n", ""},
    };
    for (const auto &c : cases) {
        std::vector<nntp_step> steps = {{"", "200 welcome\r\n"}, {"CAPABILITIES", CAPS_HDR}, {GROUP, c.group_reply}};
        if (c.reason.empty())
            steps.push_back({"QUIT", "205 bye\r\n"});
        scratch_dir dir;
        nntp_server server(steps);
        prepare(dir, server.address(), 5000);
        dir.write("spool/7", ARTICLE_5);
        run_result r = run_artsift(dir.path(), {"cfg"});
        const std::string err = c.reason.empty() ? std::string(BANNER) : message(server, c.reason);
        expect_outcome({1, err, "", "<missing>", "5000\r\n"}, r, dir, c.what);
        EXPECT_EQ(whole_log(steps), server.finish()) << c.what;
    }
}

// A listing line that repeats the number before it is out of order, as one below it is.
TEST(nntp_owed, a_repeated_number_in_a_listing_stops_the_run)
{
    std::vector<nntp_step> steps = {{"", "200 welcome\r\n"},
                                    {"CAPABILITIES", CAPS_HDR},
                                    {GROUP, "211 2 3 4 news.answers\r\n"},
                                    {"HDR Archive-name 3-4", "225 h\r\n3 a/one\r\n3 a/one\r\n4 a/one\r\n.\r\n"}};
    scratch_dir dir;
    nntp_server server(steps);
    prepare(dir, server.address(), 2);
    run_result r = run_artsift(dir.path(), {"cfg"});
    expect_outcome({1,
                    message(server, "HDR Archive-name 3-4: garbled reply: an article number out of order or out of "
                                    "the range asked: \"3 a/one\""),
                    "", "<missing>", "2\r\n"},
                   r, dir);
    EXPECT_EQ(whole_log(steps), server.finish());
}

// A fetched article whose last bytes cannot be written out when it is closed (a full disk, here
// a limit on the size of the run's files that the mark stays under) fails the run: no batch
// line names a file that is not there.
TEST(nntp_owed, an_article_that_cannot_be_written_out_fails_the_run)
{
    const std::string article = "Archive-name: a/one\n\n" + std::string(1000, 'x') + "\n";
    std::vector<nntp_step> steps = {{"", "200 welcome\r\n"},
                                    {"CAPABILITIES", CAPS_HDR},
                                    {GROUP, "211 1 3 3 news.answers\r\n"},
                                    {"HDR Archive-name 3-3", "225 h\r\n3 a/one\r\n.\r\n"},
                                    {"HEAD 3", head_reply(3, "a/one")},
                                    {"ARTICLE 3", article_reply(3, article)}};
    scratch_dir dir;
    nntp_server server(steps);
    prepare(dir, server.address(), 2);
    dir.remove("spool/artsift.own");
    set_child_limits({CHILD_SECONDS, 400});
    run_result r = run_artsift(dir.path(), {"cfg"});
    set_child_limits({CHILD_SECONDS, -1});
    expect_outcome({1, message(server, "ARTICLE 3: cannot write the article into /dir"), "spool\\3 (a/one)\n",
                    "<missing>", "2\r\n"},
                   r, dir);
    EXPECT_FALSE(dir.exists("spool/3"));
    EXPECT_TRUE(dir.exists("spool/artsift.own"));
    EXPECT_EQ(whole_log(steps), server.finish());
}

// The steps of a good session after the server's capabilities and the login: GROUP to QUIT.
std::vector<nntp_step> after_login(const std::string &listing_command, const std::string &listing_reply)
{
    return {{GROUP, "211 2 3 4 news.answers\r\n"},
            {listing_command, listing_reply},
            {"HEAD 3", head_reply(3, "a/one")},
            {"ARTICLE 3", article_reply(3, ARTICLE_5)},
            {"QUIT", "205 bye\r\n"}};
}

// A server that answers CAPABILITIES with 501 has none to tell: the reading commands are asked
// for with MODE READER and the header commands tried. One that answers AUTHINFO USER with 281
// has logged the user in without a password, which is then never sent.
TEST(nntp_owed, capabilities_refused_and_a_login_without_a_password)
{
    const std::string xhdr = "XHDR Archive-name 3-4";
    const std::string xhdr_reply = "221 h\r\n3 a/one\r\n4 other/faq\r\n.\r\n";
    const struct {
        const char *what;
        std::vector<nntp_step> opening;  // after the greeting, up to GROUP
        std::string listing_command, listing_reply;
        std::string extra;
    } cases[] = {
        {"CAPABILITIES answered 501",
         {{"CAPABILITIES", "501 unknown command\r\n"}, {"MODE READER", "200 reader\r\n"}}, xhdr, xhdr_reply, ""},
        {"AUTHINFO USER answered 281",
         {{"CAPABILITIES", "101 c\r\nVERSION 2\r\nREADER\r\nHDR\r\nAUTHINFO USER\r\n.\r\n"},
          {"AUTHINFO USER joe", "281 welcome\r\n"},
          {"CAPABILITIES", CAPS_HDR}},
         "HDR Archive-name 3-4", "225 h\r\n3 a/one\r\n4 other/faq\r\n.\r\n", "/auth=pw /plainauth=yes"},
    };
    for (const auto &c : cases) {
        std::vector<nntp_step> steps = {{"", "200 welcome\r\n"}};
        steps.insert(steps.end(), c.opening.begin(), c.opening.end());
        for (const nntp_step &s : after_login(c.listing_command, c.listing_reply))
            steps.push_back(s);
        scratch_dir dir;
        nntp_server server(steps);
        prepare(dir, server.address(), 2, c.extra);
        dir.write("pw", "joe\nsecret\n");
        chmod(dir.at("pw").c_str(), 0600);
        run_result r = run_artsift(dir.path(), {"cfg"});
        expect_outcome({0, BANNER, "spool\\3 (a/one)\n", batch_row(3, "one"), "4\r\n"}, r, dir, c.what);
        EXPECT_EQ(whole_log(steps), server.finish()) << c.what;
    }
}

// The capabilities that count are those the server gives once TLS is on: one that offers HDR
// only in the clear is listed with XHDR after STARTTLS.
TEST(nntp_owed, the_capabilities_read_again_after_starttls_are_used)
{
    test_identity identity;
    ASSERT_TRUE(make_test_identity(&identity));
    std::vector<nntp_step> steps = {{"", "200 welcome\r\n"},
                                    {"CAPABILITIES", "101 c\r\nVERSION 2\r\nREADER\r\nHDR\r\nSTARTTLS\r\n.\r\n"},
                                    {"STARTTLS", "382 go ahead\r\n" + std::string(START_TLS)},
                                    {"CAPABILITIES", "101 c\r\nVERSION 2\r\nREADER\r\n.\r\n"}};
    for (const nntp_step &s : after_login("XHDR Archive-name 3-4", "221 h\r\n3 a/one\r\n4 other/faq\r\n.\r\n"))
        steps.push_back(s);
    scratch_dir dir;
    nntp_server server(steps, identity);
    prepare(dir, server.address(), 2, "/tls=starttls /cafile='ca.pem'");
    dir.write("ca.pem", identity.ca);
    run_result r = run_artsift(dir.path(), {"cfg"});
    expect_outcome({0, BANNER, "spool\\3 (a/one)\n", batch_row(3, "one"), "4\r\n"}, r, dir);
    EXPECT_EQ(whole_log(steps), server.finish());
}

// A loopback port of IPv6 that refuses every connection while the object lives: a socket bound
// to it that never listens; 0 where the host has no IPv6 loopback, which refuses all the same.
struct refusing_port6 {
    int fd = -1;
    unsigned port = 0;
    refusing_port6()
    {
        fd = socket(AF_INET6, SOCK_STREAM, 0);
        sockaddr_in6 a = {};
        a.sin6_family = AF_INET6;
        a.sin6_addr = in6addr_loopback;
        socklen_t len = sizeof a;
        if (fd < 0 || bind(fd, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0 ||
            getsockname(fd, reinterpret_cast<sockaddr *>(&a), &len) != 0)
            return;
        port = ntohs(a.sin6_port);
    }
    ~refusing_port6()
    {
        if (fd >= 0)
            close(fd);
    }
    refusing_port6(const refusing_port6 &) = delete;
    refusing_port6 &operator=(const refusing_port6 &) = delete;
};

// A name that resolves to ::1 first and then to 127.0.0.1, with the server on 127.0.0.1 only:
// the refused first address is passed for the next, which connects.
TEST(nntp_owed, a_name_whose_first_address_refuses_connects_to_the_next)
{
    refusing_port6 refusing;
    std::vector<nntp_step> steps = {{"", "200 welcome\r\n"},
                                    {"CAPABILITIES", CAPS_HDR}};
    for (const nntp_step &s : after_login("HDR Archive-name 3-4", "225 h\r\n3 a/one\r\n4 other/faq\r\n.\r\n"))
        steps.push_back(s);
    scratch_dir dir;
    nntp_server server(steps);
    prepare(dir, "both.test:" + std::to_string(server.port()), 2);
    const std::string resolve = "SHIM_RESOLVE=both.test:" + std::to_string(refusing.port);
    run_result r = run_artsift(dir.path(), {"cfg"}, with_shim({resolve}));
    expect_outcome({0, BANNER, "spool\\3 (a/one)\n", batch_row(3, "one"), "4\r\n"}, r, dir);
    EXPECT_EQ(whole_log(steps), server.finish());
}

}  // namespace
