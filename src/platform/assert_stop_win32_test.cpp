// The assertion stop on a Windows host: its exact diagnostic, status 3, and standard output that
// the C runtime must not write out on the way.
#include "platform/assert_stop.h"
#include "support/scratch.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <stdio.h>
#include <stdlib.h>

#include <string>

namespace {

// The assertion stop writes its diagnostic, byte for byte, to the standard error handle and ends
// the process with status 3; what the program had put into standard output's buffer is lost, as
// on MS-DOS. (The C runtime's exit paths, ExitProcess and _exit included, write it out.)
TEST(Win32AssertStopDeathTest, WritesItsTwoLinesAndLosesBufferedStandardOutput)
{
    char temp[MAX_PATH + 1];
    ASSERT_NE(0u, GetTempPathA(sizeof temp, temp));
    // The child runs this test again from its start, so the files have names both know; the
    // child's standard error goes to a file of its own, which is read here as it is (the death
    // test's own capture reads in text mode, which drops the CRs).
    const std::string out = std::string(temp) + "artsift-assert-stop.out";
    const std::string err = std::string(temp) + "artsift-assert-stop.err";
    DeleteFileA(out.c_str());
    DeleteFileA(err.c_str());
    EXPECT_EXIT(
        {
            HANDLE h = CreateFileA(err.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                                   FILE_ATTRIBUTE_NORMAL, nullptr);
            if (h == INVALID_HANDLE_VALUE || !SetStdHandle(STD_ERROR_HANDLE, h) ||
                freopen(out.c_str(), "w", stdout) == nullptr)
                _exit(99);
            setvbuf(stdout, nullptr, _IOFBF, 4096);
            fputs("still in the buffer\n", stdout);
            assert_stop("size<=ALLOCATE", "mkstring.cpp", 27);
        },
        ::testing::ExitedWithCode(3), "");
    EXPECT_EQ("Assertion failed: size<=ALLOCATE, file mkstring.cpp, line 27\n\r\nabnormal program termination\r\n",
              read_file(err));
    EXPECT_EQ("", read_file(out));
    DeleteFileA(out.c_str());
    DeleteFileA(err.c_str());
}

}  // namespace
