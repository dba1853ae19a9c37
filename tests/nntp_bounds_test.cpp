// End to end over NNTP, at the bounds of what a server sends: a reply that trickles or never
// ends is given up on at the reply's bound, a session of quick replies that never ends at the
// session's, each with the step and the bound named; and a line longer than the line buffer, in
// a listing or in an article, is read to its end and judged as a run on a spool holding the
// article judges it. The server's pace is set in the program's time by the host's test double
// (SHIM_RECV_CLOCK_MS), so that no case waits for the clock or depends on the machine's speed.
#include "support/nntp_server.h"
#include "support/outcome.h"
#include "support/scratch.h"
#include "support/shim.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

const std::string GROUP = "GROUP news.answers";
const std::string CAPS_HDR = "101 c\r\nVERSION 2\r\nREADER\r\nHDR\r\n.\r\n";

// Writes the configuration for `server` with its one row, a/one, and the last file at 2.
void prepare(const scratch_dir &dir, const std::string &server, const std::string &extra = "")
{
    dir.mkdir("spool");
    dir.mkdir("t");
    dir.write("last", "2\r\n");
    dir.write("cfg", LOCAL_SETTINGS + ("/server='" + server + "' " + extra + "\n") +
                         "/group=news.answers\n/archive='a/one' /name=one\n");
}

std::string message(const nntp_server &server, const std::string &what)
{
    return std::string(BANNER) + "artsift: news server \"" + server.address() + "\": " + what + "\n";
}

// The articles 3 to 6 of a good session: 3 and 5 give a/one, 4 and 6 other archives, each
// settled by the HDR listing but 3 and 5, whose header HEAD reads.
const std::string ARTICLE_3 = "Archive-name: a/one\nSubject: three\n\nbody of three\n";
const std::string ARTICLE_5 = "Archive-name: a/one\nSubject: five\n\nbody of five\n";

std::vector<nntp_step> good_session()
{
    return {{"", "200 welcome\r\n"},
            {"CAPABILITIES", CAPS_HDR},
            {GROUP, "211 4 3 6 news.answers\r\n"},
            {"HDR Archive-name 3-6", "225 h\r\n3 a/one\r\n4 b/two\r\n5 a/one\r\n6 c/three\r\n.\r\n"},
            {"HEAD 3", numbered_reply(221, 3, "Archive-name: a/one\nSubject: three\n")},
            {"HEAD 5", numbered_reply(221, 5, "Archive-name: a/one\nSubject: five\n")},
            {"ARTICLE 5", numbered_reply(220, 5, ARTICLE_5)},
            {"QUIT", "205 bye\r\n"}};
}

// The program's clock runs this far ahead for each piece received: with /timeout at its default
// of 60 s, a server that sends a little every 45 s, as one that sends a byte every 1.5 s does
// against /timeout=2, never leaves a wait unanswered, yet its reply never ends.
const std::string TRICKLE = "SHIM_RECV_CLOCK_MS=45000";
const std::string REPLY_BOUND = "the reply has taken more than 600 s (10 times /timeout)";

