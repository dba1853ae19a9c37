// The mark of the folder of fetched articles on the hosts that have a network: a short text file
// that says what the folder is, looked for by name, and the folder's listing, which shows whether
// anything else has put articles there.
#include "config/fetch_dir.h"
#include "common/decimal.h"
#include "common/sizes.h"
#include "platform/dir_search.h"
#include "platform/text_file.h"

#include <stdio.h>
#include <string.h>

const char FETCH_DIR_MARK[] = "artsift.own";

namespace {

const char MARK_TEXT[] =
    "artsift fetches news articles into this folder, one file per article named by its number,\n"
    "replacing any file of that name. Nothing else may write articles here.\n";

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

// Returns 1 when the folder `dir` holds a file named by a plain number, as an article is, else 0
// (also when it cannot be listed).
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

}  // namespace

int fetch_dir_state(const char *dir)
{
    return !has_mark(dir) && holds_an_article(dir) ? FETCH_DIR_FOREIGN : FETCH_DIR_OURS;
}

int mark_fetch_dir(const char *dir)
{
    if (has_mark(dir))
        return 0;
    char path[PATHSIZE];
    if (join(path, dir, FETCH_DIR_MARK) < 0)
        return -1;
    text_file *f = text_open(path, "wb");
    if (f == nullptr)
        return -1;
    int written = text_write(f, MARK_TEXT, sizeof MARK_TEXT - 1);
    return text_close(f) < 0 || written < 0 ? -1 : 0;
}
