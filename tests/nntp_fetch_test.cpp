// End to end over NNTP: the fetch of the rows' articles and the judging of the listed ones, run
// against the scripted news server. ARTICLE, HEAD and BODY go out pipelined, whatever the number
// of rows or of articles judged (the server answers nothing until the commands it waits for have
// all arrived), at most a share of the listing's in flight; an article larger than /maxarticle is
// passed over with a message, no file of it left in /dir, and its row falls back to an older match.
#include "support/nntp_server.h"
#include "support/outcome.h"
#include "support/scratch.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::string numbered(const std::string &verb, unsigned n)
{
    return verb + " " + std::to_string(n);
}

const std::string CAPS = "101 c\r\nVERSION 2\r\nREADER\r\nHDR\r\n.\r\n";

std::string group_reply(unsigned low, unsigned high)
{
    return "211 " + std::to_string(high - low + 1) + " " + std::to_string(low) + " " + std::to_string(high) +
           " news.answers\r\n";
}

// The rows' articles go out together, and so do the HEAD and BODY commands of the articles
// judged by their lines: with 1, 3 or 100 rows (all a configuration holds), and with 300
// articles judged, the server waits for every command of a kind before it answers the first.
TEST(nntp_fetch, the_commands_go_out_together_whatever_the_rows)
{
    const struct {
        const char *what;
        unsigned rows;
        bool bodies;  // the Archive-name line is in the body, so BODY is read too
        unsigned unmatched;  // articles listed before the rows' own, judged and matching no row
    } cases[] = {
        {"one row", 1, false, 0},
        {"three rows", 3, false, 0},
        {"a hundred rows", 100, false, 0},
        {"a hundred rows, the line in the body", 100, true, 0},
        {"two rows after 300 articles judged by their bodies", 2, true, 300},
    };
    for (const auto &c : cases) {
        const unsigned low = 3, first_row = low + c.unmatched, high = first_row + c.rows - 1;
        std::string config = LOCAL_SETTINGS;
        std::string report, batch, listing = "225 h\r\n";
        std::vector<nntp_step> heads, bodies, articles;
        for (unsigned n = low; n <= high; ++n) {
            const bool row = n >= first_row;
            const std::string archive = row ? "a/" + std::to_string(n) : "";
            const std::string line = row ? "Archive-name: " + archive + "\n" : "";
            const std::string head = "Subject: s\n" + (c.bodies ? "" : line);
            const std::string body = c.bodies ? line + "text\n" : "text\n";
            listing += std::to_string(n) + " " + (c.bodies ? "" : archive) + "\r\n";
            heads.push_back({numbered("HEAD", n), numbered_reply(221, n, head)});
            if (c.bodies)
                bodies.push_back({numbered("BODY", n), numbered_reply(222, n, body)});
            if (!row)
                continue;
            const std::string name = "n" + std::to_string(n - first_row);
            config += "/archive='" + archive + "' /name=" + name + "\n";
            report += "spool\\" + std::to_string(n) + " (" + archive + ")\n";
            batch += batch_row(n, name);
            articles.push_back({numbered("ARTICLE", n), article_reply(n, head + "\n" + body)});
        }
        // The server answers a block of commands once they have all come.
        std::vector<nntp_step> steps = {{"", "200 welcome\r\n"},
                                        {"CAPABILITIES", CAPS},
                                        {"GROUP news.answers", group_reply(low, high)},
                                        {"HDR Archive-name " + std::to_string(low) + "-" + std::to_string(high),
                                         listing + ".\r\n"}};
        for (const std::vector<nntp_step> *block : {&heads, &bodies, &articles}) {
            if (!block->empty())
                steps.push_back({PIPELINED, std::to_string(block->size())});
            steps.insert(steps.end(), block->begin(), block->end());
        }
        steps.push_back({"QUIT", "205 bye\r\n"});
        scratch_dir dir;
        nntp_server server(steps);
        dir.mkdir("spool");
        dir.mkdir("t");
        dir.write("last", "2\r\n");
        dir.write("cfg", config + "/server='" + server.address() + "' /group=news.answers /timeout=10\n");
        run_result r = run_artsift(dir.path(), {"cfg"});
        expect_outcome({0, BANNER, report, batch, std::to_string(high) + "\r\n"}, r, dir, c.what);
        EXPECT_EQ(whole_log(steps), server.finish()) << c.what;
    }
}

