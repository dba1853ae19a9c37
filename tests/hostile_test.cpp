// End to end: spools that anybody on the network can write into. Entries that are no ordinary
// files, articles far too large to read whole, binary bytes, very many articles and names that
// are not plain numbers: every run ends, reads only what it must, and reports, batches and saves
// exactly what the plain articles call for.
#include "support/outcome.h"
#include "support/scratch.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

// A piece of a line as the program reads it: 511 bytes.
const long PIECE = 511;

class HostileSpoolTest : public ::testing::Test {
protected:
    // A run that hangs (such as one blocked on a FIFO) ends with SIGALRM instead of holding the
    // suite; the limit is far above what any of these runs takes, even under valgrind.
    void SetUp() override { set_child_limits({CHILD_SECONDS, -1}); }
    void TearDown() override { set_child_limits({0, -1}); }

    run_result run(const std::string &config)
    {
        dir.write("cfg", std::string(LOCAL_SETTINGS) + config);
        return run_artsift(dir.path(), {"cfg"});
    }

    scratch_dir dir;
};

// Writes `size` bytes to `path`: `fill` bytes, or a hole when `fill` is 0 and the file sparse,
// with `text` put in at `offset`.
void write_big(const std::string &path, long size, char fill, long offset, const std::string &text)
{
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0);
    if (fill == 0) {
        ASSERT_EQ(0, ftruncate(fd, size));
    } else {
        std::string chunk(1 << 20, fill);
        for (long done = 0; done < size;) {
            long n = std::min<long>(static_cast<long>(chunk.size()), size - done);
            ASSERT_EQ(n, write(fd, chunk.data(), static_cast<size_t>(n)));
            done += n;
        }
    }
    ASSERT_EQ(static_cast<ssize_t>(text.size()), pwrite(fd, text.data(), text.size(), offset));
    close(fd);
}

