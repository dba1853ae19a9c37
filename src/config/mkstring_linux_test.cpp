// The string pool on a heap that runs dry: the stop when no further block can be had. The
// address space is capped from the size the process has now, which Linux gives in /proc.
#include "config/mkstring.h"

#include <gtest/gtest.h>

#include <stdio.h>
#include <string.h>
#include <sys/resource.h>
#include <unistd.h>

#include <string>

namespace {

class MkstringHeapDeathTest : public ::testing::Test {
protected:
    void SetUp() override { mkstring_reset(); }
};

// Present only in a build with AddressSanitizer, whose allocator does not run dry under a cap.
extern "C" void __asan_init() __attribute__((weak));

// Caps the process's address space a little above what it uses now, so the heap runs dry soon.
void cap_address_space()
{
    unsigned long pages = 0;
    FILE *statm = fopen("/proc/self/statm", "r");
    if (statm == nullptr || fscanf(statm, "%lu", &pages) != 1)
        _exit(99);
    fclose(statm);
    struct rlimit limit;
    limit.rlim_cur = limit.rlim_max = pages * static_cast<unsigned long>(getpagesize()) + (64ul << 20);
    setrlimit(RLIMIT_AS, &limit);
}

TEST_F(MkstringHeapDeathTest, AHeapWithoutAFurtherBlockStops)
{
    if (&__asan_init != nullptr)
        GTEST_SKIP() << "the sanitizer's allocator ignores the address-space cap";
    std::string block_sized(ALLOCATE - 1, 'z');
    EXPECT_EXIT(
        {
            cap_address_space();
            for (;;)
                mkstring(block_sized.c_str());
        },
        ::testing::ExitedWithCode(3),
        "^Assertion failed: allocated=malloc\\(ALLOCATE\\), file mkstring\\.cpp, line [0-9]+\n\r\nabnormal program "
        "termination\r\n$");
}

}  // namespace
