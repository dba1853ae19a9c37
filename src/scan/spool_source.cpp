// The spool as an article source. A listing is one scan of the directory under the archive
// attribute, so that only regular files (and links to them) are given; while the first one
// runs, read-ahead helpers are told of every file the selection opens, which are the wanted ones
// in listing order. The match report names
// an article as the listing gives its path: the directory in the scanner's normalized form.
#include "scan/spool_source.h"
#include "common/article_path.h"
#include "platform/dir_search.h"
#include "platform/read_ahead.h"
#include "scan/dirscan.h"

#include <string.h>

namespace {

// The directory as configured, and the directory part of the listing's paths, taken from its
// first entry, for the report of an article found by name.
const char *spool_dir = "";
char report_dir[PATHSIZE];
char report_path[PATHSIZE + NAMESIZE];
char article[PATHSIZE];

article_listed listed_to = nullptr;

// Returns the path of article `n` in the spool, in a buffer the next call overwrites.
const char *path_of(uint32_t n)
{
    article_path(article, sizeof article, spool_dir, n);
    return article;
}

// The scanner's callback: hands every name on. The name lies within the record's path, so its
// directory part fits.
int pass_on(scan_record *record)
{
    if (report_dir[0] == '\0') {
        size_t len = static_cast<size_t>(record->name - record->path);
        memcpy(report_dir, record->path, len);
        report_dir[len] = '\0';
    }
    listed_to(record->name, record->path, nullptr);
    return 0;
}

// A directory cannot be listed from a number on, so `above` is left to the selection.
int list_spool(uint32_t, article_listed listed, article_wanted wanted)
{
    listed_to = listed;
    if (wanted != nullptr)
        read_ahead_start(spool_dir, wanted);
    int scanned = dirscan(spool_dir, ATTR_ARCHIVE, pass_on);
    read_ahead_stop();
    return scanned == SCAN_CANNOT_SEARCH ? -1 : 0;
}

// Only a regular file (or a link to one) is found, as the listing would give.
const char *look_up(uint32_t n)
{
    find_data entry;
    if (find_name(path_of(n), ATTR_ARCHIVE, &entry) != 0)
        return nullptr;
    article_path(report_path, sizeof report_path, report_dir, n);
    return report_path;
}

// The selection opens every article it takes, once, so the helpers learn of each one here, before
// its open; once the first listing has ended they run no more and are told nothing.
text_file *open_article(uint32_t n, int *unreadable)
{
    read_ahead_taken();
    const char *path = path_of(n);
    text_file *f = text_open_listed(path);
    // An open that lacked a descriptor gets back those of the read-ahead helpers.
    if (f == nullptr && text_open_failure() == TEXT_FAILED && read_ahead_let_go())
        f = text_open_listed(path);
    *unreadable = f == nullptr && text_open_failure() == TEXT_FAILED;
    return f;
}

int article_age(uint32_t n, long *age)
{
    find_data entry;
    if (find_name(path_of(n), ATTR_ARCHIVE, &entry) != 0)
        return -1;
    *age = find_age(&entry);
    return 0;
}

article_source spool = {"", 0, list_spool, look_up, open_article, article_age, path_of, nullptr, nullptr};

}  // namespace

const article_source *spool_source(const char *dir)
{
    spool_dir = dir;
    spool.where = dir;
    report_dir[0] = '\0';
    return &spool;
}
