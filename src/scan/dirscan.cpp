// The directory scanner: normalizes the pattern (one separator style, lower case, an empty last
// component meaning every entry), runs the directory search and fills one record per entry.
#include "scan/dirscan.h"
#include "common/chars.h"
#include "common/dospath.h"

#include <stdlib.h>
#include <string.h>

namespace {

int separators_chosen = 0;
char primary = '/';
char secondary = '\\';

// Chooses the separators once per process: SWITCHAR=/ marks a host that writes '\' in paths.
void choose_separators()
{
    if (separators_chosen)
        return;
    separators_chosen = 1;
    const char *value = getenv("SWITCHAR");
    if (value != nullptr && value[0] == '/') {
        primary = '\\';
        secondary = '/';
    }
}

// Copies the normalized pattern into `record->path`, and into `search` the same with its case
// kept: the host searches the directory as it is written, and the lowered path serves only the
// records. Returns the number of wildcards, or -1 when it does not fit.
int normalize(const char *pattern, scan_record *record, char *search)
{
    char *path = record->path;
    size_t n = 0, name_start = dir_part_length(pattern);
    int wildcards = 0;
    for (const char *p = pattern; *p != '\0'; ++p) {
        if (n >= PATHSIZE - 1)
            return -1;
        char c = *p;
        if (c == secondary)
            c = primary;
        if (c == '*' || c == '?')
            ++wildcards;
        search[n] = c;
        path[n++] = to_lower(c);
    }
    if (n - name_start == 1 && path[name_start] == '.')
        --n;
    if (n == name_start) {
        if (n + 3 >= PATHSIZE)
            return -1;
        memcpy(path + n, "*.*", 3);
        memcpy(search + n, "*.*", 3);
        n += 3;
        wildcards += 2;
    }
    path[n] = '\0';
    search[n] = '\0';
    record->name = path + name_start;
    return wildcards;
}

// Zeroes the record's time.
void clear_time(scan_record *record)
{
    record->mtime = 0;
    record->mtm.tm_sec = record->mtm.tm_min = record->mtm.tm_hour = 0;
    record->mtm.tm_mday = record->mtm.tm_mon = record->mtm.tm_year = 0;
    record->mtm.tm_isdst = -1;
    record->mtm.tm_wday = record->mtm.tm_yday = 0;
}

// Fills the record's time, attribute and size from the entry the search found, or under a lean
// search only the attribute's kind.
void take_entry(scan_record *record, int status)
{
    const find_data &f = record->find;
    if (!status) {
        record->attribute = (f.attribute & ATTR_DIRECTORY) ? ATTR_DIRECTORY : ATTR_ARCHIVE;
        record->size = 0;
        return;
    }
    record->mtm.tm_year = static_cast<short>((f.date >> 9) + 80);
    record->mtm.tm_mon = static_cast<short>(((f.date >> 5) & 0x0F) - 1);
    record->mtm.tm_mday = static_cast<short>(f.date & 0x1F);
    record->mtm.tm_hour = static_cast<short>(f.time >> 11);
    record->mtm.tm_min = static_cast<short>((f.time >> 5) & 0x3F);
    record->mtm.tm_sec = static_cast<short>((f.time & 0x1F) * 2);
    record->mtm.tm_isdst = -1;
    record->mtime = local_mktime(&record->mtm);
    record->attribute = f.attribute;
    record->size = f.size;
}

// Puts the entry's name after the directory part; returns 0, or -1 when it does not fit.
int take_name(scan_record *record)
{
    char *out = record->name;
    char *end = record->path + PATHSIZE - 1;
    record->ext = nullptr;
    for (const char *p = record->find.name; *p != '\0'; ++p) {
        if (out == end)
            return -1;
        *out++ = to_lower(*p);
        if (*p == '.')
            record->ext = out;
    }
    *out = '\0';
    if (record->ext == nullptr)
        record->ext = out;
    return 0;
}

}  // namespace

int dirscan(const char *pattern, unsigned flags, scan_callback callback, void *context)
{
    choose_separators();
    scan_record record;
    char search[PATHSIZE];
    int wildcards = normalize(pattern, &record, search);
    if (wildcards < 0)
        return 0;
    if (record.name[0] == '.')
        flags &= ~static_cast<unsigned>(SCAN_NO_DOTS);
    int hide_dots = (flags & SCAN_NO_DOTS) && !(flags & ATTR_HIDDEN);

    int status = (flags & SCAN_STATUS) != 0;
    int first = find_first(search, (flags & SCAN_ATTRIBUTES) | (status ? 0 : FIND_LEAN), &record.find);
    // A lean record's time stays cleared for the whole scan.
    clear_time(&record);
    if (first < 0) {
        if (wildcards != 0 || !(flags & SCAN_MISSING))
            return first == FIND_CANNOT_SEARCH ? SCAN_CANNOT_SEARCH : 0;
        record.attribute = 0;
        record.size = 0;
        // There is no entry, so no extension either; ext is left at the end of the path.
        record.ext = record.path + strlen(record.path);
        return callback(&record, context) == 0 ? 1 : -1;
    }
    int calls = 0, next;
    do {
        take_entry(&record, status);
        if (take_name(&record) < 0 || (hide_dots && record.name[0] == '.'))
            continue;
        if (callback(&record, context) != 0) {
            find_close(&record.find);
            return -1;
        }
        ++calls;
    } while ((next = find_next(&record.find)) == 0);
    // A listing that failed part-way has not shown what lies after the failure.
    return next == FIND_CANNOT_SEARCH ? SCAN_CANNOT_SEARCH : calls;
}

void dirscan_reset()
{
    separators_chosen = 0;
    primary = '/';
    secondary = '\\';
}

int dirscan_directory(const char *dir, char *out)
{
    choose_separators();
    scan_record record;
    char search[PATHSIZE];
    if (normalize(dir, &record, search) < 0)
        return -1;
    size_t len = static_cast<size_t>(record.name - record.path);
    memcpy(out, record.path, len);
    out[len] = '\0';
    return 0;
}
