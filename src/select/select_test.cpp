// Article selection: the Archive-name reader on real article files, and the bookkeeping of the
// highest numbers seen and found, over a source that lists names in the order a test gives and
// over the spool itself.
#include "select/select.h"
#include "common/sizes.h"
#include "config/mkstring.h"
#include "config/settings.h"
#include "platform/host_path.h"
#include "platform/text_file.h"
#include "select/header.h"
#include "source/spool/spool_source.h"
#include "support/scratch.h"
#include "support/reset.h"

#include <gtest/gtest.h>

#include <string.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

// An article source of the files in a scratch directory, listed in the order of its `listing`:
// a spool's listing may give its names in any order. Nothing is found by a look-up. It plugs in
// as any source does, its run in its own object.
struct ordered_dir {
    std::vector<std::string> listing;
    std::string dir;  // with its separator
    std::string where;
    std::string path;
};

ordered_dir ordered;

int list_in_order(void *own, uint32_t, const article_listing *to)
{
    ordered_dir *d = static_cast<ordered_dir *>(own);
    for (const std::string &name : d->listing) {
        std::string path = d->dir + name;
        to->listed(to->selection, name.c_str(), 0, path.c_str(), nullptr);
    }
    return 0;
}

const char *find_nothing(void *, uint32_t)
{
    return nullptr;
}

const char *path_in_dir(void *own, uint32_t n)
{
    ordered_dir *d = static_cast<ordered_dir *>(own);
    d->path = d->dir + std::to_string(n);
    return d->path.c_str();
}

text_file *open_in_dir(void *own, uint32_t n, int *unreadable)
{
    text_file *f = text_open(path_in_dir(own, n), "r");
    *unreadable = f == nullptr && text_open_failure() == TEXT_FAILED;
    return f;
}

int no_age(void *, uint32_t, long *)
{
    return -1;
}

article_source in_order = {&ordered, "", 0, list_in_order, find_nothing, open_in_dir, no_age, path_in_dir,
                           nullptr, nullptr, nullptr, nullptr};

class SelectTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        reset_run_state();
    }

    // Returns the archive name of an article holding `content`: "<null>" for none, "<empty>" for
    // none in an article without a line.
    std::string name_of(const std::string &content)
    {
        dir.write("1", content);
        text_file *f = text_open(dir.at("1").c_str(), "r");
        if (f == nullptr)
            return "<not opened>";
        char buf[LINESIZE];
        int empty = -1;
        const char *name = archive_name(f, buf, &empty);
        std::string result = name != nullptr ? name : empty == 1 ? "<empty>" : "<null>";
        text_close(f);
        return result;
    }

    void add_row(const char *archive)
    {
        archive_entry &row = archive_table.rows[archive_table.count++];
        row.archive = mkstring(archive);
        row.name = mkstring("");
    }

    // Scans the scratch directory as a listing in the order of `names` would give it, selecting
    // the articles above `last`.
    scan_result scan_in_order(const std::vector<std::string> &names, uint32_t last)
    {
        ordered.listing = names;
        ordered.dir = dir.path() + "/";
        ordered.where = "spool directory \"" + ordered.dir + "\"";
        in_order.where = ordered.where.c_str();
        return scan_articles(&in_order, last);
    }

    scratch_dir dir;
};

std::string lines(int count)
{
    std::string text;
    for (int i = 0; i < count; ++i)
        text += "X-Line: " + std::to_string(i) + "\n";
    return text;
}

struct header_case {
    const char *what;
    std::string content;
    const char *name;
};

