// Article selection: the number of an article is its file name, its archive is the first word
// of its Archive-name header, and every row of the archive table that asks for that archive
// keeps the highest matching number.
#include "scan/spool_scan.h"
#include "common/chars.h"
#include "common/decimal.h"
#include "common/dospath.h"
#include "common/lines.h"
#include "config/settings.h"

#include <stdio.h>
#include <string.h>

uint32_t last_search = 0;
uint32_t highest_seen = 0;

namespace {
char header[LINESIZE];
const char HEADER_NAME[] = "archive-name:";
const int HEADER_NAME_LENGTH = sizeof HEADER_NAME - 1;
}

int scan_spool()
{
    return dirscan(settings.dir, ATTR_ARCHIVE, select_article) == SCAN_CANNOT_SEARCH ? -1 : 0;
}

int select_article(scan_record *record)
{
    uint32_t n = article_number(decimal_value_32(record->name));
    if (n <= last_search)
        return 0;
    if (n > highest_seen)
        highest_seen = n;
    // The batch file names an article by its number, so an article whose name is not its number
    // written plainly (00012, -1, or 65537 with 16-bit numbers) would have another file copied in
    // its place: it counts towards the highest number seen, but is not taken.
    if (!is_plain_number(record->name, n))
        return 0;
    const char *archive = archive_name_of(record->path);
    if (archive == nullptr)
        return 0;
    for (unsigned i = 0; i < archive_table.count; ++i) {
        archive_entry &row = archive_table.rows[i];
        if (!fold_equal(row.archive, archive))
            continue;
        printf("%s (%s)\n", dospath(record->path), archive);
        if (n > row.found)
            row.found = n;
    }
    return 0;
}

char *archive_name_of(const char *path)
{
    text_file *f = text_open(path, "r");
    if (f == nullptr)
        return nullptr;
    char *value = nullptr;
    for (int line = 0; line < HEADERLINES && read_line(header, f) != nullptr; ++line) {
        if ((header[0] | 0x20) != 'a' || !fold_equal_n(header, HEADER_NAME, HEADER_NAME_LENGTH))
            continue;
        value = header + HEADER_NAME_LENGTH;
        while (is_white(*value))
            ++value;
        value[strcspn(value, "\n\t ")] = '\0';
        break;
    }
    text_close(f);
    return value;
}

void select_reset()
{
    last_search = 0;
    highest_seen = 0;
}
