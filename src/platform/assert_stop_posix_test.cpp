// The assertion stop: its exact diagnostic, status 3, and standard output left unwritten.
#include "platform/assert_stop.h"
#include "support/scratch.h"

#include <gtest/gtest.h>

#include <stdio.h>

namespace {

TEST(AssertStopPosixDeathTest, StopsWithoutWritingOutStandardOutput)
{
    scratch_dir dir;
    std::string out = dir.at("stdout");
    // The block runs in a child process; full buffering holds the short line in memory despite its
    // newline, and status 99 keeps a failed redirection from passing as the expected 3.
    EXPECT_EXIT(
        {
            if (freopen(out.c_str(), "w", stdout) == nullptr)
                _exit(99);
            setvbuf(stdout, nullptr, _IOFBF, 4096);
            fputs("a report line still in the buffer\n", stdout);
            assert_stop("x<y", "module.cpp", 42);
        },
        ::testing::ExitedWithCode(3),
        "^Assertion failed: x<y, file module\\.cpp, line 42\n\r\nabnormal program termination\r\n$");
    // Read once the child has ended: an exit through stdio's flush would have left the report line
    // here.
    EXPECT_EQ("", read_file(out));
}

}  // namespace
