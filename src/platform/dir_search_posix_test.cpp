// The directory search on real POSIX directories: the attribute rules, sizes through links, roots
// without dot entries, and the packed time and date words.
#include "support/dir_search_fixture.h"
#include "platform/host_path.h"
#include "platform/local_time.h"
#include "support/scratch.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <string.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <time.h>
#include <unistd.h>

#include <map>
#include <string>

namespace {

using DirSearchPosixTest = DirSearchTest;

// The expected maps are compared whole, so an entry wrongly returned fails the test just as a
// missing one does. The FIFO, the socket, the links to a device and to nothing, and the names
// without an 8.3 form must therefore stay absent under each mask.
TEST_F(DirSearchPosixTest, AttributeMaskDecidesWhichEntriesAreReturned)
{
    dir.write("d/file", "hello");
    dir.write("d/README.TXT", "x");
    // A leading dot gives an empty name field and the extension "ab", which is a valid 8.3 form;
    // it does not set the hidden bit.
    dir.write("d/.ab", "");
    dir.write("d/ro", "1234567");
    dir.write("d/ro2", "");
    dir.write("d/wo", "");
    dir.mkdir("d/subdir");
    dir.fifo("d/fifo");
    dir.symlink("file", "d/link");
    dir.symlink("subdir", "d/dirlink");
    dir.symlink("missing", "d/dangling");
    const std::string device = host_char_device();
    ASSERT_NE("", device) << "no character device on this host";
    dir.symlink(device, "d/device");
    // The length check alone would let this name pass at 12 bytes; it fails because 12 bytes
    // before any dot exceed the 8 of the name field.
    dir.write("d/longfilename", "");
    dir.write("d/abc.defg", "");
    dir.write("d/a.b.c", "");
    // A socket too, where its path fits a socket address (TMPDIR may be deep).
    int sock = socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(sock, 0);
    struct sockaddr_un addr = {};
    addr.sun_family = AF_UNIX;
    std::string sock_path = dir.at("d/sock");
    // The strict comparison leaves room for the terminating null. With a longer path no socket is
    // made, and the expected maps hold either way.
    if (sock_path.size() < sizeof addr.sun_path) {
        memcpy(addr.sun_path, sock_path.c_str(), sock_path.size() + 1);
        ASSERT_EQ(0, bind(sock, reinterpret_cast<struct sockaddr *>(&addr), sizeof addr));
    }
    // Read-only is the owner's write bit alone, whoever runs the tests.
    ASSERT_EQ(0, chmod(dir.at("d/ro").c_str(), 0444));
    // Mode 0577 takes the write bit from the owner only, so 0x21 here shows that the group's and
    // others' write bits do not count.
    ASSERT_EQ(0, chmod(dir.at("d/ro2").c_str(), 0577));
    ASSERT_EQ(0, chmod(dir.at("d/wo").c_str(), 0200));

    const std::map<std::string, int> files = {
        {".ab", 0x20}, {"README.TXT", 0x20}, {"file", 0x20}, {"link", 0x20},
        {"ro", 0x21},  {"ro2", 0x21},        {"wo", 0x20},
    };
    std::map<std::string, int> with_dirs = files;
    // "dirlink" is 0x10 because the status call follows links; the directory bit adds these four
    // to the files and does not replace them.
    with_dirs.insert({{".", 0x10}, {"..", 0x10}, {"subdir", 0x10}, {"dirlink", 0x10}});

    // Read-only, hidden, system, volume and archive bits in the mask bring nothing more.
    for (unsigned mask : {0x00u, 0x01u, 0x02u, 0x04u, 0x08u, 0x20u, 0x2Fu})
        EXPECT_EQ(files, attributes(dir.at("d/*.*"), mask)) << "mask " << mask;
    for (unsigned mask : {0x10u, 0x11u, 0x30u, 0x3Fu})
        EXPECT_EQ(with_dirs, attributes(dir.at("d/*.*"), mask)) << "mask " << mask;

    close(sock);
}

TEST_F(DirSearchPosixTest, SizeIsThatOfTheFileOrOfWhatALinkPointsTo)
{
    dir.write("d/five", "hello");
    dir.write("d/empty", "");
    // A size of 70000 does not fit 16 bits: cut to one word it would read 4464.
    dir.write("d/big", std::string(70000, 'x'));
    dir.symlink("big", "d/link");
    std::map<std::string, found> got = search(dir.at("d/*.*"), 0);
    // With mask 0 the dot entries are left out, which leaves four. The count comes first because
    // looking up a missing name in the map would insert an entry instead of failing.
    ASSERT_EQ(4u, got.size());
    EXPECT_EQ(5u, got["five"].size);
    EXPECT_EQ(0u, got["empty"].size);
    EXPECT_EQ(70000u, got["big"].size);
    EXPECT_EQ(70000u, got["link"].size);
}

TEST_F(DirSearchPosixTest, RootsHaveNoDotEntries)
{
    dir.write("c:/1234", "");
    dir.mkdir("c:/news");
    // A drive is recognised by a colon as the second character of the path, so it has to be named
    // relative to the scratch directory; behind a longer path "c:" would be an ordinary directory.
    scoped_chdir in(dir.path());
    // A drive is the root of its own directory tree.
    const std::map<std::string, int> root = {{"1234", 0x20}, {"news", 0x10}};
    EXPECT_EQ(root, attributes("c:/*.*", 0x10));
    EXPECT_EQ(root, attributes("c:\\*.*", 0x10));
    EXPECT_EQ(root, attributes("c:*.*", 0x10));
    // After the colon, "/news" is more than slashes, so this is no root, and being empty it shows
    // the dot entries alone.
    EXPECT_EQ((std::map<std::string, int>{{".", 0x10}, {"..", 0x10}}), attributes("c:/news/*.*", 0x10));
    std::map<std::string, int> host_root = attributes("/*.*", 0x10);
    EXPECT_EQ(0u, host_root.count("."));
    EXPECT_EQ(0u, host_root.count(".."));
    EXPECT_EQ(0x10, host_root["tmp"]);
    // This pattern has an empty directory part, which is opened as "." but is not taken for a
    // root.
    std::map<std::string, int> cwd = attributes("*.*", 0x10);
    EXPECT_EQ(0x10, cwd["."]) << "the working directory is no root";
}

// The time and date words of a file whose modification time is `t`.
void words_of(const scratch_dir &dir, time_t t, uint16_t *time_word, uint16_t *date_word)
{
    dir.write("d/f", "");
    // The time is set after the write, since writing the file changes its modification time.
    set_mtime(dir.at("d/f"), t);
    find_data fd;
    // A failed assertion leaves only this helper; the caller goes on with its zeroed words, which
    // match no expected date word.
    ASSERT_EQ(0, find_first(dir.at("d/f").c_str(), 0, &fd));
    *time_word = fd.time;
    *date_word = fd.date;
    // A match leaves the directory open, so without this each case would hold on to a descriptor.
    find_close(&fd);
}

struct time_case {
    const char *zone;
    int year, month, day, hour, minute, second;
    uint16_t time_word, date_word;
};

TEST_F(DirSearchPosixTest, TimeAndDateWordsHoldTheLocalModificationTime)
{
    // The July case falls in summer time and the January one in standard time, so both offsets of
    // the zone are exercised.
    const char *const CET = "CET-1CEST,M3.5.0,M10.5.0/3";
    const time_case cases[] = {
        {"UTC0", 1993, 4, 5, 23, 59, 58, (23 << 11) | (59 << 5) | 29, (13 << 9) | (4 << 5) | 5},
        {"UTC0", 1980, 1, 1, 0, 0, 0, 0, (0 << 9) | (1 << 5) | 1},
        {"UTC0", 2107, 12, 31, 23, 59, 59, (23 << 11) | (59 << 5) | 29, (127 << 9) | (12 << 5) | 31},
        {CET, 2021, 7, 15, 13, 45, 31, (13 << 11) | (45 << 5) | 15, (41 << 9) | (7 << 5) | 15},
        {CET, 2021, 1, 10, 8, 0, 2, (8 << 11) | (0 << 5) | 1, (41 << 9) | (1 << 5) | 10},
        // Times a DOS date cannot hold are kept to its first and last day.
        {"UTC0", 1979, 12, 31, 23, 59, 59, 0, (0 << 9) | (1 << 5) | 1},
        {"UTC0", 2150, 6, 1, 12, 0, 0, (23 << 11) | (59 << 5) | 29, (127 << 9) | (12 << 5) | 31},
    };
    for (const time_case &c : cases) {
        // The zone must be in force before local_time converts the case's fields and stay so
        // during the search, which packs the words as local time.
        scoped_tz zone(c.zone);
        uint16_t time_word = 0, date_word = 0;
        words_of(dir, local_time(c.year, c.month, c.day, c.hour, c.minute, c.second), &time_word, &date_word);
        EXPECT_EQ(c.time_word, time_word) << c.zone << " " << c.year << "-" << c.month << "-" << c.day;
        EXPECT_EQ(c.date_word, date_word) << c.zone << " " << c.year << "-" << c.month << "-" << c.day;
    }
}

}  // namespace
