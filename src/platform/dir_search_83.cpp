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
#include "platform/local_time_parts.h"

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

// The days since 1970 of a DOS date word.
long day_of(uint16_t date)
{
    return days_from_civil(1980 + (date >> 9), (date >> 5) & 0x0F, date & 0x1F);
}

// The seconds since midnight of a DOS time word.
long second_of(uint16_t time)
{
    return (time >> 11) * 3600L + ((time >> 5) & 0x3F) * 60L + (time & 0x1F) * 2L;
}

}  // namespace

long find_age(const find_data *fd)
{
    uint16_t time, date;
    find_clock(&time, &date);
    // Some 20,000 days either way: far enough for any use, and within a 32-bit long.
    long days = day_of(date) - day_of(fd->date);
    if (days > 20000)
        days = 20000;
    if (days < -20000)
        days = -20000;
    return days * 86400L + second_of(time) - second_of(fd->time);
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