// The lines of an article, and the word archive_name takes from a file of them.
std::vector<header_case> header_cases()
{
    return {
        {"plain", "Archive-name: unix-faq/faq/part1\n", "unix-faq/faq/part1"},
        {"any case", "ARCHIVE-NAME: Macintosh/comm-faq\n", "Macintosh/comm-faq"},
        {"first word", "Archive-Name:   foo bar\n", "foo"},
        {"tab ends the word", "archive-name:\tfoo\tbar\n", "foo"},
        {"nothing after the colon", "archive-name:\n", ""},
        {"no line end", "archive-name: last", "last"},
        {"CR LF line ends", "From: x\r\nArchive-name: wire/format\r\n\r\n", "wire/format"},
        {"a lone CR stays", "Archive-name: a\rb\n", "a\rb"},
        {"Ctrl-Z ends the file", "From: x\n\x1a" "Archive-name: hidden\n", "<null>"},
        // The reader's first block ends before the header; nothing after the Ctrl-Z is read.
        {"Ctrl-Z on line 1 ends the blocks after it too",
         "From: x\x1a" + std::string(5000, 'x') + "\nArchive-name: hidden\n", "<null>"},
        {"a NUL ends the value", std::string("Archive-name: a\0b\n", 18), "a"},
        {"no header", "From: x\nSubject: y\n\nbody\n", "<null>"},
        {"must start the line", " Archive-name: x\n", "<null>"},
        {"needs the colon", "Archive-name x\n", "<null>"},
        {"first header counts", "Archive-name: one\nArchive-name: two\n", "one"},
        {"in the body", "From: x\n\nArchive-name: body/faq\n", "body/faq"},
        {"on line 49", lines(48) + "Archive-name: late\n", "late"},
        {"on line 50", lines(49) + "Archive-name: late\n", "<null>"},
        {"long lines count in pieces", std::string(511 * 48, 'x') + "Archive-name: piece\n", "piece"},
        {"piece 50 is not looked at", std::string(511 * 49, 'x') + "Archive-name: piece\n", "<null>"},
        {"a piece starting with the header", std::string(511, 'x') + "Archive-name: split\n", "split"},
        {"empty file", "", "<empty>"},
    };
}

TEST_F(SelectTest, ArchiveNameIsTheFirstWordOfTheHeader)
{
    for (const header_case &c : header_cases())
        EXPECT_EQ(c.name, name_of(c.content)) << c.what;
}

// An article judged from its text as it arrives gives what archive_name gives on a file of the
// same bytes, however the text is cut.
TEST_F(SelectTest, AnArticleJudgedAsItArrivesGivesWhatItsFileGives)
{
    for (const header_case &c : header_cases()) {
        const std::string file_gives = c.name == std::string("<empty>") ? "<null>" : c.name;
        for (size_t cut : {size_t(1), size_t(7), size_t(511), c.content.size() + 1}) {
            line_judge j;
            judge_start(&j, 0);
            for (size_t at = 0; at < c.content.size() && !j.settled; at += cut)
                judge_text(&j, c.content.data() + at, std::min(cut, c.content.size() - at));
            judge_end(&j);
            EXPECT_EQ(file_gives, j.found ? std::string(j.word) : "<null>") << c.what << ", cut every " << cut;
        }
    }
    // Lines judged before the text count towards the limit.
    line_judge j;
    judge_start(&j, HEADERLINES - 1);
    judge_text(&j, "x\nArchive-name: late\n", 21);
    EXPECT_TRUE(j.settled);
    EXPECT_FALSE(j.found);
}

TEST_F(SelectTest, AnArticleGoneSinceTheListingIsPassedOverQuietly)
{
    add_row("a");
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    scan_result found = scan_in_order({"5"}, 0);
    EXPECT_EQ("", testing::internal::GetCapturedStdout());
    EXPECT_EQ("", testing::internal::GetCapturedStderr());
    EXPECT_EQ(1, found.searched);
    EXPECT_EQ(5u, found.highest) << "nothing to try again";
    EXPECT_EQ(0, archive_table.rows[0].found);
}

TEST_F(SelectTest, NewArticlesRaiseTheHighestNumbersAndOldOnesAreLeftAlone)
{
    add_row("unix-faq/faq/part1");
    add_row("macintosh/comm-faq");
    add_row("Unix-FAQ/faq/part1");
    dir.write("1233", "Archive-name: unix-faq/faq/part1\n");
    dir.write("1234", "Archive-name: unix-faq/faq/part1\n");
    dir.write("1236", "archive-name: Macintosh/comm-faq\n");
    dir.write("1237", "no header\n");
    dir.write("1235", "Archive-name: unix-faq/faq/part1\n");
    testing::internal::CaptureStdout();
    scan_result found = scan_in_order({"1233", "1236", "1234", "1237", "1235", "readme", "0"}, 1233);
    std::string out = testing::internal::GetCapturedStdout();
    std::string d = dir.path();
    for (char &c : d)
        if (c == '/')
            c = '\\';
    EXPECT_EQ(d + "\\1236 (Macintosh/comm-faq)\n" + d + "\\1234 (unix-faq/faq/part1)\n" + d +
                  "\\1234 (unix-faq/faq/part1)\n" + d + "\\1235 (unix-faq/faq/part1)\n" + d +
                  "\\1235 (unix-faq/faq/part1)\n",
              out);
    EXPECT_EQ(1, found.searched);
    EXPECT_EQ(1237u, found.highest);
    EXPECT_EQ(1235, archive_table.rows[0].found);
    EXPECT_EQ(1236, archive_table.rows[1].found);
    EXPECT_EQ(1235, archive_table.rows[2].found);
}

