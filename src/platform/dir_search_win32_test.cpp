// The directory search on a Windows host: real attribute bits, short 8.3 forms of long names,
// drive roots without dot entries, and file times turned into local time by the zone TZ names.
#include "platform/dir_search.h"
#include "platform/local_time.h"
#include "support/scratch.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <time.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

// Runs find_first, find_next and find_close against real files and checks the names, attribute
// bits and time words that come back. The tests work on files of a scratch directory, except the
// drive root test, which lists a root of the host itself. The search helper turns a whole listing
// into a vector of found, while file_time and set_write_time give a file a chosen modification
// time. Attributes and times have to be set before the search that reads them.
struct found {
    std::string name;
    unsigned attribute;
};

// Every entry that find_first / find_next give for `pattern` with `mask`.
std::vector<found> search(const std::string &pattern, unsigned mask)
{
    std::vector<found> entries;
    find_data fd;
    for (int r = find_first(pattern.c_str(), mask, &fd); r == 0; r = find_next(&fd))
        entries.push_back({fd.name, fd.attribute});
    // A search that has run to its end, or found nothing at all, must leave no handle behind; that
    // is why no find_close follows the loop.
    EXPECT_EQ(nullptr, fd.handle) << pattern;
    return entries;
}

FILETIME file_time(long long unix_seconds)
{
    // FILETIME counts 100 ns ticks from 1601, 11644473600 seconds before 1970, so Unix time 0
    // becomes 116444736000000000 ticks.
    unsigned long long ticks = static_cast<unsigned long long>(unix_seconds + 11644473600LL) * 10000000ULL;
    FILETIME ft;
    ft.dwLowDateTime = static_cast<DWORD>(ticks);
    ft.dwHighDateTime = static_cast<DWORD>(ticks >> 32);
    return ft;
}

// Returns void because ASSERT_NE needs that; a failed open leaves only this helper, and the
// calling test goes on.
void set_write_time(const std::string &path, long long unix_seconds)
{
    HANDLE h = CreateFileA(path.c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                           OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, h) << path;
    FILETIME ft = file_time(unix_seconds);
    // The two null pointers leave the creation and last access times as they are.
    EXPECT_TRUE(SetFileTime(h, nullptr, nullptr, &ft)) << path;
    CloseHandle(h);
}

TEST(Win32DirSearch, TheHostsAttributeBitsAreTheDosBits)
{
    scratch_dir dir;
    dir.write("plain", "x");
    dir.write("ronly", "x");
    dir.write("hidden", "x");
    dir.write("system", "x");
    dir.mkdir("sub");
    SetFileAttributesA(dir.at("plain").c_str(), FILE_ATTRIBUTE_ARCHIVE);
    SetFileAttributesA(dir.at("ronly").c_str(), FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_ARCHIVE);
    SetFileAttributesA(dir.at("hidden").c_str(), FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_ARCHIVE);
    SetFileAttributesA(dir.at("system").c_str(), FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE);

    struct mask_case {
        unsigned mask;
        std::vector<std::string> names;  // in any order
    };
    // Hidden (0x02), system (0x04) and directory (0x10) entries appear only when the mask has
    // their bit; read-only and archive files appear with every mask here. Each list must stand in
    // sorted order, since only the found names are sorted before the comparison.
    const mask_case cases[] = {
        {0x00, {"plain", "ronly"}},
        {0x20, {"plain", "ronly"}},
        {0x01, {"plain", "ronly"}},
        {0x02, {"hidden", "plain", "ronly"}},
        {0x04, {"plain", "ronly", "system"}},
        {0x10, {".", "..", "plain", "ronly", "sub"}},
        {0x16, {".", "..", "hidden", "plain", "ronly", "sub", "system"}},
    };
    for (const mask_case &c : cases) {
        std::vector<std::string> names;
        for (const found &f : search(dir.at("*.*"), c.mask))
            names.push_back(f.name);
        std::sort(names.begin(), names.end());
        EXPECT_EQ(c.names, names) << "mask " << c.mask;
    }

    std::vector<found> all = search(dir.at("*.*"), 0x16);
    for (const found &f : all) {
        // The whole value is compared, so a stray host bit fails the test: "ronly" is 0x20 + 0x01
        // = 0x21. The last branch takes "sub" and both dot entries.
        unsigned expected = f.name == "plain"    ? 0x20u
                            : f.name == "ronly"  ? 0x21u
                            : f.name == "hidden" ? 0x22u
                            : f.name == "system" ? 0x24u
                                                 : 0x10u;
        EXPECT_EQ(expected, f.attribute) << f.name;
    }
}