// A reply that goes on for ever, a little at a time, stops the run at the reply's bound, with
// its step named, the number unchanged, no batch file and no article written.
TEST(nntp_bounds, a_reply_that_never_ends_stops_at_the_replys_bound)
{
    const struct {
        const char *what;
        const char *step;
        std::string reply;
        std::string report;
    } cases[] = {
        {"a CAPABILITIES list that never ends", "CAPABILITIES", "101 c\r\nVERSION 2\r\n" + std::string(FOREVER) + "X-MORE\r\n",
         ""},
        {"an HDR block whose line never ends", "HDR Archive-name 3-6", "225 h\r\n3 a/one\r\n4 " + std::string(FOREVER) + "x",
         ""},
        {"a HEAD that trickles", "HEAD 3", "221 3 <m3@test>\r\n" + std::string(FOREVER) + "X-Filler: more\r\n", ""},
        {"an ARTICLE that trickles", "ARTICLE 5",
         "220 5 <m5@test>\r\n" + on_the_wire(ARTICLE_5) + FOREVER + "more of the body\r\n",
         "spool\\3 (a/one)\nspool\\5 (a/one)\n"},
    };
    for (const auto &c : cases) {
        std::vector<nntp_step> steps = good_session();
        for (nntp_step &step : steps)
            if (step.command == c.step)
                step.reply = c.reply;
        scratch_dir dir;
        nntp_server server(steps);
        prepare(dir, server.address());
        run_result r = run_artsift(dir.path(), {"cfg"}, with_shim({TRICKLE}));
        expect_outcome({1, message(server, std::string(c.step) + ": " + REPLY_BOUND), c.report, "<missing>", "2\r\n"},
                       r, dir, c.what);
        std::vector<std::string> written = dir.list("spool");
        EXPECT_TRUE(written.empty() || written == std::vector<std::string>{"artsift.own"}) << c.what;
    }
}

// A group that claims more articles than any run could read, each answered at once as gone:
// every reply is quick, but the session stops at its bound, with the step under way named.
TEST(nntp_bounds, a_session_that_never_ends_stops_at_the_sessions_bound)
{
    // Each receive moves the program's clock on 250 s. A reply of 10 bytes takes at most two
    // receives, 500 s, short of its bound (600 s); the group's replies, 2 MB, take at least 480
    // receives of 4 KB however the bytes come, past the session's bound (144 receives).
    const unsigned high = 200002;
    std::vector<nntp_step> steps = {{"", "200 welcome\r\n"},
                                    {"CAPABILITIES", "500 what?\r\n"},
                                    {"MODE READER", "200 reader\r\n"},
                                    {GROUP, "211 200000 3 200002 news.answers\r\n"},
                                    {"XHDR Archive-name 3-1026", "500 what?\r\n"}};
    for (unsigned n = 3; n <= high; ++n)
        steps.push_back({"HEAD " + std::to_string(n), "423 gone\r\n"});
    scratch_dir dir;
    nntp_server server(steps);
    prepare(dir, server.address());
    run_result r = run_artsift(dir.path(), {"cfg"}, with_shim({"SHIM_RECV_CLOCK_MS=250000"}));
    // The step is whichever HEAD was under way: only its number is left open.
    const std::string head = std::string(BANNER) + "artsift: news server \"" + server.address() + "\": HEAD ";
    const std::string tail = ": the session has taken more than 36000 s (600 times /timeout)\n";
    EXPECT_EQ(1, r.status);
    ASSERT_GT(r.err.size(), head.size() + tail.size()) << r.err;
    EXPECT_EQ(head, r.err.substr(0, head.size()));
    EXPECT_EQ(tail, r.err.substr(r.err.size() - tail.size()));
    const std::string number = r.err.substr(head.size(), r.err.size() - head.size() - tail.size());
    EXPECT_EQ(std::string::npos, number.find_first_not_of("0123456789")) << r.err;
    EXPECT_EQ("", r.out);
    EXPECT_EQ("<missing>", dir.read("out.bat"));
    EXPECT_EQ("2\r\n", dir.read("last"));
    // The run stopped well short of the group's end.
    EXPECT_NE(std::string::npos, server.finish().find("missing: HEAD " + std::to_string(high) + "\n"));
}

// How a server lists the Archive-name of article 3, alone in the range.
enum listing { BY_HDR, BY_XHDR, BY_OVER };

// Returns the value of the first header line of `article` named `name` (with its colon and
// blank), as it stands on that one line; "" when there is none.
std::string header_value(const std::string &article, const std::string &name)
{
    const std::string key = name + ": ";
    for (size_t at = 0; at < article.size() && article[at] != '\n';) {
        size_t end = article.find('\n', at);
        if (article.compare(at, key.size(), key) == 0)
            return article.substr(at + key.size(), end - at - key.size());
        at = end + 1;
    }
    return "";
}