TEST_F(SelectTest, NamesCountModulo65536ButOnlyPlainNumbersAreTaken)
{
    // The batch line copies dir + number, so 65537 (counted as 1), -1 (65535), 00012 (12) or
    // 123456~1 (57920) would name another file: they are not taken and raise nothing. A 16-bit
    // run says once that the spool holds plain numbers above 65535.
    add_row("a");
    const std::vector<std::string> names = {"65537", "00012", "-1", "+5", "123456~1", "70000"};
    for (const std::string &name : names)
        dir.write(name, "Archive-name: a\n");
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    scan_result found = scan_in_order(names, 0);
    EXPECT_EQ("", testing::internal::GetCapturedStdout());
    EXPECT_EQ("artsift: spool directory \"" + dir.path() + "/\" holds article numbers above 65535; use /numbers=32\n",
              testing::internal::GetCapturedStderr());
    EXPECT_EQ(0u, found.highest);
    EXPECT_EQ(0, archive_table.rows[0].found);

    dir.write("12", "Archive-name: a\n");
    testing::internal::CaptureStdout();
    scan_in_order({"12"}, 0);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(12, archive_table.rows[0].found);
}

TEST_F(SelectTest, AListingLargerThanTheStoreHoldsTheNumberBelowWhatItCannotVouchFor)
{
    // With room for 8 numbers, a spool of 40 is taken whole run after run: each run saves a
    // number below which it has seen every number, and says that the rest wait.
    add_row("a");
    const std::string spool = dir.path() + "/";
    snprintf(settings.dir, sizeof settings.dir, "%s", spool.c_str());
    for (unsigned n = 1; n <= 40; ++n)
        dir.write(std::to_string(n), "Archive-name: a\n");
    std::string reported;
    uint32_t saved = 0;
    int runs = 0;
    while (saved < 40 && runs < 40) {
        select_reset();
        select_limit_room(8);
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        scan_result found = scan_articles(spool_source_open(&settings), saved);
        reported += testing::internal::GetCapturedStdout();
        std::string err = testing::internal::GetCapturedStderr();
        ASSERT_EQ(1, found.searched);
        ASSERT_GT(found.highest, saved) << "every run gets on";
        if (found.highest < 40) {
            EXPECT_EQ("artsift: more new articles than one run can follow; the next run looks above " +
                          std::to_string(found.highest) + " again\n",
                      err);
        }
        saved = found.highest;
        ++runs;
    }
    EXPECT_EQ(40u, saved);
    EXPECT_GT(runs, 1);
    for (unsigned n = 1; n <= 40; ++n)
        EXPECT_NE(std::string::npos, reported.find("\\" + std::to_string(n) + " (a)\n")) << n;
}


// A source that numbers its articles and gives each one's Archive-name with its listing, and
// fetches the articles the rows found: here the articles are never opened, nothing is looked up
// after a whole listing, a number too wide for 16 bits is not taken, and a row whose article has
// gone by its fetch is passed over. It has no age, which only an opened article asks for.
struct told_article {
    uint32_t n;
    const char *archive;
};
struct told_server {
    std::vector<told_article> articles;
    std::vector<uint32_t> fetched;
    uint32_t gone_at_fetch;
    uint32_t changed_at_fetch;
    int finished;
    int looked_up;
};

told_server server;

int list_told(void *own, uint32_t, const article_listing *to)
{
    for (const told_article &a : static_cast<told_server *>(own)->articles)
        to->listed(to->selection, nullptr, a.n, ("news/" + std::to_string(a.n)).c_str(), a.archive);
    return 0;
}

const char *count_look_up(void *own, uint32_t)
{
    ++static_cast<told_server *>(own)->looked_up;
    return nullptr;
}

text_file *never_opened(void *, uint32_t, int *)
{
    ADD_FAILURE() << "an article whose Archive-name the source gave was opened";
    return nullptr;
}

const char *told_path(void *, uint32_t)
{
    return "news/article";
}

// The first word of an Archive-name value.
std::string first_word(const std::string &value)
{
    size_t at = value.find_first_not_of(" \t");
    return at == std::string::npos ? "" : value.substr(at, value.find(' ', at) - at);
}

// The fetched article gives what the listing gave, but for the number `changed_at_fetch`.
int fetch_told(void *own, uint32_t n, char *archive)
{
    told_server *t = static_cast<told_server *>(own);
    t->fetched.push_back(n);
    snprintf(archive, LINESIZE, "%s", "changed/faq");
    for (const told_article &a : t->articles)
        if (a.n == n && n != t->changed_at_fetch)
            snprintf(archive, LINESIZE, "%s", first_word(a.archive).c_str());
    return n == t->gone_at_fetch ? 1 : 0;
}