// Returns an article of `size` bytes in a file (LF line ends) with the Archive-name `archive`,
// whose body holds one line longer than any reply line.
std::string article_of(size_t size, const std::string &archive)
{
    std::string head = "Archive-name: " + archive + "\nSubject: s\n\n";
    std::string text = head + std::string(size - head.size() - 1, 'x') + "\n";
    return text;
}

// An article whose file would be larger than /maxarticle (in kilobytes, a megabyte unless given)
// is read to its end and passed over with a message naming it; no file of it is left in /dir,
// not even an older copy, and its row falls back to the next newest article with its archive,
// asked for once the pipelined replies are in. The saved number goes past it, as past any
// article passed over, so that it does not hold back every later posting night after night.
TEST(nntp_fetch, an_article_larger_than_maxarticle_is_passed_over)
{
    const size_t kb = 1024, mb = 1024 * 1024;
    const std::string over_5 = "artsift: article \"spool/5\" is larger than /maxarticle=";
    const struct {
        const char *what;
        std::string maxarticle;
        size_t size_5, size_3;  // the bytes of articles 5 and 3 in their files
        bool three_asked;
        std::string err, batch;
    } cases[] = {
        {"at the bound", "/maxarticle=1", kb, 100, false, "", batch_row(5, "one") + batch_row(6, "two")},
        {"a byte above it", "/maxarticle=1", kb + 1, 100, true, over_5 + "1 kilobytes; passed over\n",
         batch_row(3, "one") + batch_row(6, "two")},
        {"the older one above it too", "/maxarticle=1", 3 * kb, 2 * kb, true,
         over_5 + "1 kilobytes; passed over\n"
                  "artsift: article \"spool/3\" is larger than /maxarticle=1 kilobytes; passed over\n",
         batch_row(6, "two")},
        {"above a megabyte, the bound unless given", "", mb + 1, 100, true,
         over_5 + "1024 kilobytes; passed over\n", batch_row(3, "one") + batch_row(6, "two")},
        {"a megabyte, the bound unless given", "", mb, 100, false, "", batch_row(5, "one") + batch_row(6, "two")},
        {"above a megabyte, the bound raised", "/maxarticle=1025", mb + 1, 100, false, "",
         batch_row(5, "one") + batch_row(6, "two")},
    };
    for (const auto &c : cases) {
        const std::string five = article_of(c.size_5, "a/one"), three = article_of(c.size_3, "a/one");
        const std::string six = "Archive-name: b/two\n\nsix\n";
        std::vector<nntp_step> steps = {
            {"", "200 welcome\r\n"},
            {"CAPABILITIES", CAPS},
            {"GROUP news.answers", group_reply(3, 6)},
            {"HDR Archive-name 3-6", "225 h\r\n3 a/one\r\n4 other\r\n5 a/one\r\n6 b/two\r\n.\r\n"},
            {PIPELINED, "3"},
            {"HEAD 3", numbered_reply(221, 3, "Archive-name: a/one\n")},
            {"HEAD 5", numbered_reply(221, 5, "Archive-name: a/one\n")},
            {"HEAD 6", numbered_reply(221, 6, "Archive-name: b/two\n")},
            {PIPELINED, "2"},
            {"ARTICLE 5", article_reply(5, five)},
            {"ARTICLE 6", article_reply(6, six)},
        };
        if (c.three_asked)
            steps.push_back({"ARTICLE 3", article_reply(3, three)});
        steps.push_back({"QUIT", "205 bye\r\n"});
        scratch_dir dir;
        nntp_server server(steps);
        dir.mkdir("spool");
        dir.mkdir("t");
        dir.write("last", "2\r\n");
        dir.write("spool/artsift.own", "");
        dir.write("spool/5", "an older copy of article 5\n");
        const std::string server_line = "/server='" + server.address() + "' /group=news.answers /timeout=10 ";
        dir.write("cfg", LOCAL_SETTINGS + server_line + c.maxarticle +
                             "\n/archive='a/one' /name=one\n/archive='b/two' /name=two\n");
        run_result r = run_artsift(dir.path(), {"cfg"});
        expect_outcome({0, BANNER + c.err, "spool\\3 (a/one)\nspool\\5 (a/one)\nspool\\6 (b/two)\n", c.batch, "6\r\n"},
                       r, dir, c.what);
        EXPECT_EQ(c.err.find("spool/5") == std::string::npos ? five : "<missing>", dir.read("spool/5")) << c.what;
        const bool three_kept = c.three_asked && c.err.find("spool/3") == std::string::npos;
        EXPECT_EQ(three_kept ? three : "<missing>", dir.read("spool/3")) << c.what;
        EXPECT_EQ(six, dir.read("spool/6")) << c.what;
        EXPECT_EQ(whole_log(steps), server.finish()) << c.what;
    }
}

