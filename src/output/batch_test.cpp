// The exit status: 1 for a run without work, or-ed with /norun and kept to the low 8 bits that
// MS-DOS hands on as the error level, on every host the same.
#include "output/batch.h"
#include "config/settings.h"
#include "run/reset.h"

#include <gtest/gtest.h>

namespace {

struct status_case {
    unsigned short norun;
    unsigned batch_count;
    int status;
};

TEST(ExitStatusTest, NorunIsOredInAndOnlyTheLowEightBitsAreKept)
{
    const status_case cases[] = {
        {0, 1, 0}, {0, 0, 1}, {1, 3, 1}, {2, 0, 3}, {255, 1, 255},
        {256, 1, 0}, {256, 0, 1}, {257, 1, 1}, {512, 2, 0}, {65535, 1, 255},
    };
    for (const status_case &c : cases) {
        reset_run_state();
        settings.norun = c.norun;
        EXPECT_EQ(c.status, exit_status(c.batch_count)) << "norun " << c.norun << ", rows " << c.batch_count;
    }
    reset_run_state();
}

}  // namespace