TEST(Win32DirSearch, ALongNameIsFoundAndReportedInItsShortForm)
{
    scratch_dir dir;
    dir.write("Long file name.text", "long");
    dir.write("readme.txt", "short");
    WIN32_FIND_DATAA w;
    HANDLE h = FindFirstFileA(dir.at("Long file name.text").c_str(), &w);
    ASSERT_NE(INVALID_HANDLE_VALUE, h);
    FindClose(h);
    std::string short_name = w.cAlternateFileName;
    // Without a short name from the host there is nothing to compare with, so the test is skipped.
    if (short_name.empty())
        GTEST_SKIP() << "this file system keeps no short names";

    std::vector<std::string> names;
    for (const found &f : search(dir.at("*.*"), 0))
        names.push_back(f.name);
    // Byte order puts capitals before small letters, so a short name in capitals sorts ahead of
    // "readme.txt", as the expected list has it.
    std::sort(names.begin(), names.end());
    // A name that fits 8.3 comes as it is stored, the other one in its short form.
    EXPECT_EQ((std::vector<std::string>{short_name, "readme.txt"}), names);

    // The template is matched against the short form: the long extension "text" is "TEX" there.
    std::vector<found> tex = search(dir.at("*.tex"), 0);
    // Fatal, because the next line reads tex[0].
    ASSERT_EQ(1u, tex.size());
    EXPECT_EQ(short_name, tex[0].name);
    EXPECT_EQ(1u, search(dir.at("*.text"), 0).size()) << "*.text is *.tex as a template";
    EXPECT_TRUE(search(dir.at("long*"), 0).empty()) << "names without an extension only";
}

TEST(Win32DirSearch, ADriveRootHasNoDotEntries)
{
    char windows[MAX_PATH];
    UINT len = GetWindowsDirectoryA(windows, sizeof windows);
    ASSERT_GT(len, 2u);
    // The first two characters are the drive, so "C:\Windows" gives the root "C:/".
    std::string root = std::string(windows, 2) + "/";
    std::vector<found> entries = search(root + "*.*", 0x16);
    // An empty listing would let the loop below pass without checking a name.
    EXPECT_FALSE(entries.empty()) << root;
    for (const found &f : entries)
        EXPECT_TRUE(f.name != "." && f.name != "..") << root;
}

TEST(Win32DirSearch, FileTimesAreLocalTimesOfTheZoneTZNames)
{
    scratch_dir dir;
    dir.write("f", "x");
    struct time_case {
        const char *tz;
        long long unix_seconds;
        unsigned time_word, date_word;
    };
    // 2001-02-03 04:05:06 UTC; 1979-12-31 23:59:59 UTC is before the first DOS date.
    const long long t2001 = 981173106;
    // A time word is hour << 11, minute << 5 and seconds / 2, so 6 seconds give 3; a date word is
    // (year - 1980) << 9, month << 5 and day, so 2001 gives 21. EST5 lies five hours behind UTC,
    // which moves 04:05:06 on 3 February to 23:05:06 on the 2nd. The time before 1980 is expected
    // as 1980-01-01 00:00:00.
    const time_case cases[] = {
        {"UTC", t2001, (4u << 11) | (5u << 5) | 3u, (21u << 9) | (2u << 5) | 3u},
        {"EST5", t2001, (23u << 11) | (5u << 5) | 3u, (21u << 9) | (2u << 5) | 2u},
        {"UTC", 315532799, 0u, (1u << 5) | 1u},
    };
    for (const time_case &c : cases) {
        scoped_tz zone(c.tz);
        set_write_time(dir.at("f"), c.unix_seconds);
        find_data fd;
        ASSERT_EQ(0, find_first(dir.at("f").c_str(), 0, &fd));
        find_close(&fd);
        EXPECT_EQ(c.time_word, fd.time) << c.tz << " " << c.unix_seconds;
        EXPECT_EQ(c.date_word, fd.date) << c.tz << " " << c.unix_seconds;
        // The time before 1980 can't be turned back, as its words hold another date. 2001-02-03
        // 04:05:06 survives the two-second steps because its seconds are even.
        if (c.unix_seconds == t2001) {
            // The words turn back into the same calendar time in the same zone.
            dos_tm tm = {static_cast<short>((fd.time & 0x1F) * 2), static_cast<short>((fd.time >> 5) & 0x3F),
                         static_cast<short>(fd.time >> 11),        static_cast<short>(fd.date & 0x1F),
                         static_cast<short>(((fd.date >> 5) & 0x0F) - 1), static_cast<short>((fd.date >> 9) + 80),
                         0, 0, -1};
            EXPECT_EQ(t2001, static_cast<long long>(local_mktime(&tm))) << c.tz;
        }
    }
}

}  // namespace