TEST_F(HostileSpoolTest, EntriesThatAreNoOrdinaryFilesAreNeitherOpenedNorCounted)
{
    // Article 5 is an ordinary article; number 7 is each of these in turn, and must be passed
    // over: not read, not reported and not raising the saved number above 5.
    dir.mkdir("elsewhere");
    dir.fifo("elsewhere/fifo");
    const struct {
        const char *what;
        void (*make)(const scratch_dir &);
        bool fed;  // a writer holds the FIFO open with a header waiting in it
    } cases[] = {
        {"a FIFO with a writer that sent a header and then nothing",
         [](const scratch_dir &d) { d.fifo("spool/7"); }, true},
        {"a FIFO without a writer", [](const scratch_dir &d) { d.fifo("spool/7"); }, false},
        {"a directory", [](const scratch_dir &d) { d.write("spool/7/1", "Archive-name: a\n"); }, false},
        {"a dangling symbolic link", [](const scratch_dir &d) { d.symlink("../nowhere", "spool/7"); }, false},
        {"a symbolic link to a FIFO", [](const scratch_dir &d) { d.symlink("../elsewhere/fifo", "spool/7"); }, false},
        {"a symbolic link to a directory", [](const scratch_dir &d) { d.symlink("../elsewhere", "spool/7"); }, false},
        {"a symbolic link to /dev/zero", [](const scratch_dir &d) { d.symlink("/dev/zero", "spool/7"); }, false},
    };
    const char header[] = "Archive-name: a\n";
    for (const auto &c : cases) {
        dir.write("spool/5", "Archive-name: a\n");
        c.make(dir);
        // A run that opened the fed FIFO would find the header, and one that read on would block.
        int writer = -1;
        if (c.fed) {
            writer = open(dir.at("spool/7").c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
            ASSERT_GE(writer, 0);
            ASSERT_EQ(static_cast<ssize_t>(sizeof header - 1), write(writer, header, sizeof header - 1));
        }
        dir.write("last", "3\r\n");
        run_result r = run("/archive='a' /name=a.faq\n");
        expect_outcome({0, BANNER, "spool\\5 (a)\n", batch_row(5, "a.faq"), "5\r\n"}, r, dir, c.what);
        if (writer >= 0) {
            char left[64];
            EXPECT_EQ(static_cast<ssize_t>(sizeof header - 1), read(writer, left, sizeof left))
                << "the header sent into the FIFO was read by the run";
            close(writer);
        }
        dir.remove("spool");
    }

    // A symbolic link to an ordinary article is an ordinary article.
    dir.write("elsewhere/posting", "Archive-name: a\n");
    dir.symlink("../elsewhere/posting", "spool/8");
    dir.write("last", "3\r\n");
    run_result r = run("/archive='a' /name=a.faq\n");
    EXPECT_EQ(0, r.status);
    EXPECT_EQ("spool\\8 (a)\n", r.out);
    EXPECT_EQ("8\r\n", dir.read("last"));
}

TEST_F(HostileSpoolTest, HugeArticlesAreReadOnlyAsFarAsTheFirst49Pieces)
{
    // Only the first 49 pieces of 511 bytes are searched, so the header counts in piece 49 and
    // not in piece 50, however large the article is; memory stays that of a small run.
    dir.write("spool/1", "Subject: small\n");
    dir.write("last", "0\r\n");
    run_result small = run("/archive='a'\n");
    ASSERT_EQ(1, small.status);
    long small_rss = last_child_max_rss_kb();

    const long GB = 1L << 30, MB100 = 100L << 20;
    const struct {
        const char *what;
        long size;
        char fill;          // 0: a sparse file of NUL bytes
        long header_at;
        bool found;
    } cases[] = {
        {"1 GB sparse, header first", GB, 0, 0, true},
        {"1 GB sparse, header at its end", GB, 0, GB - 32, false},
        {"100 MB in one line without line end, header starting piece 49", MB100, 'x', 48 * PIECE, true},
        {"100 MB in one line without line end, header starting piece 50", MB100, 'x', 49 * PIECE, false},
        {"100 MB in one line without line end, header at its end", MB100, 'x', MB100 - 32, false},
    };
    for (const auto &c : cases) {
        dir.write("last", "0\r\n");
        write_big(dir.at("spool/7"), c.size, c.fill, c.header_at, "Archive-name: a b\n");
        run_result r = run("/archive='a' /name=a.faq\n");
        expect_outcome({c.found ? 0 : 1, BANNER, c.found ? "spool\\7 (a)\n" : "",
                        c.found ? batch_row(7, "a.faq") : "<missing>", "7\r\n"},
                       r, dir, c.what);
        EXPECT_LT(last_child_max_rss_kb(), small_rss + 16 * 1024) << c.what << ": the article was held in memory";
        unlink(dir.at("spool/7").c_str());
    }
}

TEST_F(HostileSpoolTest, BinaryBytesInArticles)
{
    std::string noise;
    unsigned seed = 12345;
    for (int i = 0; i < 70000; ++i) {
        seed = seed * 1103515245u + 12345u;
        char c = static_cast<char>(seed >> 16);
        noise += c == 0x1A ? '\0' : c;  // no Ctrl-Z, so that all of it is read
    }
    const struct {
        const char *what;
        std::string article;
        std::string rows;    // configuration lines of the wanted archives
        std::string report;  // expected standard output
    } cases[] = {
        {"NUL bytes before the header line", std::string("\0\0\0\n", 4) + "Archive-name: a\n", "/archive='a'\n",
         "spool\\7 (a)\n"},
        {"a NUL byte ends the value", std::string("Archive-name: a\0b\n", 18), "/archive='a'\n", "spool\\7 (a)\n"},
        {"a NUL byte right after the colon gives the empty name", std::string("Archive-name:\0a\n", 16),
         "/archive='a'\n/archive=''\n", "spool\\7 ()\n"},
        {"a NUL byte before the header text", std::string("\0Archive-name: a\n", 17), "/archive='a'\n", ""},
        {"a carriage return without line feed does not end a line", "Subject: x\rArchive-name: a\n",
         "/archive='a'\n", ""},
        {"a carriage return inside the value stays, so that it matches no row", "Archive-name: a\rb c\n",
         "/archive='a'\n", ""},
        {"a carriage return before the line feed is dropped", "Archive-name: a\r\n", "/archive='a'\n",
         "spool\\7 (a)\n"},
        {"Ctrl-Z ends the article", "Subject: x\n\x1a" "Archive-name: a\n", "/archive='a'\n", ""},
        {"whitespace of every kind after the colon", "ARCHIVE-NAME:\t\v\f\r a\tb c\n", "/archive='a'\n",
         "spool\\7 (a)\n"},
        {"bytes above 0x7F are matched as they are", "Archive-name: \xc4\xd6/faq\n",
         "/archive='\xe4\xf6/faq'\n/archive='\xc4\xd6/FAQ'\n", "spool\\7 (\xc4\xd6/faq)\n"},
        {"binary noise and no header", noise, "/archive='a'\n", ""},
        {"binary first line, header on the second", "\xff\xfe\x01\x7f\n" "archive-name: a\n", "/archive='a'\n",
         "spool\\7 (a)\n"},
    };
    for (const auto &c : cases) {
        dir.write("last", "6\r\n");
        dir.write("spool/7", c.article);
        run_result r = run(c.rows);
        expect_outcome({c.report.empty() ? 1 : 0, BANNER, c.report, c.report.empty() ? "<missing>" : batch_row(7, ""),
                        "7\r\n"},
                       r, dir, c.what);
    }
}

TEST_F(HostileSpoolTest, TwentyThousandArticles)
{
    // Article n names the archive gN with N = n % 50; ten rows want g0 to g9, so 4,000
    // articles are reported and each row takes the newest of its 400.
    const unsigned COUNT = 20000;
    std::string rows, expected_report, expected_batch;
    for (unsigned k = 0; k < 10; ++k) {
        rows += "/file='z" + std::to_string(k) + ".zip' /archive='g" + std::to_string(k) + "' /name=g" +
                std::to_string(k) + "\n";
        expected_batch += batch_row(COUNT - (COUNT - k) % 50, "g" + std::to_string(k), "z" + std::to_string(k) + ".zip");
    }
    for (unsigned n = 1; n <= COUNT; ++n) {
        dir.write("spool/" + std::to_string(n), "Path: x\nArchive-name: g" + std::to_string(n % 50) + "\n\nbody\n");
        if (n % 50 < 10)
            expected_report += "spool\\" + std::to_string(n) + " (g" + std::to_string(n % 50) + ")\n";
    }
    dir.write("last", "0\r\n");
    run_result r = run(rows);
    expect_outcome({0, BANNER, sorted_lines(expected_report), expected_batch, "20000\r\n"}, r, dir, "", SORTED_REPORT);

    // The next run looks only at the articles that came since.
    dir.write("spool/20001", "Archive-name: g1\n");
    dir.write("spool/20002", "Archive-name: g60\n");
    run_result next = run(rows);
    EXPECT_EQ(0, next.status);
    EXPECT_EQ("spool\\20001 (g1)\n", next.out);
    EXPECT_EQ(batch_row(20001, "g1", "z1.zip"), dir.read("out.bat"));
    EXPECT_EQ("20002\r\n", dir.read("last"));
}

TEST_F(HostileSpoolTest, NamesThatAreNotPlainNumbers)
{
    // Every article holds the wanted header; the name alone decides. A name is counted modulo
    // 65536, and only a plain number is taken, since the batch file copies the article by its
    // number; a name that is not one raises nothing either.
    const struct {
        const char *name;
        const char *last_before;
        const char *last_after;
        bool taken;
    } cases[] = {
        {"12", "3", "12", true},          {"0", "3", "3", false},          {"0", "0", "0", false},
        {"-1", "3", "3", false},          {"65537", "0", "0", false},      {"65537", "3", "3", false},
        {"00012", "3", "3", false},       {"readme", "3", "3", false},     {"readme", "0", "0", false},
        {"+12", "3", "3", false},         {"12.txt", "3", "3", false},     {"65535", "65534", "65535", true},
    };
    for (const auto &c : cases) {
        dir.write(std::string("spool/") + c.name, "Archive-name: a\n");
        dir.write("last", std::string(c.last_before) + "\r\n");
        run_result r = run("/archive='a'\n");
        std::string what = std::string(c.name) + " after " + c.last_before;
        std::string message = strcmp(c.name, "65537") == 0
                                  ? "artsift: spool directory \"spool/\" holds article numbers above 65535; "
                                    "use /numbers=32\n"
                                  : "";
        expect_outcome({c.taken ? 0 : 1, BANNER + message, c.taken ? std::string("spool\\") + c.name + " (a)\n" : "",
                        c.taken ? batch_row(static_cast<unsigned>(atoi(c.name)), "") : "<missing>",
                        std::string(c.last_after) + "\r\n"},
                       r, dir, what);
        unlink(dir.at(std::string("spool/") + c.name).c_str());
        unlink(dir.at("out.bat").c_str());
    }
}

TEST_F(HostileSpoolTest, BinaryBytesInTheConfigurationFile)
{
    // The configuration follows the settings line, so its first line is line 2 of the file.
    dir.write("spool/7", "Archive-name: a\n");
    dir.write("spool/8", "Archive-name: b\n");
    const std::string long_packer = "/packer='" + std::string(120, 'p') + "'\n";
    const std::string refused = "artsift: \"cfg\" line 4: value of /packer longer than 99 characters\n";
    auto stray = [](const std::string &word) {
        return "artsift: \"cfg\" line 3: text \"" + word + "\" outside any switch, ignored\n";
    };
    const struct {
        const char *what;
        std::string config;
        int status;
        std::string message;  // after the banner
        std::string report;
        std::string batch;
    } cases[] = {
        {"a NUL byte ends what the parser sees of a line",
         std::string("/archive='a'\0/archive='b'\n", 27), 0, "", "spool\\7 (a)\n", batch_row(7, "")},
        {"Ctrl-Z ends the file", "/archive='a'\n\x1a/archive='b'\n", 0, "", "spool\\7 (a)\n", batch_row(7, "")},
        {"a carriage return alone separates switches", "/archive='a'\r/name=n\n", 0, "", "spool\\7 (a)\n",
         batch_row(7, "n")},
        {"a refused line after a line with a NUL byte is named by its number",
         std::string("/archive='a'\nx\0y\n", 17) + long_packer, 1, stray("x") + refused, "", "<missing>"},
        {"a refused line after a line of 600 bytes is named by its number",
         "/archive='a'\n/x=" + std::string(597, 'x') + "\n" + long_packer, 1,
         "artsift: \"cfg\" line 3: unknown switch /x, ignored\n" + stray(std::string(63, 'x')) + refused, "",
         "<missing>"},
        {"a refused line after a line of bytes above 0x7F", "/archive='a'\n\xff\xfe\x80\n" + long_packer, 1,
         stray("\xff\xfe\x80") + refused, "", "<missing>"},
    };
    for (const auto &c : cases) {
        dir.write("last", "6\r\n");
        run_result r = run(c.config);
        expect_outcome({c.status, BANNER + c.message, c.report, c.batch, c.status == 1 ? "6\r\n" : "8\r\n"}, r, dir,
                       c.what);
        dir.remove("out.bat");
    }
}

}  // namespace
