// The run lock on a Windows host: a lock file another handle holds without sharing refuses the lock.
#include "platform/run_lock.h"
#include "support/scratch.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <string>

namespace {

TEST(Win32RunLock, ASecondLockOfTheSameFileIsRefused)
{
    scratch_dir dir;
    dir.write("last", "3\r\n");
    std::string lock = dir.at("last.lock");
    HANDLE held = CreateFileA(lock.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, held);
    EXPECT_EQ(RUN_BUSY, run_lock(dir.at("last").c_str()));
    CloseHandle(held);
    // Taken now, the lock stays held until this process ends, so the scratch file stays too.
    EXPECT_EQ(RUN_LOCKED, run_lock(dir.at("last").c_str()));
}

}  // namespace
