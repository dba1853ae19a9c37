// The check of a whole run's outcome that the end-to-end tests share.
#include "support/outcome.h"

#include <gtest/gtest.h>

void expect_outcome(const run_outcome &want, const run_result &r, const scratch_dir &dir, const std::string &what,
                    const run_files &files)
{
    EXPECT_EQ(want.status, r.status) << what;
    EXPECT_EQ(want.err, r.err) << what;
    EXPECT_EQ(want.out, files.sorted ? sorted_lines(r.out) : r.out) << what;
    EXPECT_EQ(want.batch, dir.read(files.batch)) << what;
    EXPECT_EQ(want.last, dir.read(files.last)) << what;
}
