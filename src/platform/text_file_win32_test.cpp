// Text files on a Windows host: a file written whole takes the place of the old one only when it
// is closed, and a read-only file is not replaced.
#include "platform/text_file.h"
#include "support/scratch.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

namespace {

TEST(Win32TextFile, AWrittenFileTakesThePlaceOfTheOldOneOnlyWhenClosed)
{
    scratch_dir dir;
    text_files_reset();
    dir.write("last", "3\r\n");
    std::string last = dir.at("last");
    text_file *dropped = text_open(last.c_str(), "wt");
    ASSERT_NE(nullptr, dropped);
    EXPECT_EQ(0, text_write(dropped, "9\n", 2));
    EXPECT_EQ("3\r\n", dir.read("last")) << "the old file stays while the new one is written";
    text_discard(dropped);
    EXPECT_EQ("3\r\n", dir.read("last"));
    text_file *kept = text_open(last.c_str(), "wt");
    ASSERT_NE(nullptr, kept);
    EXPECT_EQ(0, text_write(kept, "7\n", 2));
    EXPECT_EQ(0, text_close(kept));
    EXPECT_EQ("7\r\n", dir.read("last"));
    EXPECT_EQ((std::vector<std::string>{"last"}), dir.list());
    // A read-only file is not replaced, as it could not be rewritten.
    SetFileAttributesA(last.c_str(), FILE_ATTRIBUTE_READONLY);
    EXPECT_EQ(nullptr, text_open(last.c_str(), "wt"));
    SetFileAttributesA(last.c_str(), FILE_ATTRIBUTE_NORMAL);
}

}  // namespace
