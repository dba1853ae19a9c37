// Host paths: separators and drives in the plain form, the folding of names that differ only in
// case, and the folded directory that is remembered for the next paths in it.
#include "platform/host_path.h"
#include "support/scratch.h"

#include <gtest/gtest.h>

#include <string>

namespace {

class HostPathTest : public ::testing::Test {
protected:
    void SetUp() override { host_path_reset(); }
    void TearDown() override { host_path_reset(); }

    static std::string plain(const char *path)
    {
        char out[HOST_PATHSIZE];
        return host_path(path, out, sizeof out) != nullptr ? out : "<null>";
    }

    static std::string folded(const char *path)
    {
        char out[HOST_PATHSIZE];
        return host_path_folded(path, out, sizeof out) != nullptr ? out : "<null>";
    }

    scratch_dir dir;
};

struct plain_case {
    const char *path;
    const char *host;
};

TEST_F(HostPathTest, PlainFormTakesBothSeparatorsAndMakesADriveADirectory)
{
    const plain_case cases[] = {
        {"c:/news/1234", "c:/news/1234"},
        {"c:\\news\\1234", "c:/news/1234"},
        {"C:\\NEWS/1234", "C:/NEWS/1234"},
        {"c:news\\1234", "c:/news/1234"},
        {"c:", "c:/"},
        {"c:\\", "c:/"},
        {"\\tmp\\x", "/tmp/x"},
        {"relative\\name", "relative/name"},
        {"name", "name"},
        {"", ""},
        {"a/b:c", "a/b:c"},
    };
    for (const plain_case &c : cases)
        EXPECT_EQ(c.host, plain(c.path)) << c.path;
    // Nothing is looked up: a path that is not there keeps its case.
    EXPECT_EQ("/No/Such/Dir", plain("\\No\\Such\\Dir"));
    char small[8];
    EXPECT_EQ(nullptr, host_path("c:/news/1234", small, sizeof small));
}

TEST_F(HostPathTest, ComponentsFoldToTheEntryOfAnotherCase)
{
    dir.write("Spool/News/Answers/1234", "");
    dir.write("Spool/News/Answers/ReadMe", "");
    dir.write("c:/FAQ/Batch.Bat", "");
    dir.write("Gr\xc3\xbcn/x", "");  // UTF-8 u with diaeresis
    scoped_chdir in(dir.path());
    const plain_case cases[] = {
        {"spool/news/answers/1234", "Spool/News/Answers/1234"},
        {"SPOOL\\NEWS\\ANSWERS\\README", "Spool/News/Answers/ReadMe"},
        {"Spool/News/Answers/1234", "Spool/News/Answers/1234"},
        {"spool/news/answers/", "Spool/News/Answers/"},
        {"spool/news/answers/1235", "<null>"},
        {"spool/new/answers/1234", "<null>"},
        {"C:\\faq\\batch.bat", "c:/FAQ/Batch.Bat"},
        {"c:faq/BATCH.BAT", "c:/FAQ/Batch.Bat"},
        // Only A to Z fold: other bytes must be the same.
        {"GR\xc3\xbcN/x", "Gr\xc3\xbcn/x"},
        {"GR\xc3\x9cN/x", "<null>"},
        {"./spool/./news/../news/answers/1234", "./Spool/./News/../News/Answers/1234"},
    };
    for (const plain_case &c : cases)
        EXPECT_EQ(c.host, folded(c.path)) << c.path;
    std::string absolute = dir.path() + "/spool/news/answers/readme";
    EXPECT_EQ(dir.path() + "/Spool/News/Answers/ReadMe", folded(absolute.c_str()));
}

TEST_F(HostPathTest, AnExactMatchWins)
{
    dir.write("data/file", "");
    dir.write("Data/File", "");
    dir.write("data/FILE", "");
    scoped_chdir in(dir.path());
    EXPECT_EQ("data/file", folded("data/file"));
    EXPECT_EQ("Data/File", folded("Data/File"));
    EXPECT_EQ("data/FILE", folded("data/FILE"));
    // The directory as written exists, so a file of another case is looked for in it.
    EXPECT_EQ("Data/File", folded("Data/file"));
}

TEST_F(HostPathTest, AFoldedDirectoryIsRememberedForThePathsInIt)
{
    dir.write("Spool/News/1234", "");
    dir.write("Other/1", "");
    scoped_chdir in(dir.path());
    EXPECT_EQ("spool/news/1234", plain("spool/news/1234"));
    EXPECT_EQ("Spool/News/1234", folded("spool/news/1234"));
    // The plain form now gives the folded directory without looking anything up, for names
    // that are not there yet too, and with either separator.
    EXPECT_EQ("Spool/News/1235", plain("spool/news/1235"));
    EXPECT_EQ("Spool/News/1234", plain("spool\\news\\1234"));
    // Only the same directory: neither one below it nor one above it.
    EXPECT_EQ("spool/news/sub/1", plain("spool/news/sub/1"));
    EXPECT_EQ("spool/1", plain("spool/1"));
    // A folded name in a directory that needs no folding leaves the memory as it is.
    EXPECT_EQ("Other/1", folded("Other/1"));
    EXPECT_EQ("Spool/News/1236", plain("spool/news/1236"));
    // A later folded directory takes the place of the earlier one.
    EXPECT_EQ("Other/1", folded("other/1"));
    EXPECT_EQ("Other/2", plain("other/2"));
    EXPECT_EQ("spool/news/1234", plain("spool/news/1234"));
    // Folding fails: nothing changes.
    EXPECT_EQ("<null>", folded("missing/1"));
    EXPECT_EQ("Other/2", plain("other/2"));
    host_path_reset();
    EXPECT_EQ("other/2", plain("other/2"));
}

}  // namespace