// The session up to article 3's listing, the listing's line made from the article's header.
std::vector<nntp_step> listing_of_3(listing how, const std::string &article)
{
    const std::string value = header_value(article, "Archive-name");
    std::vector<nntp_step> steps = {{"", "200 welcome\r\n"}};
    switch (how) {
    case BY_HDR:
        steps.push_back({"CAPABILITIES", CAPS_HDR});
        steps.push_back({GROUP, "211 1 3 3 news.answers\r\n"});
        steps.push_back({"HDR Archive-name 3-3", "225 h\r\n3 " + value + "\r\n.\r\n"});
        break;
    case BY_XHDR:
        steps.push_back({"CAPABILITIES", "101 c\r\nVERSION 2\r\nREADER\r\n.\r\n"});
        steps.push_back({GROUP, "211 1 3 3 news.answers\r\n"});
        steps.push_back({"XHDR Archive-name 3-3", "221 h\r\n3 " + (value.empty() ? "(none)" : value) + "\r\n.\r\n"});
        break;
    case BY_OVER:
        steps.push_back({"CAPABILITIES", "101 c\r\nVERSION 2\r\nREADER\r\nOVER\r\n.\r\n"});
        steps.push_back({GROUP, "211 1 3 3 news.answers\r\n"});
        steps.push_back({"XHDR Archive-name 3-3", "500 what?\r\n"});
        steps.push_back({"LIST OVERVIEW.FMT", "215 format\r\nSubject:\r\nFrom:\r\nDate:\r\nMessage-ID:\r\n"
                                              "References:\r\n:bytes\r\n:lines\r\nArchive-name:full\r\n.\r\n"});
        steps.push_back({"OVER 3-3", "224 overview\r\n3\ts\tf\td\t<m3@test>\t" + header_value(article, "References") +
                                         "\t10\t1\t" + (value.empty() ? "" : "Archive-name: " + value) +
                                         "\r\n.\r\n"});
        break;
    }
    return steps;
}

