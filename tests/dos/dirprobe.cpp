// Test program of the DOS suite, built both for DOS and for the POSIX host: it runs the
// directory scanner over a fixed table of patterns and attribute masks in the working directory
// and prints, for every search, each entry found (path, attribute, size, time fields) in the
// order the search gave it. For every directory the first search finds, a second search inside
// it runs while the first is still open, so that nesting shows. run.sh compares the two hosts'
// lines, each search's entries as a set, and reports where the order differs.
#include "scan/dirscan.h"

#include <stdio.h>

namespace {

struct probe {
    const char *pattern;
    unsigned flags;
};

const probe PROBES[] = {
    {"*.*", 0x00}, {"*", 0x00},       {"*.", 0x00},        {"x.", 0x00},      {"x", 0x00},
    {"ab?", 0x00}, {"12??", 0x00},    {"*.t?", 0x00},      {"a*b.c", 0x00},   {"READ*.*", 0x00},
    {"r?ad.*", 0x00}, {"*.*", 0x10},  {"*.*", 0x16},       {"*.*", 0x20},     {"sub/", 0x10},
    {"sub\\*.*", 0x00}, {"SUB/.", 0x10}, {"sub/*.*", 0x110}, {"nodir/*.*", 0x00}, {"mixed.txt", 0x00},
    {"MIXED.TXT", 0x200}, {"nofile.txt", 0x200}, {"12345678.123", 0x00}, {"123456789", 0x00},
};

const char *current;
int nested;

int show(scan_record *r, void *)
{
    const dos_tm &t = r->mtm;
    printf("%s %s%s attr=%u size=%u %u-%u-%u %u:%u:%u wday=%u yday=%u\n", current, nested ? "  " : "", r->path,
           static_cast<unsigned>(r->attribute), static_cast<unsigned>(r->size), static_cast<unsigned>(t.tm_year + 1900),
           static_cast<unsigned>(t.tm_mon + 1), static_cast<unsigned>(t.tm_mday), static_cast<unsigned>(t.tm_hour),
           static_cast<unsigned>(t.tm_min), static_cast<unsigned>(t.tm_sec), static_cast<unsigned>(t.tm_wday),
           static_cast<unsigned>(t.tm_yday));
    if (!nested && (r->attribute & ATTR_DIRECTORY) && r->name[0] != '.') {
        // The inner search starts and ends while the outer one is open.
        char inner[PATHSIZE + 8];
        snprintf(inner, sizeof inner, "%s/*.*", r->path);
        nested = 1;
        dirscan(inner, 0x10 | SCAN_STATUS, show, nullptr);
        nested = 0;
    }
    return 0;
}

}  // namespace

int main(int, char **)
{
    char label[32];
    for (const probe &p : PROBES) {
        snprintf(label, sizeof label, "[%s %u]", p.pattern, p.flags);
        current = label;
        int result = dirscan(p.pattern, p.flags | SCAN_STATUS, show, nullptr);
        printf("%s result=%d\n", label, result);
    }
    return 0;
}
