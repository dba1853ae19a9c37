// The spool as an article source. A listing is one scan of the directory under the archive
// attribute, so that only regular files (and links to them) are given; while the first one
// runs, read-ahead helpers are told of every file the selection opens, which are the wanted ones
// in listing order. The match report names an article as the listing gives its path: the
// directory in the scanner's normalized form.
#include "source/spool/spool_source.h"
#include "common/article_path.h"
#include "common/stop.h"
#include "platform/dir_search.h"
#include "platform/read_ahead.h"
#include "scan/dirscan.h"

#include <stdio.h>
#include <string.h>

namespace {

// The source's object: the directory as configured, and the directory part of the listing's
// paths, taken from its first entry, for the report of an article found by name.
struct spool_state {
    const char *dir;
    char where[PATHSIZE + 24];
    char report_dir[PATHSIZE];
    char report_path[PATHSIZE + NAMESIZE];
    char article[PATHSIZE];
    const article_listing *to;  // the listing under way
};

spool_state spool;

// The read-ahead's helpers ask the selection by name alone, with no object of their own, so the
// one listing that starts them leaves its question here while they run.
struct {
    article_wanted wanted;
    void *selection;
} read_ahead_asks;

int read_ahead_wants(const char *name)
{
    return read_ahead_asks.wanted(read_ahead_asks.selection, name);
}

// Returns the path of article `n` in the spool, in a buffer the next call overwrites.
const char *spool_path(void *own, uint32_t n)
{
    spool_state *s = static_cast<spool_state *>(own);
    article_path(s->article, sizeof s->article, s->dir, n);
    return s->article;
}

// The scanner's callback: hands every name on. The name lies within the record's path, so its
// directory part fits.
int spool_pass_on(scan_record *record, void *own)
{
    spool_state *s = static_cast<spool_state *>(own);
    if (s->report_dir[0] == '\0') {
        size_t len = static_cast<size_t>(record->name - record->path);
        memcpy(s->report_dir, record->path, len);
        s->report_dir[len] = '\0';
    }
    s->to->listed(s->to->selection, record->name, 0, record->path, nullptr);
    return 0;
}

// A directory cannot be listed from a number on, so `above` is left to the selection.
int spool_list(void *own, uint32_t, const article_listing *to)
{
    spool_state *s = static_cast<spool_state *>(own);
    s->to = to;
    if (to->wanted != nullptr) {
        read_ahead_asks.wanted = to->wanted;
        read_ahead_asks.selection = to->selection;
        read_ahead_start(s->dir, read_ahead_wants);
    }
    int scanned = dirscan(s->dir, ATTR_ARCHIVE, spool_pass_on, s);
    read_ahead_stop();
    return scanned == SCAN_CANNOT_SEARCH ? -1 : 0;
}

// Only a regular file (or a link to one) is found, as the listing would give.
const char *spool_look_up(void *own, uint32_t n)
{
    spool_state *s = static_cast<spool_state *>(own);
    find_data entry;
    if (find_name(spool_path(s, n), ATTR_ARCHIVE, &entry) != 0)
        return nullptr;
    article_path(s->report_path, sizeof s->report_path, s->report_dir, n);
    return s->report_path;
}

// The selection opens every article it takes, once, so the helpers learn of each one here, before
// its open; once the first listing has ended they run no more and are told nothing.
text_file *spool_open(void *own, uint32_t n, int *unreadable)
{
    read_ahead_taken();
    const char *path = spool_path(own, n);
    text_file *f = text_open_listed(path);
    // An open that lacked a descriptor gets back those of the read-ahead helpers.
    if (f == nullptr && text_open_failure() == TEXT_FAILED && read_ahead_let_go())
        f = text_open_listed(path);
    *unreadable = f == nullptr && text_open_failure() == TEXT_FAILED;
    return f;
}

int spool_age(void *own, uint32_t n, long *age)
{
    find_data entry;
    if (find_name(spool_path(own, n), ATTR_ARCHIVE, &entry) != 0)
        return -1;
    *age = find_age(&entry);
    return 0;
}

article_source spool_source = {&spool,     "",        0,       spool_list, spool_look_up, spool_open,
                               spool_age, spool_path, nullptr, nullptr,    nullptr, nullptr};

}  // namespace

const article_source *spool_source_open(const run_settings *config)
{
    spool.dir = config->dir;
    snprintf(spool.where, sizeof spool.where, "spool directory \"%s\"", config->dir);
    spool.report_dir[0] = '\0';
    spool_source.where = spool.where;
    return &spool_source;
}