// A header line, or a body line, longer than a reply line may be: the spool's reader takes it
// in pieces of 511 bytes, each a line of its own, the first of an Archive-name line giving its
// first word; a run over NNTP gives the same, whether the listing's line for the article is too
// long to read whole (it is cut, and the article judged by its lines) or not, and the article
// that it fetches is written whole.
TEST(nntp_bounds, a_long_line_is_judged_as_on_the_spool)
{
    const std::string head3 = "From: a@b\nSubject: s\nMessage-ID: <m3@test>\n";
    const std::string refs = [] {
        std::string r;
        for (int i = 0; r.size() < 9000; ++i)
            r += "<ref" + std::to_string(i) + "@test> ";
        return r + "<last@test>";
    }();
    const std::string long_refs = refs + std::string(16000, 'r');
    const struct {
        const char *what;
        std::string header;  // without the empty line after it
        std::string body;
        bool body_read, found;
    } cases[] = {
        {"a 9,000-byte Archive-name value", head3 + "Archive-name: " + std::string(9000, 'x') + "\n", "text\n", false,
         false},
        {"a wanted word, then 9,000 bytes more", head3 + "Archive-name: a/one " + std::string(9000, 'y') + "\n",
         "text\n", false, true},
        {"a 9,000-byte References line before the Archive-name line",
         head3 + "References: " + refs + "\nArchive-name: a/one\n", "text\n", false, true},
        {"a References line so long that the Archive-name line falls below line 49",
         head3 + "References: " + long_refs + "\nArchive-name: a/one\n", "text\n", false, false},
        {"a 9,000-byte body line before the line in the body", head3, std::string(9000, 'b') + "\nArchive-name: a/one\n",
         true, true},
    };
    for (const auto &c : cases) {
        const std::string article = c.header + "\n" + c.body;
        scratch_dir spool;
        spool.mkdir("spool");
        spool.mkdir("t");
        spool.write("last", "2\r\n");
        spool.write("spool/3", article);
        spool.write("cfg", LOCAL_SETTINGS + std::string("/archive='a/one' /name=one\n"));
        run_result on_spool = run_artsift(spool.path(), {"cfg"});
        const run_outcome want = {c.found ? 0 : 1, BANNER, c.found ? "spool\\3 (a/one)\n" : "",
                                  c.found ? batch_row(3, "one") : "<missing>", "3\r\n"};
        expect_outcome(want, on_spool, spool, std::string(c.what) + ", on the spool");

        for (listing how : {BY_HDR, BY_XHDR, BY_OVER}) {
            const std::string what = std::string(c.what) + (how == BY_HDR ? ", HDR" : how == BY_XHDR ? ", XHDR" : ", OVER");
            std::vector<nntp_step> steps = listing_of_3(how, article);
            steps.push_back({"HEAD 3", numbered_reply(221, 3, c.header)});
            if (c.body_read)
                steps.push_back({"BODY 3", numbered_reply(222, 3, c.body)});
            if (c.found)
                steps.push_back({"ARTICLE 3", numbered_reply(220, 3, article)});
            steps.push_back({"QUIT", "205 bye\r\n"});
            scratch_dir dir;
            nntp_server server(steps);
            prepare(dir, server.address());
            run_result r = run_artsift(dir.path(), {"cfg"});
            expect_outcome(want, r, dir, what);
            EXPECT_EQ(c.found ? article : "<missing>", dir.read("spool/3")) << what;
            std::string log;
            for (const nntp_step &step : steps)
                if (!step.command.empty())
                    log += step.command + "\n";
            EXPECT_EQ(log, server.finish()) << what;
        }
    }
}

// Among the lines of one listing, a line too long to read whole is read to its end, a CR at
// the buffer's edge and all, and the lines after it are read as they stand; a line that just
// fits is taken whole, as any other.
TEST(nntp_bounds, a_listing_goes_on_after_a_line_too_long_to_read_whole)
{
    // "3 " and 8,190 bytes fill the line buffer, the CR just past it; "5 " and 8,189 bytes fill it
    // with the CR.
    const std::string wide = std::string(8189, 'w');
    const std::string article_6 = "Subject: six\nArchive-name: a/one\n\nbody of six\n";
    std::vector<nntp_step> steps = {
        {"", "200 welcome\r\n"},
        {"CAPABILITIES", CAPS_HDR},
        {GROUP, "211 4 3 6 news.answers\r\n"},
        {"HDR Archive-name 3-6",
         "225 h\r\n3 " + std::string(8190, 'x') + "\r\n4 other\r\n5 " + wide + "\r\n6 a/one\r\n.\r\n"},
        {"HEAD 3", numbered_reply(221, 3, "Subject: three\nArchive-name: " + std::string(8190, 'x') + "\n")},
        {"HEAD 6", numbered_reply(221, 6, "Subject: six\nArchive-name: a/one\n")},
        {"ARTICLE 6", numbered_reply(220, 6, article_6)},
        {"QUIT", "205 bye\r\n"},
    };
    scratch_dir dir;
    nntp_server server(steps);
    prepare(dir, server.address());
    run_result r = run_artsift(dir.path(), {"cfg"});
    expect_outcome({0, BANNER, "spool\\6 (a/one)\n", batch_row(6, "one"), "6\r\n"}, r, dir);
    EXPECT_EQ(article_6, dir.read("spool/6"));
    EXPECT_EQ("CAPABILITIES\nGROUP news.answers\nHDR Archive-name 3-6\nHEAD 3\nHEAD 6\nARTICLE 6\nQUIT\n",
              server.finish());
}

}  // namespace
