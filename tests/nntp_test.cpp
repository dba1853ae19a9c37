// End to end over NNTP: whole runs of the built program against the scripted news server, with
// the report, the batch file, the last file and the fetched articles compared byte for byte.
// Every kind of server (HDR, XHDR, OVER, HEAD only, one from before CAPABILITIES) must give the
// same outputs; a connection dropped at any step, a garbled or hostile reply and a server that
// never answers must stop the run with the step named, the number unchanged, no batch file and
// nothing written but numbered files in /dir and, before the first of them, the folder's mark.
#include "support/nntp_server.h"
#include "support/outcome.h"
#include "support/refusing_port.h"
#include "support/scratch.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

namespace {

const std::string GROUP = "GROUP news.answers";
const std::string GROUP_REPLY = "211 4 3 6 news.answers\r\n";
const std::string CONFIG_ROWS = "/group=news.answers\n/archive='a/one' /name=one\n/archive='b/two' /name=two\n";

// The articles of the group as posted (LF line ends), with lines that start with a dot and one
// that is a lone dot, which the server doubles.
const std::string ARTICLE_5 = "Archive-name: a/one\nSubject: one\n\n.hidden\n.\nend of one\n";
// A body line longer than any reply line, one that fills the line buffer exactly, and one whose
// CR falls just past it, are written through whole.
const std::string ARTICLE_6 = "Archive-name: b/two\nSubject: two\n\n" + std::string(20000, 'l') + "\n" +
                              std::string(8192, 'e') + "\n" + std::string(8191, 'r') + "\n.." +
                              std::string(9000, 'd') + "\nbody of two\n";

// After a header command: the header of every article whose value a row asks for, or that has
// none, and the body of the one whose header leaves it open.
std::vector<nntp_step> judging_steps()
{
    return {{"HEAD 3", head_reply(3, "a/one")},
            {"HEAD 4", head_reply(4, "")},
            {"HEAD 5", head_reply(5, "a/one")},
            {"HEAD 6", head_reply(6, "b/two")},
            {"BODY 4", body_reply(4, "nothing to archive\n")}};
}

// Returns `steps` with `more` after them.
std::vector<nntp_step> then(std::vector<nntp_step> steps, const std::vector<nntp_step> &more)
{
    steps.insert(steps.end(), more.begin(), more.end());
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

// How a server lists the Archive-name of the range.
enum listing { BY_HDR, BY_XHDR, BY_OVER, BY_HEAD, BEFORE_CAPABILITIES, AFTER_MODE_READER, OVER_WITHOUT_THE_HEADER };

std::vector<nntp_step> listing_steps(listing how)
{
    const std::string caps = "101 capabilities\r\nVERSION 2\r\nREADER\r\n";
    const std::string xhdr_unknown = "500 what?\r\n";
    switch (how) {
    case BY_HDR:
        return then({{"CAPABILITIES", caps + "HDR\r\nOVER\r\n.\r\n"},
                     {GROUP, GROUP_REPLY},
                     {"HDR Archive-name 3-6", "225 headers\r\n3 a/one\r\n4 \r\n5 a/one\r\n6 b/two\r\n.\r\n"}},
                    judging_steps());
    case BY_XHDR:
        return then({{"CAPABILITIES", caps + ".\r\n"},
                     {GROUP, GROUP_REPLY},
                     {"XHDR Archive-name 3-6",
                      "221 headers\r\n3 a/one\r\n4 (none)\r\n5 a/one\r\n6 b/two\r\n.\r\n"}},
                    judging_steps());
    case BY_OVER:
        return then({{"CAPABILITIES", caps + "OVER\r\n.\r\n"},
                {GROUP, GROUP_REPLY},
                {"XHDR Archive-name 3-6", xhdr_unknown},
                {"LIST OVERVIEW.FMT", "215 format\r\nSubject:\r\nFrom:\r\nDate:\r\nMessage-ID:\r\nReferences:\r\n"
                                      ":bytes\r\n:lines\r\nArchive-name:full\r\n.\r\n"},
                {"OVER 3-6", "224 overview\r\n3\ts\tf\td\t<m3@test>\t\t10\t1\tArchive-name: a/one\r\n"
                             "4\ts\tf\td\t<m4@test>\t\t10\t1\t\r\n"
                             "5\ts\tf\td\t<m5@test>\t\t10\t1\tArchive-name: a/one\r\n"
                             "6\ts\tf\td\t<m6@test>\t\t10\t1\tArchive-name: b/two\r\n.\r\n"}},
                    judging_steps());
    case BY_HEAD:
        return {{"CAPABILITIES", caps + ".\r\n"},
                {GROUP, GROUP_REPLY},
                {"XHDR Archive-name 3-6", xhdr_unknown},
                {"HEAD 3", head_reply(3, "a/one")},
                {"HEAD 4", "423 no such article\r\n"},
                {"HEAD 5", head_reply(5, "a/one")},
                {"HEAD 6", head_reply(6, "b/two")}};
    case OVER_WITHOUT_THE_HEADER:
        return {{"CAPABILITIES", caps + "OVER\r\n.\r\n"},
                {GROUP, GROUP_REPLY},
                {"XHDR Archive-name 3-6", xhdr_unknown},
                {"LIST OVERVIEW.FMT", "215 format\r\nSubject:\r\nFrom:\r\nDate:\r\nMessage-ID:\r\nReferences:\r\n"
                                      ":bytes\r\n:lines\r\nXref:full\r\n.\r\n"},
                {"HEAD 3", head_reply(3, "a/one")},
                {"HEAD 4", head_reply(4, "")},
                {"HEAD 5", head_reply(5, "a/one")},
                {"HEAD 6", head_reply(6, "b/two")},
                {"BODY 4", body_reply(4, "nothing to archive\n")}};
    case AFTER_MODE_READER:
        return then({{"CAPABILITIES", "101 capabilities\r\nVERSION 2\r\nMODE-READER\r\n.\r\n"},
                     {"MODE READER", "200 reader\r\n"},
                     {"CAPABILITIES", caps + "HDR\r\n.\r\n"},
                     {GROUP, GROUP_REPLY},
                     {"HDR Archive-name 3-6", "225 headers\r\n3 a/one\r\n4 \r\n5 a/one\r\n6 b/two\r\n.\r\n"}},
                    judging_steps());
    case BEFORE_CAPABILITIES:
        return then({{"CAPABILITIES", "500 what?\r\n"},
                     {"MODE READER", "200 reader\r\n"},
                     {GROUP, GROUP_REPLY},
                     {"XHDR Archive-name 3-6",
                      "221 headers\r\n3 a/one\r\n4 (none)\r\n5 a/one\r\n6 b/two\r\n.\r\n"}},
                    judging_steps());
    }
    return {};
}

// A whole good session: the greeting, the listing, the two articles the rows found, and QUIT.
std::vector<nntp_step> good_session(listing how = BY_HDR)
{
    std::vector<nntp_step> steps = {{"", "200 welcome\r\n"}};
    for (const nntp_step &s : listing_steps(how))
        steps.push_back(s);
    steps.push_back({"ARTICLE 5", article_reply(5, ARTICLE_5)});
    steps.push_back({"ARTICLE 6", article_reply(6, ARTICLE_6)});
    steps.push_back({"QUIT", "205 bye\r\n"});
    return steps;
}

const char GOOD_REPORT[] = "spool\\3 (a/one)\nspool\\5 (a/one)\nspool\\6 (b/two)\n";

// Writes the configuration for `server` with `extra` switches, and the last file at 2.
void prepare(const scratch_dir &dir, const std::string &server, const std::string &extra = "")
{
    dir.mkdir("spool");
    dir.mkdir("t");
    dir.write("last", "2\r\n");
    dir.write("cfg", LOCAL_SETTINGS + ("/server='" + server + "' " + extra + "\n") + CONFIG_ROWS);
}

// Every entry of the scratch directory and of spool/: a run may write only numbered files there.
std::vector<std::string> entries(const scratch_dir &dir)
{
    std::vector<std::string> all = dir.list();
    for (const std::string &name : dir.list("spool"))
        all.push_back("spool/" + name);
    return all;
}

std::string message(const nntp_server &server, const std::string &what)
{
    return std::string(BANNER) + "artsift: news server \"" + server.address() + "\": " + what + "\n";
}

// Every kind of server gives the same report, batch file, last file and fetched articles.
TEST(nntp_runs, every_listing_gives_the_same_outputs)
{
    const struct {
        const char *what;
        listing how;
    } cases[] = {
        {"HDR", BY_HDR}, {"XHDR", BY_XHDR}, {"OVER", BY_OVER}, {"HEAD", BY_HEAD},
        {"before CAPABILITIES", BEFORE_CAPABILITIES}, {"after MODE READER", AFTER_MODE_READER},
        {"OVER without the header, so HEAD", OVER_WITHOUT_THE_HEADER},
    };
    for (const auto &c : cases) {
        scratch_dir dir;
        std::vector<nntp_step> steps = good_session(c.how);
        nntp_server server(steps);
        prepare(dir, server.address());
        run_result r = run_artsift(dir.path(), {"cfg"});
        expect_outcome({0, BANNER, GOOD_REPORT, batch_row(5, "one") + batch_row(6, "two"), "6\r\n"}, r, dir, c.what);
        EXPECT_EQ(ARTICLE_5, dir.read("spool/5")) << c.what;
        EXPECT_EQ(ARTICLE_6, dir.read("spool/6")) << c.what;
        EXPECT_EQ((std::vector<std::string>{"cfg", "last", "last.lock", "out.bat", "spool", "t", "spool/5", "spool/6",
                                            "spool/artsift.own"}),
                  entries(dir))
            << c.what;
        EXPECT_EQ(whole_log(steps), server.finish()) << c.what;
    }
}

// An article fetched over an older copy replaces it whole; the last number bounds the range.
TEST(nntp_runs, range_starts_above_the_last_number_and_copies_are_replaced)
{
    scratch_dir dir;
    std::vector<nntp_step> steps = {
        {"", "201 no posting\r\n"},
        {"CAPABILITIES", "101 c\r\nVERSION 2\r\nREADER\r\nHDR\r\n.\r\n"},
        {GROUP, GROUP_REPLY},
        {"HDR Archive-name 5-6", "225 h\r\n5 a/one\r\n6 other\r\n.\r\n"},
        {"HEAD 5", head_reply(5, "a/one")},
        {"ARTICLE 5", article_reply(5, ARTICLE_5)},
        {"QUIT", "205 bye\r\n"},
    };
    nntp_server server(steps);
    prepare(dir, server.address());
    dir.write("last", "4\r\n");
    dir.write("spool/artsift.own", "");
    dir.write("spool/5", "an older and much longer copy of the article that must not survive\n");
    run_result r = run_artsift(dir.path(), {"cfg"});
    expect_outcome({0, BANNER, "spool\\5 (a/one)\n", batch_row(5, "one"), "6\r\n"}, r, dir);
    EXPECT_EQ(ARTICLE_5, dir.read("spool/5"));
    EXPECT_EQ(whole_log(steps), server.finish());
}

// Returns `count` header lines that no row asks for, each `width` bytes long before its line end.
std::string filler(int count, size_t width = 12)
{
    std::string text;
    for (int i = 0; i < count; ++i) {
        std::string line = "X-Line-" + std::to_string(i) + ": ";
        text += line + std::string(width > line.size() ? width - line.size() : 0, 'x') + "\n";
    }
    return text;
}

// An article is judged by its first 49 lines, header and body alike, as a spool file of it is:
// over NNTP the header command settles what it can, HEAD and BODY the rest, and the run gives
// what a run on a spool holding the article gives.
TEST(nntp_runs, an_article_is_judged_by_its_first_49_lines_as_on_the_spool)
{
    const std::string head3 = "From: a@b\nSubject: s\nMessage-ID: <m3@test>\n";  // lines 1 to 3
    const std::string line = "Archive-name: a/one\n";
    const struct {
        const char *what;
        std::string header;  // without the empty line after it, which is a line of its own
        std::string body;
        bool head, body_read, found;
    } cases[] = {
        {"at the body's first line", head3, line + "text\n", true, true, true},
        {"at line 49, in the body", head3, filler(44) + line, true, true, true},
        {"at line 50, in the body", head3, filler(45) + line, true, true, false},
        {"at line 49, in the header", filler(48) + line, "text\n", true, false, true},
        {"in a header so long that it falls below line 49", filler(49) + line, line, true, false, false},
        {"in the body after a header of 48 lines", filler(48), line, true, false, false},
        {"nowhere", head3, filler(10), true, true, false},
        {"a header's value no row asks for comes first", head3 + "Archive-name: other/faq\n", line, false, false,
         false},
        {"long body lines count in pieces, up to line 49", head3, filler(22, 600) + line, true, true, true},
        {"long body lines count in pieces, past line 49", head3, filler(23, 600) + line, true, true, false},
    };
    for (const auto &c : cases) {
        const std::string article = c.header + "\n" + c.body;
        std::string value;
        size_t at = c.header.find(line);
        if (at == 0 || (at != std::string::npos && c.header[at - 1] == '\n'))
            value = "a/one";
        if (c.header.find("Archive-name: other/faq") != std::string::npos)
            value = "other/faq";

        scratch_dir spool;
        spool.mkdir("spool");
        spool.mkdir("t");
        spool.write("last", "2\r\n");
        spool.write("spool/3", article);
        spool.write("cfg", LOCAL_SETTINGS + std::string("/archive='a/one' /name=one\n"));
        run_result on_spool = run_artsift(spool.path(), {"cfg"});

        std::vector<nntp_step> steps = {{"", "200 welcome\r\n"},
                                        {"CAPABILITIES", "101 c\r\nVERSION 2\r\nREADER\r\nHDR\r\n.\r\n"},
                                        {GROUP, "211 1 3 3 news.answers\r\n"},
                                        {"HDR Archive-name 3-3", "225 h\r\n3 " + value + "\r\n.\r\n"}};
        if (c.head)
            steps.push_back({"HEAD 3", "221 3 <m3@test>\r\n" + on_the_wire(c.header) + ".\r\n"});
        if (c.body_read)
            steps.push_back({"BODY 3", body_reply(3, c.body)});
        if (c.found)
            steps.push_back({"ARTICLE 3", article_reply(3, article)});
        steps.push_back({"QUIT", "205 bye\r\n"});
        scratch_dir dir;
        nntp_server server(steps);
        prepare(dir, server.address());
        run_result r = run_artsift(dir.path(), {"cfg"});
        const run_outcome want = {c.found ? 0 : 1, BANNER, c.found ? "spool\\3 (a/one)\n" : "",
                                  c.found ? batch_row(3, "one") : "<missing>", "3\r\n"};
        expect_outcome(want, on_spool, spool, std::string(c.what) + ", on the spool");
        expect_outcome(want, r, dir, c.what);
        EXPECT_EQ(whole_log(steps), server.finish()) << c.what;
        EXPECT_EQ(c.found ? article : "<missing>", dir.read("spool/3")) << c.what;
    }
}

// A server whose ARTICLE gives another article than its listing judged: the fetched article is
// judged by the same rule before the batch file uses it, passed over with a message when it no
// longer gives the row's archive, and the row falls back to the next newest article listed with
// that archive (fetched and judged in turn), or finds nothing.
TEST(nntp_runs, a_fetched_article_that_changed_is_passed_over)
{
    const std::string other = "Subject: one\nArchive-name: other/faq\n\nbody\n";
    const std::string too_low = filler(49) + "Archive-name: a/one\n\nbody\n";
    const struct {
        const char *what;
        std::string article_5;
        bool three_changed;
        std::string batch;
    } cases[] = {
        {"another archive", other, false, batch_row(3, "one") + batch_row(6, "two")},
        {"the line past line 49", too_low, false, batch_row(3, "one") + batch_row(6, "two")},
        {"and the one before it too", other, true, batch_row(6, "two")},
    };
    for (const auto &c : cases) {
        std::vector<nntp_step> steps = good_session(BY_HDR);
        step_named(steps, "ARTICLE 5").reply = article_reply(5, c.article_5);
        // The fallback is asked for after the articles the rows found, which go out together.
        std::vector<nntp_step> more = {{"ARTICLE 3", article_reply(3, c.three_changed ? other : ARTICLE_5)}};
        steps.insert(steps.end() - 1, more.begin(), more.end());
        scratch_dir dir;
        nntp_server server(steps);
        prepare(dir, server.address());
        run_result r = run_artsift(dir.path(), {"cfg"});
        std::string err = std::string(BANNER) + "artsift: article \"spool/5\" as fetched has no Archive-name a/one; passed over\n";
        if (c.three_changed)
            err += "artsift: article \"spool/3\" as fetched has no Archive-name a/one; passed over\n";
        expect_outcome({0, err, GOOD_REPORT, c.batch, "6\r\n"}, r, dir, c.what);
        EXPECT_EQ(whole_log(steps), server.finish()) << c.what;
    }
}

// With 16-bit numbers a group past 65535 is told as the server's, once, and its numbers past
// 65535 are not taken (65537 is not article 1); the saved number stays below them.
TEST(nntp_runs, numbers_past_65535_are_told_as_the_groups)
{
    scratch_dir dir;
    std::vector<nntp_step> steps = {
        {"", "200 welcome\r\n"},
        {"CAPABILITIES", "101 c\r\nVERSION 2\r\nREADER\r\nHDR\r\n.\r\n"},
        {GROUP, "211 4 65534 65537 news.answers\r\n"},
        {"HDR Archive-name 65534-65537", "225 h\r\n65534 a/one\r\n65535 \r\n65536 a/one\r\n65537 b/two\r\n.\r\n"},
        {"HEAD 65534", head_reply(65534, "a/one")},
        {"HEAD 65535", head_reply(65535, "")},
        {"HEAD 65536", head_reply(65536, "a/one")},
        {"HEAD 65537", head_reply(65537, "b/two")},
        {"BODY 65535", body_reply(65535, "x\n")},
        {"ARTICLE 65534", article_reply(65534, ARTICLE_5)},
        {"QUIT", "205 bye\r\n"},
    };
    nntp_server server(steps);
    prepare(dir, server.address());
    dir.write("last", "65533\r\n");
    run_result r = run_artsift(dir.path(), {"cfg"});
    expect_outcome({0,
                    std::string(BANNER) + "artsift: group \"news.answers\" on news server \"" + server.address() +
                        "\" holds article numbers above 65535; use /numbers=32\n",
                    "spool\\65534 (a/one)\n", batch_row(65534, "one"), "65535\r\n"},
                   r, dir);
    EXPECT_EQ(whole_log(steps), server.finish());
}

// HEAD per article over a range of 300 articles sends every command before it reads a reply,
// and reads every reply in order.
TEST(nntp_runs, head_per_article_over_a_wide_range)
{
    std::vector<nntp_step> steps = {{"", "200 welcome\r\n"},
                                    {"CAPABILITIES", "101 c\r\nVERSION 2\r\nREADER\r\n.\r\n"},
                                    {GROUP, "211 300 3 302 news.answers\r\n"},
                                    {"XHDR Archive-name 3-302", "500 what?\r\n"}};
    for (unsigned n = 3; n <= 302; ++n) {
        std::string reply = n == 5 ? head_reply(5, "a/one") : n == 302 ? head_reply(302, "b/two") : n % 3 == 0
                                                                                                 ? head_reply(n, "")
                                                                                                 : "423 gone\r\n";
        steps.push_back({"HEAD " + std::to_string(n), reply});
    }
    // The articles without the line in their header have their body read, in order.
    for (unsigned n = 3; n < 302; n += 3)
        steps.push_back({"BODY " + std::to_string(n), body_reply(n, "body\n")});
    steps.push_back({"ARTICLE 5", article_reply(5, ARTICLE_5)});
    steps.push_back({"ARTICLE 302", article_reply(302, ARTICLE_6)});
    steps.push_back({"QUIT", "205 bye\r\n"});
    scratch_dir dir;
    nntp_server server(steps);
    prepare(dir, server.address());
    run_result r = run_artsift(dir.path(), {"cfg"});
    expect_outcome({0, BANNER, "spool\\5 (a/one)\nspool\\302 (b/two)\n", batch_row(5, "one") + batch_row(302, "two"),
                    "302\r\n"},
                   r, dir);
    EXPECT_EQ(ARTICLE_6, dir.read("spool/302"));
    EXPECT_EQ(whole_log(steps), server.finish());
}

// A group with nothing above the last number is not listed; the run finds nothing, as on a spool.
TEST(nntp_runs, nothing_new_asks_for_nothing)
{
    const struct {
        const char *what;
        std::string group_reply;
    } cases[] = {
        {"an empty group", "211 0 0 0 news.answers\r\n"},
        {"an empty group, low above high", "211 0 7 6 news.answers\r\n"},
        {"nothing above the last number", "211 2 1 2 news.answers\r\n"},
    };
    for (const auto &c : cases) {
        std::vector<nntp_step> steps = {{"", "200 welcome\r\n"},
                                        {"CAPABILITIES", "101 c\r\nVERSION 2\r\nREADER\r\nHDR\r\n.\r\n"},
                                        {GROUP, c.group_reply},
                                        {"QUIT", "205 bye\r\n"}};
        scratch_dir dir;
        nntp_server server(steps);
        prepare(dir, server.address());
        run_result r = run_artsift(dir.path(), {"cfg"});
        expect_outcome({1, BANNER, "", "<missing>", "2\r\n"}, r, dir, c.what);
        EXPECT_EQ(whole_log(steps), server.finish()) << c.what;
    }
}

// A server that closes the connection at QUIT has given every article already: nothing is lost.
TEST(nntp_runs, a_drop_at_quit_loses_nothing)
{
    std::vector<nntp_step> steps = good_session(BY_HDR);
    steps.back().reply = DROP;
    scratch_dir dir;
    nntp_server server(steps);
    prepare(dir, server.address());
    run_result r = run_artsift(dir.path(), {"cfg"});
    expect_outcome({0, BANNER, GOOD_REPORT, batch_row(5, "one") + batch_row(6, "two"), "6\r\n"}, r, dir);
    EXPECT_EQ(whole_log(steps), server.finish());
}

// STARTTLS that the server refuses stops the run: the session never goes on in the clear.
TEST(nntp_faults, starttls_refused_stops_the_run)
{
    std::vector<nntp_step> steps = {{"", "200 welcome\r\n"},
                                    {"CAPABILITIES", "101 c\r\nVERSION 2\r\nREADER\r\nSTARTTLS\r\n.\r\n"},
                                    {"STARTTLS", "580 cannot start TLS\r\n"}};
    scratch_dir dir;
    nntp_server server(steps);
    prepare(dir, server.address(), "/tls=starttls");
    run_result r = run_artsift(dir.path(), {"cfg"});
    expect_outcome({1, message(server, "STARTTLS: 580 cannot start TLS"), "", "<missing>", "2\r\n"}, r, dir);
    EXPECT_EQ(whole_log(steps), server.finish());
}

// A session with a login: the good HDR session with AUTHINFO after CAPABILITIES.
std::vector<nntp_step> login_session()
{
    std::vector<nntp_step> good = good_session(BY_HDR);
    std::vector<nntp_step> steps = {good[0],
                                    {"CAPABILITIES", "101 c\r\nVERSION 2\r\nREADER\r\nHDR\r\nAUTHINFO USER\r\n.\r\n"},
                                    {"AUTHINFO USER joe", "381 password\r\n"},
                                    {"AUTHINFO PASS secret", "281 welcome\r\n"},
                                    good[1]};
    steps.insert(steps.end(), good.begin() + 2, good.end());
    return steps;
}

// The connection dropped at each step of every kind of session in turn, at the start of its
// reply and after its first line: the step is named (a login's without its argument), the report
// is what came before, nothing is saved, there is no batch file, and the only file written is an
// article fetched whole before the drop.
TEST(nntp_faults, a_drop_at_every_step_names_it)
{
    const struct {
        const char *what;
        std::vector<nntp_step> session;
    } sessions[] = {
        {"HDR", good_session(BY_HDR)}, {"XHDR", good_session(BY_XHDR)}, {"OVER", good_session(BY_OVER)},
        {"HEAD", good_session(BY_HEAD)}, {"before CAPABILITIES", good_session(BEFORE_CAPABILITIES)},
        {"after MODE READER", good_session(AFTER_MODE_READER)}, {"login", login_session()},
    };
    for (const auto &session : sessions) {
        // QUIT, the last step, loses nothing (a_drop_at_quit_loses_nothing).
        for (size_t k = 0; k + 1 < session.session.size(); ++k) {
            const std::string command = session.session[k].command;
            const std::string step = k == 0 ? "greeting" : command.compare(0, 9, "AUTHINFO ") == 0 ? command.substr(0, 13)
                                                                                                  : command;
            for (int midway = 0; midway < 2; ++midway) {
                std::vector<nntp_step> steps = session.session;
                const std::string reply = steps[k].reply;
                steps[k].reply = midway ? reply.substr(0, reply.find('\n') + 1) + DROP : DROP;
                if (midway && steps[k].reply == reply + DROP)
                    continue;
                std::string what = std::string(session.what) + ", " + step + (midway ? " midway" : "");
                scratch_dir dir;
                nntp_server server(steps);
                prepare(dir, server.address(), session.what == std::string("login") ? "/auth=pw /plainauth=yes" : "");
                dir.write("pw", "joe\nsecret\n");
                chmod(dir.at("pw").c_str(), 0600);
                run_result r = run_artsift(dir.path(), {"cfg"});
                EXPECT_EQ(1, r.status) << what;
                EXPECT_EQ(message(server, step + ": the server closed the connection"), r.err) << what;
                EXPECT_EQ(0u, std::string(GOOD_REPORT).find(r.out)) << what << ": " << r.out;
                EXPECT_EQ("<missing>", dir.read("out.bat")) << what;
                EXPECT_EQ("2\r\n", dir.read("last")) << what;
                for (const std::string &name : entries(dir))
                    EXPECT_TRUE(name == "cfg" || name == "last" || name == "last.lock" || name == "pw" ||
                                name == "spool" || name == "t" || (command == "ARTICLE 6" && name == "spool/5") ||
                                (command.compare(0, 8, "ARTICLE ") == 0 && name == "spool/artsift.own"))
                        << what << ": " << name;
            }
        }
    }
}

// Replies that are garbled or hostile stop the run at their step, and write nothing outside /dir.
TEST(nntp_faults, garbled_and_hostile_replies_stop_the_run)
{
    const std::string huge = "211 " + std::string(100000, 'x');
    const struct {
        const char *what;
        const char *step;  // the command of the HDR session whose reply is replaced ("": the greeting)
        std::string reply;
        std::string reason;
        std::string report;  // what the report gave before the stop
    } cases[] = {
        {"greeting garbage", "", "hello there\r\n", "greeting: garbled reply: \"hello there\"", ""},
        {"greeting refusal", "", "502 go away\r\n", "greeting: 502 go away", ""},
        {"no such group", "GROUP news.answers", "411 no such group\r\n", "GROUP news.answers: 411 no such group", ""},
        {"group numbers garbled", "GROUP news.answers", "211 4 3 x news.answers\r\n",
         "GROUP news.answers: garbled reply: \"211 4 3 x news.answers\"", ""},
        {"a control byte shown safely", "GROUP news.answers", "411 no\x1b[2J group\r\n", "GROUP news.answers: 411 no?[2J group", ""},
        {"a huge status line", "GROUP news.answers", huge + "\r\n",
         "GROUP news.answers: garbled reply: a line longer than 8191 bytes: \"211 " + std::string(156, 'x') +
             "...\"",
         ""},
        {"a path as the number", "HDR Archive-name 3-6", "225 h\r\n../x a/one\r\n.\r\n",
         "HDR Archive-name 3-6: garbled reply: \"./x a/one\"", ""},
        {"a path after a number", "HDR Archive-name 3-6", "225 h\r\n12/../../etc a/one\r\n.\r\n",
         "HDR Archive-name 3-6: garbled reply: \"12/../../etc a/one\"", ""},
        {"a number with a leading zero", "HDR Archive-name 3-6", "225 h\r\n05 a/one\r\n.\r\n",
         "HDR Archive-name 3-6: garbled reply: \"05 a/one\"", ""},
        {"a number above the range", "HDR Archive-name 3-6", "225 h\r\n7 a/one\r\n.\r\n",
         "HDR Archive-name 3-6: garbled reply: an article number out of order or out of the range asked: \"7 a/one\"",
         ""},
        {"numbers out of order", "HDR Archive-name 3-6", "225 h\r\n5 a/one\r\n3 a/one\r\n.\r\n",
         "HDR Archive-name 3-6: garbled reply: an article number out of order or out of the range asked: \"3 a/one\"",
         ""},
        {"HDR refused", "HDR Archive-name 3-6", "503 no overview\r\n", "HDR Archive-name 3-6: 503 no overview", ""},
        {"a wrong article", "ARTICLE 5", article_reply(6, ARTICLE_6),
         "ARTICLE 5: garbled reply: not the article asked for: \"220 6 <m6@test>\"", GOOD_REPORT},
        {"an article refused", "ARTICLE 5", "502 no permission\r\n", "ARTICLE 5: 502 no permission", GOOD_REPORT},
    };
    for (const auto &c : cases) {
        std::vector<nntp_step> steps = good_session(BY_HDR);
        step_named(steps, c.step).reply = c.reply;
        scratch_dir dir;
        nntp_server server(steps);
        prepare(dir, server.address());
        run_result r = run_artsift(dir.path(), {"cfg"});
        expect_outcome({1, message(server, c.reason), c.report, "<missing>", "2\r\n"}, r, dir, c.what);
        std::vector<std::string> written = {"cfg", "last", "last.lock", "spool", "t"};
        if (std::string(c.step).rfind("ARTICLE", 0) == 0)
            written.push_back("spool/artsift.own");
        EXPECT_EQ(written, entries(dir)) << c.what;
    }
}

// The same for the other listings: an overview line short of its field, a HEAD of another article.
TEST(nntp_faults, garbled_listings_stop_the_run)
{
    const struct {
        const char *what;
        listing how;
        const char *step;
        std::string reply;
        std::string reason;
    } cases[] = {
        {"an overview line short of the field", BY_OVER, "OVER 3-6", "224 overview\r\n3\ts\tf\r\n.\r\n",
         "OVER 3-6: garbled reply: an overview line without the Archive-name field: \"3?s?f\""},
        {"an overview line with a path", BY_OVER, "OVER 3-6", "224 overview\r\n12/../../etc\ts\r\n.\r\n",
         "OVER 3-6: garbled reply: \"12/../../etc?s\""},
        {"a HEAD of another article", BY_HEAD, "HEAD 3", head_reply(4, "a/one"),
         "HEAD 3: garbled reply: not the article asked for: \"221 4 <m4@test>\""},
        {"a HEAD refused", BY_HEAD, "HEAD 3", "502 no\r\n", "HEAD 3: 502 no"},
        {"XHDR refused otherwise than unknown", BY_XHDR, "XHDR Archive-name 3-6", "502 no\r\n", "XHDR Archive-name 3-6: 502 no"},
        {"a header block cut by garbage", BY_XHDR, "XHDR Archive-name 3-6", "221 h\r\n3 a/one\r\nzzz\r\n.\r\n",
         "XHDR Archive-name 3-6: garbled reply: \"zzz\""},
    };
    for (const auto &c : cases) {
        std::vector<nntp_step> steps = good_session(c.how);
        step_named(steps, c.step).reply = c.reply;
        scratch_dir dir;
        nntp_server server(steps);
        prepare(dir, server.address());
        run_result r = run_artsift(dir.path(), {"cfg"});
        EXPECT_EQ(1, r.status) << c.what;
        EXPECT_EQ(message(server, c.reason), r.err) << c.what;
        EXPECT_EQ("<missing>", dir.read("out.bat")) << c.what;
        EXPECT_EQ("2\r\n", dir.read("last")) << c.what;
        EXPECT_EQ((std::vector<std::string>{"cfg", "last", "last.lock", "spool", "t"}), entries(dir)) << c.what;
    }
}

// A server that never answers is given up on after /timeout, with the step named.
TEST(nntp_faults, a_server_that_never_answers_times_out)
{
    for (const std::string command : {"", "HDR Archive-name 3-6"}) {
        std::vector<nntp_step> steps = good_session(BY_HDR);
        step_named(steps, command).reply = HANG;
        scratch_dir dir;
        nntp_server server(steps);
        prepare(dir, server.address(), "/timeout=1");
        run_result r = run_artsift(dir.path(), {"cfg"});
        std::string step = command.empty() ? "greeting" : command;
        expect_outcome({1, message(server, step + ": no answer within 1 s"), "", "<missing>", "2\r\n"}, r, dir, step);
    }
}

// An article the server says has gone (423) is passed over, at HEAD and BODY as at ARTICLE.
TEST(nntp_runs, an_article_gone_is_passed_over)
{
    const struct {
        const char *step;
        std::string report;
        std::string batch;
    } cases[] = {
        {"ARTICLE 5", GOOD_REPORT, batch_row(6, "two")},
        {"HEAD 5", "spool\\3 (a/one)\nspool\\6 (b/two)\n", batch_row(3, "one") + batch_row(6, "two")},
        {"BODY 4", GOOD_REPORT, batch_row(5, "one") + batch_row(6, "two")},
    };
    for (const auto &c : cases) {
        std::vector<nntp_step> steps = good_session(BY_HDR);
        step_named(steps, c.step).reply = "423 no such article\r\n";
        if (c.step == std::string("HEAD 5"))
            step_named(steps, "ARTICLE 5") = {"ARTICLE 3", article_reply(3, ARTICLE_5)};
        scratch_dir dir;
        nntp_server server(steps);
        prepare(dir, server.address());
        run_result r = run_artsift(dir.path(), {"cfg"});
        expect_outcome({0, BANNER, c.report, c.batch, "6\r\n"}, r, dir, c.step);
        const std::string step = c.step;
        EXPECT_FALSE(dir.exists("spool/" + step.substr(step.find(' ') + 1))) << c.step;
        EXPECT_EQ(whole_log(steps), server.finish()) << c.step;
    }
}

// The login: accepted, refused, and an auth file that others may use or that is not two lines,
// refused before any connection. The password is never shown.
TEST(nntp_auth, user_and_password_from_the_auth_file)
{
    const std::string caps = "101 c\r\nVERSION 2\r\nREADER\r\nHDR\r\nAUTHINFO USER\r\n.\r\n";
    const std::string after = "101 c\r\nVERSION 2\r\nREADER\r\nHDR\r\n.\r\n";
    const struct {
        const char *what;
        std::string file;
        mode_t mode;
        std::string pass_reply;  // "" when the server is never asked
        std::string err;         // after the banner; "" for a good run
    } cases[] = {
        {"accepted", "joe\nsecret\n", 0600, "281 welcome\r\n", ""},
        {"accepted, CR LF and no last line end", "joe\r\nsecret", 0640, "281 welcome\r\n", ""},
        {"refused", "joe\nsecret\n", 0600, "481 Authentication failed\r\n", "AUTHINFO PASS: 481 Authentication failed"},
        // Any of the bits of others refuses it.
        {"readable by others", "joe\nsecret\n", 0604, "", "auth file"},
        {"writable by others", "joe\nsecret\n", 0602, "", "auth file"},
        {"runnable by others", "joe\nsecret\n", 0601, "", "auth file"},
        {"everything for others", "joe\nsecret\n", 0607, "", "auth file"},
        {"one line only", "joe\n", 0600, "", "auth file"},
        {"a first line longer than a line", std::string(600, 'u') + "\nsecret\n", 0600, "", "auth file"},
    };
    for (const auto &c : cases) {
        std::vector<nntp_step> steps = {{"", "200 hi\r\n"},
                                        {"CAPABILITIES", caps},
                                        {"AUTHINFO USER joe", "381 password\r\n"},
                                        {"AUTHINFO PASS secret", c.pass_reply}};
        if (c.err.empty()) {
            steps.push_back({"CAPABILITIES", after});
            for (size_t i = 2; i < good_session().size(); ++i)
                steps.push_back(good_session()[i]);
        }
        scratch_dir dir;
        nntp_server server(steps);
        prepare(dir, server.address(), "/auth=pw /plainauth=yes");
        dir.write("pw", c.file);
        chmod(dir.at("pw").c_str(), c.mode);
        run_result r = run_artsift(dir.path(), {"cfg"});
        std::string log = server.finish();
        EXPECT_EQ(std::string::npos, r.err.find("secret")) << c.what;
        EXPECT_EQ(std::string::npos, r.out.find("secret")) << c.what;
        if (c.err.empty()) {
            expect_outcome({0, BANNER, GOOD_REPORT, batch_row(5, "one") + batch_row(6, "two"), "6\r\n"}, r, dir,
                           c.what);
            EXPECT_EQ(whole_log(steps), log) << c.what;
        } else if (c.err == "auth file") {
            const std::string why = c.mode & 07
                                        ? "may be read by others: let no user but its owner and group use it (chmod o-rwx)"
                                        : "is not two lines, the user name and the password";
            expect_outcome({1, std::string(BANNER) + "artsift: auth file \"pw\" " + why + "\n", "", "<missing>",
                            "2\r\n"},
                           r, dir, c.what);
            EXPECT_EQ(0u, log.find("missing: CAPABILITIES")) << c.what << ": never connected";
        } else {
            expect_outcome({1, message(server, c.err), "", "<missing>", "2\r\n"}, r, dir, c.what);
        }
    }
}

const char MARK[] = "artsift fetches news articles into this folder, one file per article named by its number,\n"
                    "replacing any file of that name. Nothing else may write articles here.\n";

// Articles are fetched only into a folder whose numbered files are artsift's: one that holds
// others, such as a news server's spool, is refused before anything is asked of the server, a
// dry run too. The folder is marked before the first article is written, and a mark made by hand
// lets a folder that only artsift writes into go on.
TEST(nntp_fetch_dir, only_a_folder_of_artsifts_own_is_fetched_into)
{
    const std::string refusal =
        std::string(BANNER) +
        "artsift: \"cfg\" line 2: /dir \"spool/\" holds articles that are not marked as fetched by artsift: give the "
        "articles of /server a folder of their own, or, if only artsift writes into this one, create the file "
        "\"spool/artsift.own\" in it\n";
    const struct {
        const char *what;
        std::vector<std::pair<std::string, std::string>> files;  // in spool/ before the run
        std::string extra;
        bool refused;
        std::string mark;  // spool/artsift.own after the run
    } cases[] = {
        {"a spool's article", {{"7", "Archive-name: a/one\n"}}, "", true, "<missing>"},
        {"a spool's article, in a dry run", {{"7", "Archive-name: a/one\n"}}, "/dryrun", true, "<missing>"},
        {"the longest number a listing gives", {{"99999999", "x\n"}}, "", true, "<missing>"},
        {"marked by hand", {{"7", "x\n"}, {"artsift.own", ""}}, "", false, ""},
        {"no article: names that only look like numbers", {{"007", "x\n"}, {"7.txt", "x\n"}, {"-7", "x\n"}}, "",
         false, MARK},
        {"nothing there", {}, "", false, MARK},
    };
    for (const auto &c : cases) {
        std::vector<nntp_step> steps = good_session(BY_HDR);
        scratch_dir dir;
        nntp_server server(steps);
        prepare(dir, server.address(), c.extra);
        std::vector<std::string> before = {"cfg", "last", "spool", "t"};
        for (const auto &f : c.files) {
            dir.write("spool/" + f.first, f.second);
            before.push_back("spool/" + f.first);
        }
        run_result r = run_artsift(dir.path(), {"cfg"});
        std::string log = server.finish();
        if (c.refused) {
            expect_outcome({1, refusal, "", "<missing>", "2\r\n"}, r, dir, c.what);
            EXPECT_EQ(before, entries(dir)) << c.what;
            for (const auto &f : c.files)
                EXPECT_EQ(f.second, dir.read("spool/" + f.first)) << c.what;
            EXPECT_EQ(0u, log.find("missing: CAPABILITIES")) << c.what << ": never connected";
        } else {
            expect_outcome({0, BANNER, GOOD_REPORT, batch_row(5, "one") + batch_row(6, "two"), "6\r\n"}, r, dir,
                           c.what);
            EXPECT_EQ(ARTICLE_5, dir.read("spool/5")) << c.what;
            EXPECT_EQ(whole_log(steps), log) << c.what;
        }
        EXPECT_EQ(c.mark, dir.read("spool/artsift.own")) << c.what;
    }
}

// A mark that cannot be written stops the run before any article is fetched.
TEST(nntp_fetch_dir, a_mark_that_cannot_be_written_stops_the_run)
{
    std::vector<nntp_step> steps = good_session(BY_HDR);
    steps.erase(steps.begin() + (&step_named(steps, "ARTICLE 5") - steps.data()), steps.end());
    scratch_dir dir;
    nntp_server server(steps);
    prepare(dir, server.address());
    dir.mkdir("spool/artsift.own");
    run_result r = run_artsift(dir.path(), {"cfg"});
    expect_outcome({1,
                    std::string(BANNER) +
                        "artsift: cannot write \"spool/artsift.own\", which marks /dir as the folder of fetched "
                        "articles: Is a directory\n",
                    GOOD_REPORT, "<missing>", "2\r\n"},
                   r, dir);
    EXPECT_EQ((std::vector<std::string>{"cfg", "last", "last.lock", "spool", "t", "spool/artsift.own"}), entries(dir));
    EXPECT_EQ(whole_log(steps), server.finish());
}

// A connection refused: nothing listens on the port any more.
TEST(nntp_faults, a_refused_connection)
{
    refusing_port refusing;
    ASSERT_NE(0u, refusing.port);
    const std::string address = "127.0.0.1:" + std::to_string(refusing.port);
    scratch_dir dir;
    prepare(dir, address);
    run_result r = run_artsift(dir.path(), {"cfg"});
    expect_outcome({1, std::string(BANNER) + "artsift: news server \"" + address + "\": connect: connection refused\n",
                    "", "<missing>", "2\r\n"},
                   r, dir);
}

// The switches are checked with the configuration, before anything is asked of a server.
TEST(nntp_configuration, server_and_group_go_together)
{
    const struct {
        const char *what;
        std::string config;
        std::string err;
    } cases[] = {
        {"a server without a group", "/server=localhost\n",
         "artsift: \"cfg\" line 2: /server \"localhost\" without /group\n"},
        {"a group without a server", "/group=news.answers\n",
         "artsift: \"cfg\" line 2: /group \"news.answers\" without /server\n"},
        {"a port that is not a number", "/server='localhost:x' /group=g\n",
         "artsift: \"cfg\" line 2: value of /server is not HOST, HOST:PORT or [ADDRESS]:PORT\n"},
        {"a port too high", "/server='localhost:65536' /group=g\n",
         "artsift: \"cfg\" line 2: value of /server is not HOST, HOST:PORT or [ADDRESS]:PORT\n"},
        {"an IPv6 address without brackets", "/server='::1' /group=g\n",
         "artsift: \"cfg\" line 2: value of /server is not HOST, HOST:PORT or [ADDRESS]:PORT\n"},
        {"a wrong TLS word", "/server=localhost /group=g /tls=yes\n",
         "artsift: \"cfg\" line 2: value of /tls is neither starttls nor implicit\n"},
        {"a timeout of 0", "/server=localhost /group=g /timeout=0\n",
         "artsift: \"cfg\" line 2: value of /timeout is not a number of seconds from 1 to 3600\n"},
        {"a timeout below 0", "/server=localhost /group=g /timeout=-1\n",
         "artsift: \"cfg\" line 2: value of /timeout is not a number of seconds from 1 to 3600\n"},
        {"a timeout past 32 bits", "/server=localhost /group=g /timeout=99999999999\n",
         "artsift: \"cfg\" line 2: value of /timeout is not a number of seconds from 1 to 3600\n"},
        {"a timeout that wraps to 1", "/server=localhost /group=g /timeout=4294967297\n",
         "artsift: \"cfg\" line 2: value of /timeout is not a number of seconds from 1 to 3600\n"},
        {"a timeout with an exponent", "/server=localhost /group=g /timeout=1e3\n",
         "artsift: \"cfg\" line 2: value of /timeout is not a number of seconds from 1 to 3600\n"},
        {"a timeout with a letter after it", "/server=localhost /group=g /timeout=2x\n",
         "artsift: \"cfg\" line 2: value of /timeout is not a number of seconds from 1 to 3600\n"},
        {"a timeout above an hour", "/server=localhost /group=g /timeout=3601\n",
         "artsift: \"cfg\" line 2: value of /timeout is not a number of seconds from 1 to 3600\n"},
        {"a password in the clear", "/server=localhost /group=g /auth=pw\n",
         "artsift: \"cfg\" line 2: /auth \"pw\" without /tls would send the password in the clear; add "
         "/tls=starttls or /tls=implicit, or /plainauth=yes to send it so\n"},
        {"a password in the clear, refused in words", "/server=localhost /group=g /auth=pw /plainauth=NO\n",
         "artsift: \"cfg\" line 2: /auth \"pw\" without /tls would send the password in the clear; add "
         "/tls=starttls or /tls=implicit, or /plainauth=yes to send it so\n"},
        {"a password in the clear, the server on a later line", "/auth=pw\n/server=localhost /group=g\n",
         "artsift: \"cfg\" line 3: /auth \"pw\" without /tls would send the password in the clear; add "
         "/tls=starttls or /tls=implicit, or /plainauth=yes to send it so\n"},
        {"the clear allowed without a word", "/server=localhost /group=g /auth=pw /plainauth\n",
         "artsift: \"cfg\" line 2: value of /plainauth is neither no nor yes\n"},
        {"the clear allowed in a word it does not take", "/server=localhost /group=g /auth=pw /plainauth=1\n",
         "artsift: \"cfg\" line 2: value of /plainauth is neither no nor yes\n"},
        // The colon moves the value on: it would be the port, taken for the host.
        {"a port without quotes", "/server=localhost:119 /group=g\n",
         "artsift: \"cfg\" line 2: value of /server holds a colon outside quotes; write /server='HOST:PORT'\n"},
        {"a port after a quoted host", "/server='localhost':119 /group=g\n",
         "artsift: \"cfg\" line 2: value of /server holds a colon outside quotes; write /server='HOST:PORT'\n"},
    };
    for (const auto &c : cases) {
        scratch_dir dir;
        dir.write("cfg", LOCAL_SETTINGS + c.config);
        run_result r = run_artsift(dir.path(), {"cfg"});
        EXPECT_EQ(1, r.status) << c.what;
        EXPECT_EQ(BANNER + c.err, r.err) << c.what;
        EXPECT_EQ((std::vector<std::string>{"cfg"}), dir.list()) << c.what;
    }
}

}  // namespace