// The listing gave the articles above 10 only.
uint32_t earlier_told(void *own, uint32_t n, const char *archive)
{
    uint32_t best = 0;
    for (const told_article &a : static_cast<told_server *>(own)->articles)
        if (a.n > 10 && a.n < n && a.n > best && strcasecmp(first_word(a.archive).c_str(), archive) == 0)
            best = a.n;
    return best;
}

void finish_told(void *own)
{
    ++static_cast<told_server *>(own)->finished;
}

article_source told_source = {&server,   "news server \"s\"", 1,          list_told,    count_look_up, never_opened,
                              nullptr,   told_path,            fetch_told, earlier_told, finish_told, nullptr};

TEST_F(SelectTest, ASourceThatGivesTheArchiveNameIsNotOpenedAndFetchesWhatTheRowsFound)
{
    server = told_server{{{12, "unix-faq/part1 extra words"},
                          {15, ""},
                          {20, "\t unix-faq/part1"},
                          {30, "other/faq"},
                          {40, "gone/faq"},
                          {65537, "other/faq"},
                          {8, "unix-faq/part1"}},
                         {},
                         40,
                         0,
                         0,
                         0};
    add_row("unix-faq/part1");
    add_row("UNIX-FAQ/PART1");
    add_row("other/faq");
    add_row("gone/faq");
    add_row("never/seen");

    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    scan_result found = scan_articles(&told_source, 10);
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ("artsift: news server \"s\" holds article numbers above 65535; use /numbers=32\n",
              testing::internal::GetCapturedStderr());
    EXPECT_EQ("news\\12 (unix-faq/part1)\nnews\\12 (unix-faq/part1)\nnews\\20 (unix-faq/part1)\n"
              "news\\20 (unix-faq/part1)\nnews\\30 (other/faq)\nnews\\40 (gone/faq)\n",
              out);
    EXPECT_EQ(1, found.searched);
    EXPECT_EQ(40u, found.highest) << "65537 is not article 1, nor above 40";
    EXPECT_EQ(0, server.looked_up) << "numbers 11 to 39 that a whole listing did not give were looked up";
    const uint32_t before[] = {20, 20, 30, 40, 0};
    for (unsigned i = 0; i < 5; ++i)
        EXPECT_EQ(before[i], archive_table.rows[i].found) << "row " << i;

    fetch_found(&told_source);
    EXPECT_EQ((std::vector<uint32_t>{20, 30, 40}), server.fetched) << "one fetch for each article found";
    const uint32_t after[] = {20, 20, 30, 0, 0};
    for (unsigned i = 0; i < 5; ++i)
        EXPECT_EQ(after[i], archive_table.rows[i].found) << "row " << i;
    EXPECT_EQ(1, server.finished);
}

// A fetched article that no longer gives the row's archive is passed over with a message, and
// the rows that found it fall back to the next newest article listed with it, fetched in turn;
// with none left, the row finds nothing.
TEST_F(SelectTest, AFetchedArticleThatChangedFallsBackToTheNextNewestMatch)
{
    const struct {
        uint32_t changed;
        std::vector<uint32_t> fetched;
        uint32_t found[3];
        std::string err;
    } cases[] = {
        {20, {20, 12, 30}, {12, 12, 30}, "unix-faq/part1"},
        {30, {20, 30}, {20, 20, 0}, "other/faq"},
    };
    for (const auto &c : cases) {
        reset_run_state();
        server = told_server{{{12, "unix-faq/part1"}, {20, "unix-faq/part1"}, {30, "other/faq"}}, {}, 0, c.changed, 0, 0};
        add_row("unix-faq/part1");
        add_row("UNIX-FAQ/PART1");
        add_row("other/faq");
        testing::internal::CaptureStdout();
        scan_articles(&told_source, 10);
        testing::internal::GetCapturedStdout();
        testing::internal::CaptureStderr();
        fetch_found(&told_source);
        EXPECT_EQ("artsift: article \"news/article\" as fetched has no Archive-name " + c.err + "; passed over\n",
                  testing::internal::GetCapturedStderr())
            << c.changed;
        EXPECT_EQ(c.fetched, server.fetched) << c.changed;
        for (unsigned i = 0; i < 3; ++i)
            EXPECT_EQ(c.found[i], archive_table.rows[i].found) << c.changed << ", row " << i;
    }
}

}  // namespace
