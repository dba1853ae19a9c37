// The checks of a configuration with a news server, on the hosts that have a network, and the
// mark of the folder of fetched articles: a short text file that says what the folder is, looked
// for by name, beside the folder's listing, which shows whether anything else put articles there.
#include "config/server_settings.h"
#include "common/decimal.h"
#include "common/dospath.h"
#include "common/sizes.h"
#include "common/stop.h"
#include "config/settings.h"
#include "platform/dir_search.h"
#include "platform/host_failure.h"
#include "platform/same_file.h"
#include "platform/text_file.h"

#include <stdio.h>
#include <string.h>

const char FETCH_DIR_MARK[] = "artsift.own";

namespace {

const char MARK_TEXT[] =
    "artsift fetches news articles into this folder, one file per article named by its number,\n"
    "replacing any file of that name. Nothing else may write articles here.\n";

unsigned later(unsigned a, unsigned b)
{
    return a > b ? a : b;
}

// Writes into `out` (PATHSIZE bytes) the folder `dir` followed by `name`; returns 0, or -1 when
// it does not fit.
int join(char *out, const char *dir, const char *name)
{
    int n = snprintf(out, PATHSIZE, "%s%s", dir, name);
    return n >= 0 && n < PATHSIZE ? 0 : -1;
}

// Returns 1 when the folder `dir` holds the mark as a file, else 0.
int has_mark(const char *dir)
{
    char path[PATHSIZE];
    find_data entry;
    return join(path, dir, FETCH_DIR_MARK) == 0 && find_name(path, ATTR_ARCHIVE, &entry) == 0;
}

// Returns 1 when the folder `dir` holds a file that its listing gives under a plain number, as
// an article is, else 0 (also when it cannot be listed).
int holds_an_article(const char *dir)
{
    char pattern[PATHSIZE];
    find_data entry;
    if (join(pattern, dir, "*") < 0 || find_first(pattern, ATTR_ARCHIVE | FIND_LEAN, &entry) != 0)
        return 0;
    do {
        if (is_plain_number(entry.name, decimal_value_32(entry.name))) {
            find_close(&entry);
            return 1;
        }
    } while (find_next(&entry) == 0);
    return 0;
}

// Returns 1 when `path` names a file that a fetch may write: in /dir, as the host resolves both,
// under a plain number of 32 bits, as the server numbers its articles; else 0.
int in_the_way_of_a_fetch(const char *path)
{
    size_t dir_len = dir_part_length(path);
    const char *name = path + dir_len;
    if (!is_plain_number(name, decimal_value_32(name)))
        return 0;
    char dir[PATHSIZE];
    snprintf(dir, sizeof dir, "%.*s", static_cast<int>(dir_len), path);
    return same_file(dir, "", settings.dir, "");
}

// A file that the run writes or reads, under the name the configuration gives it, with the
// suffix of the file written first or of the lock beside it, and the line that set it.
struct run_file {
    const char *before;  // the words before its quoted name in a message
    const char *path;
    const char *suffix;
    const char *after;   // the words after it
    unsigned line;
};

// The files that the run reads only for the server may be none of the files it writes, nor where
// an article is fetched: either would write over them. The batch and last files are told as the
// spool's articles are, whatever /numbers says, as the server numbers the articles.
void check_files_out_of_the_way(const server_lines &lines)
{
    const run_file written[] = {
        {"/batch ", settings.batch, "", "", lines.batch},
        {"/last ", settings.last, "", "", lines.last},
        {"the new file ", settings.batch, ".new", " of /batch", lines.batch},
        {"the new file ", settings.last, ".new", " of /last", lines.last},
        {"the lock file ", settings.last, ".lock", " of /last", lines.last},
    };
    // The configuration file was set by no line: the lines of /dir and /server put it in the way.
    const run_file read[] = {{"/auth ", settings.auth, "", "", lines.auth},
                             {"/cafile ", settings.cafile, "", "", lines.cafile},
                             {"the configuration file ", lines.config_path, "", "", 0}};
    // The configuration file is compared with the written files already, with a server or not.
    for (unsigned i = 0; i < 2; ++i)
        for (const run_file &w : written) {
            const run_file &f = read[i];
            if (f.path[0] != '\0' && same_file(w.path, w.suffix, f.path, f.suffix))
                stop_run(1, "%s: %s\"%s%s\"%s and %s\"%s%s\"%s name the same file\n",
                         lines.origin(later(w.line, f.line)), w.before, w.path, w.suffix, w.after, f.before, f.path,
                         f.suffix, f.after);
        }
    for (unsigned i = 0; i < 2; ++i)
        if (in_the_way_of_a_fetch(written[i].path))
            stop_run(1, "%s: %s\"%s\" names an article of the spool directory \"%s\"\n", lines.origin(written[i].line),
                     written[i].before, written[i].path, settings.dir);
    for (const run_file &f : read)
        if (f.path[0] != '\0' && in_the_way_of_a_fetch(f.path))
            stop_run(1, "%s: %s\"%s\" names an article that the fetch into /dir \"%s\" would write over\n",
                     lines.origin(later(f.line, later(lines.dir, lines.server))), f.before, f.path, settings.dir);
}

}  // namespace

void check_server_settings(const server_lines &lines)
{
    if (settings.server[0] == '\0')
        return;
    check_files_out_of_the_way(lines);
    // A password goes in the clear only when the configuration says so in words: without TLS
    // anyone on the way may read it.
    if (settings.auth[0] != '\0' && settings.tls == TLS_NONE && !settings.plainauth)
        stop_run(1,
                 "%s: /auth \"%s\" without /tls would send the password in the clear; add /tls=starttls or "
                 "/tls=implicit, or /plainauth=yes to send it so\n",
                 lines.origin(later(lines.auth, lines.server)), settings.auth);
    // Numbered files without the mark, such as those of a news server's own spool, would be
    // replaced by the copies fetched.
    if (!has_mark(settings.dir) && holds_an_article(settings.dir))
        stop_run(1,
                 "%s: /dir \"%s\" holds articles that are not marked as fetched by artsift: give the articles of "
                 "/server a folder of their own, or, if only artsift writes into this one, create the file "
                 "\"%s%s\" in it\n",
                 lines.origin(later(lines.dir, lines.server)), settings.dir, settings.dir, FETCH_DIR_MARK);
}

void mark_fetch_dir(const char *dir)
{
    if (has_mark(dir))
        return;
    char path[PATHSIZE];
    text_file *f = join(path, dir, FETCH_DIR_MARK) == 0 ? text_open(path, "wb") : nullptr;
    int written = f != nullptr && text_write(f, MARK_TEXT, sizeof MARK_TEXT - 1) == 0;
    // The host's reason is told for an open it refused; a write that failed has none kept.
    if (f == nullptr)
        stop_run(1, "cannot write \"%s%s\", which marks /dir as the folder of fetched articles: %s\n", dir,
                 FETCH_DIR_MARK, host_failure_text());
    if (text_close(f) < 0 || !written)
        stop_run(1, "cannot write \"%s%s\", which marks /dir as the folder of fetched articles\n", dir,
                 FETCH_DIR_MARK);
}