// An article the server says has gone, among the pipelined ones, is passed over alone: the
// replies after it are read in order and the other rows keep theirs.
TEST(nntp_fetch, an_article_gone_among_the_pipelined_ones_is_passed_over_alone)
{
    std::string config = LOCAL_SETTINGS;
    std::vector<nntp_step> steps = {{"", "200 welcome\r\n"},
                                    {"CAPABILITIES", CAPS},
                                    {"GROUP news.answers", group_reply(3, 5)},
                                    {"HDR Archive-name 3-5", "225 h\r\n3 a/3\r\n4 a/4\r\n5 a/5\r\n.\r\n"},
                                    {PIPELINED, "3"}};
    for (unsigned n = 3; n <= 5; ++n)
        steps.push_back({numbered("HEAD", n), numbered_reply(221, n, "Archive-name: a/" + std::to_string(n) + "\n")});
    steps.push_back({PIPELINED, "3"});
    for (unsigned n = 3; n <= 5; ++n) {
        config += "/archive='a/" + std::to_string(n) + "' /name=n" + std::to_string(n) + "\n";
        steps.push_back({numbered("ARTICLE", n), n == 4 ? "430 no such article\r\n"
                                                        : article_reply(n, "Archive-name: a/" + std::to_string(n) +
                                                                               "\n\nbody\n")});
    }
    steps.push_back({"QUIT", "205 bye\r\n"});
    scratch_dir dir;
    nntp_server server(steps);
    dir.mkdir("spool");
    dir.mkdir("t");
    dir.write("last", "2\r\n");
    dir.write("cfg", config + "/server='" + server.address() + "' /group=news.answers /timeout=10\n");
    run_result r = run_artsift(dir.path(), {"cfg"});
    expect_outcome({0, BANNER, "spool\\3 (a/3)\nspool\\4 (a/4)\nspool\\5 (a/5)\n",
                    batch_row(3, "n3") + batch_row(5, "n5"), "5\r\n"},
                   r, dir);
    EXPECT_EQ("<missing>", dir.read("spool/4"));
    EXPECT_EQ(whole_log(steps), server.finish());
}

// /maxarticle takes a plain number of kilobytes from 1 to 65535 and nothing else, naming the
// line; on a spool it changes nothing, as nothing is fetched.
TEST(nntp_fetch, maxarticle_takes_a_plain_number_of_kilobytes)
{
    const std::string refused = "value of /maxarticle is not a number of kilobytes from 1 to 65535\n";
    for (const char *value : {"0", "65536", "-1", "+5", "1e3", "2x", "99999999999", "4294967297", "''", "01"}) {
        scratch_dir dir;
        dir.write("cfg", LOCAL_SETTINGS + ("/server=localhost /group=g\n/maxarticle=" + std::string(value) + "\n"));
        run_result r = run_artsift(dir.path(), {"cfg"});
        EXPECT_EQ(1, r.status) << value;
        EXPECT_EQ(BANNER + ("artsift: \"cfg\" line 3: " + refused), r.err) << value;
        EXPECT_EQ((std::vector<std::string>{"cfg"}), dir.list()) << value;
    }
    for (const char *value : {"1", "65535"}) {
        scratch_dir dir;
        dir.mkdir("spool");
        dir.mkdir("t");
        dir.write("last", "2\r\n");
        dir.write("spool/3", article_of(5000, "a/one"));
        dir.write("cfg", LOCAL_SETTINGS + ("/maxarticle=" + std::string(value) + "\n/archive='a/one' /name=one\n"));
        run_result r = run_artsift(dir.path(), {"cfg"});
        expect_outcome({0, BANNER, "spool\\3 (a/one)\n", batch_row(3, "one"), "3\r\n"}, r, dir, value);
    }
}

}  // namespace
