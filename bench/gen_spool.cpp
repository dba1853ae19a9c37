// Writes a spool of numbered news articles for the benchmark.
//
//   gen_spool N DIR [SEED]
//
// DIR gets the files 1 .. N, each a news.answers posting of 2 to 60 KB with a full set of news
// headers. About 70% carry an Archive-name line among their first 30 lines (as a header or at the
// top of the body, spelt in the various cases real postings use); the rest have none among their
// first 49 lines, some of them one further down. The same N and SEED always give the same bytes
// and the same modification times.
#include <cerrno>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

namespace {

// splitmix64: small, fast and the same everywhere.
struct rng {
    // The generator's whole state: two generators started with the same value give the same draws,
    // which makes an article repeatable.
    uint64_t s;
    uint64_t next()
    {
        uint64_t z = (s += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    // uniform in [0, n)
    unsigned below(unsigned n) { return static_cast<unsigned>(next() % n); }
    // Both ends are included: range(1, 9) is 1 + below(9), so 1 to 9. `lo` must not be above `hi`;
    // an `hi` of lo - 1 would make below divide by zero.
    unsigned range(unsigned lo, unsigned hi) { return lo + below(hi - lo + 1); }
    // below(100) gives 0 to 99, so chance(70) holds for the 70 values 0 to 69.
    bool chance(unsigned percent) { return below(100) < percent; }
};

// Entries of this table and those below are picked by a draw modulo the table's length, so adding,
// removing or moving one changes the articles that a given seed produces.
const char *const topics[] = {
    "unix-faq/faq",        "unix-faq/shell",     "macintosh/comm-faq", "macintosh/general-faq",
    "msdos-programmer-faq", "pc-hardware-faq",   "games/go-faq",       "games/chess",
    "C-faq/faq",           "C-faq/abridged",     "compression-faq",    "graphics/fileformats-faq",
    "fonts-faq",           "sf/star-trek/info",  "music/guitar-faq",   "cryptography-faq",
    "usenet/what-is",      "usenet/faq",         "news-answers/introduction", "jokes/faq",
    "ibm-pc/faq",          "linux/faq",          "x-faq/part",         "tex-faq",
    "mail/country-codes",  "puzzles/faq",        "space/net",          "ai-faq/general",
    "lisp-faq",            "perl-faq",           "sci-math-faq",       "bicycles-faq",
};
const unsigned n_topics = sizeof topics / sizeof topics[0];

const char *const people[] = {
    "tale@uunet.uu.net (David C Lawrence)", "jik@security.ov.com (Jonathan I. Kamens)",
    "faq-admin@cs.example.edu (FAQ Maintainer)", "sgm@dcs.ed.ac.uk (Stephen Mackenzie)",
    "boyd@ce.example.com (Boyd Roberts)", "news-answers-request@MIT.Edu",
    "ted@crl.example.com (Ted Timar)", "scs@adam.mit.edu (Steve Summit)",
    "jlg@cs.example.org (Jean-loup Gailly)", "ehrhardt@example.de (Wolfgang Ehrhardt)",
};
const unsigned n_people = sizeof people / sizeof people[0];

const char *const sites[] = {
    "bloom-beacon.mit.edu", "senator-bedfellow.mit.edu", "uunet", "think.com", "ames",
    "howland.reston.ans.net", "europa.eng.gtefsd.com", "news.cs.example.edu", "sol.ctr.columbia.edu",
};
const unsigned n_sites = sizeof sites / sizeof sites[0];

const char *const groups[] = {
    "comp.unix.questions", "comp.unix.shell", "comp.sys.mac.comm", "comp.os.msdos.programmer",
    "rec.games.go", "comp.lang.c", "comp.compression", "comp.graphics", "comp.fonts",
    "rec.arts.startrek.info", "sci.crypt", "news.announce.newusers", "comp.os.linux.announce",
    "comp.windows.x", "comp.text.tex", "rec.puzzles", "sci.space", "comp.ai", "comp.lang.lisp",
};
const unsigned n_groups = sizeof groups / sizeof groups[0];

const char *const words[] = {
    "the", "of", "and", "to", "a", "in", "is", "that", "for", "it", "as", "with", "be", "on",
    "not", "this", "are", "or", "by", "from", "file", "system", "program", "question", "answer",
    "article", "posting", "newsgroup", "archive", "version", "directory", "available", "ftp",
    "anonymous", "mail", "server", "send", "message", "please", "should", "which", "there",
    "about", "other", "when", "would", "users", "software", "machine", "network", "following",
    "information", "frequently", "asked", "questions", "section", "part", "see", "also",
};
const unsigned n_words = sizeof words / sizeof words[0];

const char *const months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                              "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
const char *const wdays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};

// The header name as real postings spell it.
const char *archive_spelling(rng &r)
{
    // Repetition sets the weights: of ten equal picks five give "Archive-name:", three
    // "Archive-Name:", and one each the all-lower and all-upper forms.
    static const char *const forms[] = {
        "Archive-name:", "Archive-name:", "Archive-name:", "Archive-name:", "Archive-name:",
        "Archive-Name:", "Archive-Name:", "Archive-Name:", "archive-name:", "ARCHIVE-NAME:",
    };
    return forms[r.below(sizeof forms / sizeof forms[0])];
}

// Declared apart from its definition because GCC takes an attribute in this place on a declaration
// only. With it the compiler checks the arguments against the format.
void append(std::string &s, const char *fmt, ...) __attribute__((format(printf, 2, 3)));
void append(std::string &s, const char *fmt, ...)
{
    char buf[1024];
    va_list ap;
    va_start(ap, fmt);
    // vsnprintf returns the length that the full text would have, not what it stored, so the copy
    // below is capped at the 1023 bytes that the buffer can hold. A negative result is an error
    // and appends nothing.
    int n = vsnprintf(buf, sizeof buf, fmt, ap);
    va_end(ap);
    if (n > 0)
        s.append(buf, static_cast<size_t>(n) < sizeof buf ? static_cast<size_t>(n) : sizeof buf - 1);
}

// A line of filler text, 20 to 78 bytes and a line feed.
void body_line(std::string &s, rng &r)
{
    // The drawn length is a lower bound: words are added while the line is shorter than this, so
    // the last word can carry it past.
    unsigned want = r.range(20, 78);
    // `s` may already hold text, as when article fills up its whole text through this function, so
    // the line's length is counted from here.
    size_t start = s.size();
    while (s.size() - start < want) {
        if (s.size() != start)
            s += ' ';
        s += words[r.below(n_words)];
    }
    s += '\n';
}

// 1993-01-01 00:00:00 UTC, the time of article 1; later articles are a few minutes apart.
const time_t base_time = 725846400;

// Builds one article from the draws of `r` and sets `has_name` to whether an Archive-name line
// stands near its top. The draws are taken in sequence, so adding, dropping or moving one changes
// everything drawn after it.
std::string article(unsigned number, rng &r, bool &has_name)
{
    const unsigned size = r.range(2 * 1024, 60 * 1024);
    const unsigned topic = r.below(n_topics);
    const unsigned part = r.range(1, 9);
    has_name = r.chance(70);
    // The extra 0 to 299 seconds stay below the step of 397, so dates rise strictly with the
    // number: article 1 falls 397 to 696 seconds after the base, article 2 at least 794.
    const time_t when = base_time + static_cast<time_t>(number) * 397 + r.below(300);
    struct tm tm;
    // UTC, not local time, so the text does not depend on the machine's time zone.
    gmtime_r(&when, &tm);

    char name[128];
    snprintf(name, sizeof name, "%s/part%u", topics[topic], part);
    // Drawn even when the article gets no name near its top, since the late line further down uses
    // the same text.
    const char *spelling = archive_spelling(r);
    // 85% get one blank; the other 15% are split evenly between two blanks and a tab.
    const char *gap = r.chance(85) ? " " : (r.chance(50) ? "  " : "\t");

    std::vector<std::string> head;
    std::string line;
    // Stores the finished header line and empties `line`, because append adds to what is there;
    // without the clear each header would repeat the ones before it.
    auto add = [&head, &line]() { head.push_back(line); line.clear(); };

    append(line, "Path: %s!%s!%s!faqserv\n", sites[r.below(n_sites)], sites[r.below(n_sites)],
           sites[r.below(n_sites)]);
    add();
    append(line, "From: %s\n", people[r.below(n_people)]);
    add();
    append(line, "Newsgroups: %s,news.answers", groups[r.below(n_groups)]);
    if (r.chance(40))
        append(line, ",%s", groups[r.below(n_groups)]);
    line += '\n';
    add();
    append(line, "Subject: %s FAQ (part %u of 9)\n", topics[topic], part);
    add();
    if (r.chance(60)) {
        // Points 500 articles back, and to article 1 for the first 500, so that the unsigned
        // subtraction cannot wrap: 800 gives 300, 500 gives 1.
        append(line, "Supersedes: <faq.%u.%u@athena.mit.edu>\n", number > 500 ? number - 500 : 1,
               r.below(100000));
        add();
    }
    line = "Followup-To: poster\n";
    add();
    append(line, "Date: %d %s %d %02d:%02d:%02d GMT\n", tm.tm_mday, months[tm.tm_mon],
           tm.tm_year + 1900, tm.tm_hour, tm.tm_min, tm.tm_sec);
    add();
    append(line, "Organization: %s\n", r.chance(50) ? "Massachusetts Institute of Technology"
                                                     : "Usenet FAQ archive service");
    add();
    // An estimate at 40 bytes a line, not a count: the text is not built yet. 2048 bytes give 51.
    append(line, "Lines: %u\n", size / 40);
    add();
    line = "Approved: news-answers-request@MIT.Edu\n";
    add();
    {
        time_t exp = when + 30 * 86400;
        struct tm et;
        gmtime_r(&exp, &et);
        append(line, "Expires: %s, %d %s %d 00:00:00 GMT\n", wdays[et.tm_wday], et.tm_mday,
               months[et.tm_mon], et.tm_year + 1900);
        add();
    }
    // The width of time_t differs between platforms, so it is cast to match %lld.
    append(line, "Message-ID: <faq.%u.%lld@%s>\n", number, static_cast<long long>(when),
           sites[r.below(n_sites)]);
    add();
    if (r.chance(70)) {
        append(line, "Reply-To: %s\n", people[r.below(n_people)]);
        add();
    }
    append(line, "NNTP-Posting-Host: %s\n", sites[r.below(n_sites)]);
    add();
    if (r.chance(50)) {
        append(line, "Summary: This posting answers questions frequently asked about %s.\n",
               topics[topic]);
        add();
    }
    if (r.chance(40)) {
        line = "Keywords: FAQ, questions, answers\n";
        add();
    }
    if (r.chance(30)) {
        append(line, "References: <faq.%u@%s> <faq.%u@%s>\n", r.below(60000), sites[r.below(n_sites)],
               r.below(60000), sites[r.below(n_sites)]);
        add();
    }
    append(line, "Xref: bloom-beacon.mit.edu news.answers:%u %s:%u\n", number,
           groups[r.below(n_groups)], r.below(30000));
    add();

    std::vector<std::string> body;
    body.push_back("\n");  // the blank line that ends the header
    append(line, "Last-modified: %d %s %d\n", tm.tm_mday, months[tm.tm_mon], tm.tm_year + 1900);
    body.push_back(line);
    line.clear();
    append(line, "Version: %u.%u\n", r.range(1, 6), r.below(40));
    body.push_back(line);
    line.clear();
    body.push_back("\n");
    // Four lines are there already, so 26 filler lines follow. With the 13 to 18 header lines this
    // puts 43 to 48 lines before the fill to size, not counting an Archive-name line.
    while (body.size() < 30)
        body_line(body.emplace_back(), r);

    std::string archive_line = std::string(spelling) + gap + name + "\n";
    if (has_name) {
        // A header among the headers, or a line near the top of the body; never past line 30.
        if (r.chance(35)) {
            // Index 2 puts it after Path and From at the earliest; index head.size() puts it after
            // the last header, still ahead of the blank line that begins the body.
            head.insert(head.begin() + r.range(2, static_cast<unsigned>(head.size())), archive_line);
        } else {
            unsigned room = 30 - static_cast<unsigned>(head.size());
            // 70% go directly after the blank line; index 0 is excluded, as it would put the line
            // among the headers.
            unsigned at = r.chance(70) ? 1 : r.range(1, room > 2 ? room - 1 : 1);
            body.insert(body.begin() + at, archive_line);
        }
    }

    std::string text;
    // The slack takes the last line of the fill, which can run past `size` before the text is cut.
    text.reserve(size + 128);
    for (const std::string &h : head)
        text += h;
    for (const std::string &b : body)
        text += b;
    // Fill to the size; some articles without the header have one well past line 49 (a digest).
    unsigned lines = static_cast<unsigned>(head.size() + body.size());
    bool late = !has_name && r.chance(20);
    while (text.size() < size) {
        if (late && lines == 70) {
            text += archive_line;
            late = false;
        } else {
            body_line(text, r);
        }
        ++lines;
    }
    // The loop leaves at least `size` bytes, so this only cuts, possibly in mid-line. The last
    // byte is then overwritten with a line feed, which ends the text properly without changing its
    // size.
    text.resize(size);
    text.back() = '\n';
    return text;
}

// Writes all `n` bytes, going on after a short write and retrying one interrupted by a signal.
// Returns 0, or -1 with errno left for the caller's perror.
int write_all(int fd, const char *p, size_t n)
{
    while (n > 0) {
        ssize_t w = write(fd, p, n);
        if (w < 0) {
            if (errno == EINTR)
                continue;
            return -1;
        }
        p += w;
        n -= static_cast<size_t>(w);
    }
    return 0;
}

}  // namespace

int main(int argc, char **argv)
{
    if (argc < 3 || argc > 4) {
        fprintf(stderr, "usage: gen_spool N DIR [SEED]\n");
        return 2;
    }
    char *end;
    unsigned long n = strtoul(argv[1], &end, 10);
    // `end` rejects trailing text such as "12x". An empty argument gives 0, and "-1" wraps to a
    // huge value, so the range check catches both.
    if (*end != '\0' || n < 1 || n > 999999) {
        fprintf(stderr, "gen_spool: N must be 1 to 999999\n");
        return 2;
    }
    uint64_t seed = 1993;
    if (argc == 4)
        seed = strtoull(argv[3], nullptr, 10);
    const char *dir = argv[2];
    // An existing directory is reused: files 1 to N in it are replaced and others stay. If the
    // name is an existing plain file, the open with O_DIRECTORY below reports it.
    if (mkdir(dir, 0755) != 0 && errno != EEXIST) {
        perror(dir);
        return 1;
    }
    int dfd = open(dir, O_RDONLY | O_DIRECTORY);
    if (dfd < 0) {
        perror(dir);
        return 1;
    }
    unsigned with_name = 0;
    unsigned long long bytes = 0;
    for (unsigned i = 1; i <= n; ++i) {
        // Each article has its own generator, so its text does not depend on N: the first ten are
        // the same in a spool of 10 or of 1000. The multiplication keeps seeds apart; with a plain
        // sum, seed 1 article 3 would equal seed 2 article 2.
        rng r{seed * 0x100000001B3ull + i};
        bool has_name;
        std::string text = article(i, r, has_name);
        with_name += has_name;
        char name[16];
        snprintf(name, sizeof name, "%u", i);
        // O_TRUNC matters when a spool is written again: a shorter article would otherwise keep
        // the tail of the old one.
        int fd = openat(dfd, name, O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (fd < 0 || write_all(fd, text.data(), text.size()) != 0) {
            perror(name);
            return 1;
        }
        const time_t when = base_time + static_cast<time_t>(i) * 397;
        struct timespec times[2] = {{when, 0}, {when, 0}};
        // Set after the last write, which would move the modification time to the present again.
        futimens(fd, times);
        // Checked because some file systems report a failed write only at close.
        if (close(fd) != 0) {
            perror(name);
            return 1;
        }
        bytes += text.size();
    }
    close(dfd);
    printf("%lu articles, %llu bytes, %u with an Archive-name header\n", n, bytes, with_name);
    return 0;
}
