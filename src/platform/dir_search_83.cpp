// 8.3 template matching, the way MS-DOS compares the last component of a search pattern with
// each directory entry. Rules:
//  - The component becomes an 11-byte template: 8 name bytes, 3 extension bytes, blank-padded,
//    'a' to 'z' upper-cased. The name takes the bytes before the first '.', the extension the
//    bytes after it; bytes that do not fit their field are dropped.
//  - A '*' fills the rest of its field with '?'; what follows it in that field is ignored.
//  - A trailing '.' is dropped, so "x." and "x" are the same template; an empty extension is
//    three blanks. "." and ".." stand for themselves.
//  - Each template byte must equal the entry's byte or be '?'; '?' also matches the padding, so
//    "12??" matches 12, 123 and 1234. "*.*" matches every name, "*" and "*." only names without
//    an extension.
//  - A host name has an 8.3 form only when it is at most 12 bytes long, holds at most one dot,
//    and its name and extension fit 8 and 3 bytes; other names never match.
// Also shared by every host: the age of an entry against the host's clock.
#include "platform/dir_search.h"
#include "common/dospath.h"
#include "platform/local_time.h"

#include <string.h>

namespace {

char to_upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 0x20) : c; }

// Writes the 11-byte form of the entry `name`; returns 0, or -1 when it has no 8.3 form.
int entry_form(const char *name, char *form)
{
    memset(form, ' ', 11);
    if (strcmp(name, ".") == 0 || strcmp(name, "..") == 0) {
        memcpy(form, name, strlen(name));
        return 0;
    }
    size_t len = strlen(name);
    const char *dot = strchr(name, '.');
    size_t base = dot != nullptr ? static_cast<size_t>(dot - name) : len;
    size_t ext = dot != nullptr ? len - base - 1 : 0;
    if (len > 12 || base > 8 || ext > 3 || (dot != nullptr && strchr(dot + 1, '.') != nullptr))
        return -1;
    for (size_t i = 0; i < base; ++i)
        form[i] = to_upper(name[i]);
    for (size_t i = 0; i < ext; ++i)
        form[8 + i] = to_upper(dot[1 + i]);
    return 0;
}

// The calendar time of DOS time and date words read as local time, daylight saving decided by
// the zone, so that an hour put forward or back does not count as an hour gone by.
time_t calendar_time(uint16_t time, uint16_t date)
{
    dos_tm tm;
    tm.tm_year = static_cast<short>((date >> 9) + 80);
    tm.tm_mon = static_cast<short>(((date >> 5) & 0x0F) - 1);
    tm.tm_mday = static_cast<short>(date & 0x1F);
    tm.tm_hour = static_cast<short>(time >> 11);
    tm.tm_min = static_cast<short>((time >> 5) & 0x3F);
    tm.tm_sec = static_cast<short>((time & 0x1F) * 2);
    tm.tm_wday = tm.tm_yday = 0;
    tm.tm_isdst = -1;
    return local_mktime(&tm);
}

}  // namespace

long find_age(const find_data *fd)
{
    uint16_t time, date;
    local_clock(&time, &date);
    // Taken modulo 2^32, as the DOS runtime's calendar time wraps past 2038: exact within some 68
    // years either way, and an age farther off than that still comes out far off.
    uint32_t now = static_cast<uint32_t>(calendar_time(time, date));
    uint32_t then = static_cast<uint32_t>(calendar_time(fd->time, fd->date));
    return static_cast<long>(static_cast<int32_t>(now - then));
}

void make_template(const char *component, char *tmpl)
{
    memset(tmpl, ' ', 11);
    if (strcmp(component, ".") == 0 || strcmp(component, "..") == 0) {
        memcpy(tmpl, component, strlen(component));
        return;
    }
    int field_start = 0, field_size = 8, used = 0, starred = 0;
    for (const char *p = component; *p != '\0'; ++p) {
        if (*p == '.' && field_start == 0) {
            field_start = 8;
            field_size = 3;
            used = 0;
            starred = 0;
            continue;
        }
        if (starred || used == field_size)
            continue;
        if (*p == '*') {
            memset(tmpl + field_start + used, '?', static_cast<size_t>(field_size - used));
            used = field_size;
            starred = 1;
            continue;
        }
        tmpl[field_start + used++] = to_upper(*p);
    }
}

int match_83(const char *tmpl, const char *name)
{
    char form[11];
    if (entry_form(name, form) < 0)
        return 0;
    for (int i = 0; i < 11; ++i)
        if (tmpl[i] != '?' && tmpl[i] != form[i])
            return 0;
    return 1;
}

long start_search(const char *pattern, unsigned mask, find_data *fd, char *dir, size_t size)
{
    fd->handle = nullptr;
    size_t dir_len = dir_part_length(pattern);
    const char *component = pattern + dir_len;
    if (*component == '\0' || dir_len >= size)
        return -1;
    memcpy(dir, pattern, dir_len);
    dir[dir_len] = '\0';
    make_template(component, fd->tmpl);
    fd->mask = static_cast<unsigned char>(mask & ~static_cast<unsigned>(FIND_LEAN));
    fd->lean = static_cast<unsigned char>((mask & FIND_LEAN) != 0);
    return static_cast<long>(dir_len);
}
