// DOS text files on a POSIX host: write errors reported at close, the kinds of file that can be
// removed, writing into a file or directory of another case, and a FIFO that does not block.
#include "support/text_file_fixture.h"
#include "common/sizes.h"
#include "platform/host_path.h"
#include "support/scratch.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

using TextFilePosixTest = TextFileTest;

TEST_F(TextFilePosixTest, WriteErrorsAreReported)
{
    // A short text stays in the buffer until the close, which reports that it could not go out.
    text_file *f = text_open("/dev/full", "wt");
    ASSERT_NE(nullptr, f);
    EXPECT_EQ(0, text_write(f, "1234\n", 5));
    EXPECT_EQ(-1, text_close(f));
    // A longer one fails on the way, and the failure sticks.
    f = text_open("/dev/full", "w");
    ASSERT_NE(nullptr, f);
    std::string big(10000, 'x');
    EXPECT_EQ(-1, text_write(f, big.data(), big.size()));
    EXPECT_EQ(-1, text_write(f, "y", 1));
    EXPECT_EQ(-1, text_close(f));
}

TEST_F(TextFilePosixTest, OnlyRegularFilesAreRemoved)
{
    dir.write("plain", "x");
    dir.mkdir("sub");
    dir.fifo("fifo");
    dir.write("target", "x");
    dir.symlink("target", "link");
    EXPECT_EQ(0, text_remove(dir.at("plain").c_str()));
    EXPECT_FALSE(dir.exists("plain"));
    EXPECT_EQ(-1, text_remove(dir.at("plain").c_str()));
    EXPECT_EQ(-1, text_remove(dir.at("sub").c_str()));
    EXPECT_TRUE(dir.exists("sub"));
    EXPECT_EQ(-1, text_remove(dir.at("fifo").c_str()));
    EXPECT_TRUE(dir.exists("fifo"));
    EXPECT_EQ(-1, text_remove(dir.at("missing/x").c_str()));
    EXPECT_TRUE(dir.exists("target"));
}

TEST_F(TextFilePosixTest, WritingFindsTheFileOrDirectoryOfAnotherCase)
{
    dir.write("Out/Last", "old\r\n");
    scoped_chdir in(dir.path());
    // An existing file that differs only in case is the one written, not a second one beside it.
    for (const char *path : {"Out/LAST", "out/last", "OUT\\last"}) {
        text_file *f = text_open(path, "wt");
        ASSERT_NE(nullptr, f) << path;
        EXPECT_EQ(0, text_write(f, path, strlen(path)));
        EXPECT_EQ(0, text_close(f));
        EXPECT_EQ((std::vector<std::string>{"Last"}), dir.list("Out")) << path;
        EXPECT_EQ(path, dir.read("Out/Last"));
    }
    // A new file goes into the directory of another case, under the name as written.
    host_path_reset();
    text_file *f = text_open("OUT\\batch.bat", "wt");
    ASSERT_NE(nullptr, f);
    EXPECT_EQ(0, text_write(f, "x\n", 2));
    EXPECT_EQ(0, text_close(f));
    EXPECT_EQ((std::vector<std::string>{"Last", "batch.bat"}), dir.list("Out"));
    EXPECT_EQ("x\r\n", dir.read("Out/batch.bat"));
    EXPECT_EQ(nullptr, text_open("none/batch.bat", "wt"));
    // An exact match wins over one of another case.
    dir.write("Out/last", "exact\r\n");
    f = text_open("Out/last", "w");
    ASSERT_NE(nullptr, f);
    EXPECT_EQ(0, text_close(f));
    EXPECT_EQ("", dir.read("Out/last"));
    EXPECT_EQ("OUT\\last", dir.read("Out/Last"));
}

// Opening a FIFO must not wait for the other end: a run would hang on a FIFO in the spool. The
// alarm turns a hang into a failure instead of a stuck test.
TEST(TextFileDeathTest, AFifoWithoutAWriterDoesNotBlock)
{
    scratch_dir dir;
    dir.fifo("fifo");
    EXPECT_EXIT(
        {
            alarm(20);
            text_files_reset();
            text_file *f = text_open(dir.at("fifo").c_str(), "r");
            if (f == nullptr || text_getc(f) != -1 || text_close(f) != 0)
                _exit(1);
            if (text_open(dir.at("fifo").c_str(), "w") != nullptr)
                _exit(2);
            _exit(0);
        },
        ::testing::ExitedWithCode(0), "");
}

}  // namespace
