// The fixture of the directory-search tests: what a search reports, by name, for entries made
// in a scratch directory.
#ifndef ARTSIFT_TESTS_DIR_SEARCH_FIXTURE_H
#define ARTSIFT_TESTS_DIR_SEARCH_FIXTURE_H

#include "platform/dir_search.h"
#include "platform/host_path.h"
#include "platform/local_time.h"
#include "support/scratch.h"
#include "support/reset.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

// One entry as the search reports it.
struct found {
    int attribute;
    uint32_t size;
};

class DirSearchTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        reset_run_state();
    }

    // Everything find_first / find_next report for `pattern` under `mask`, by name.
    static std::map<std::string, found> search(const std::string &pattern, unsigned mask)
    {
        std::map<std::string, found> result;
        find_data fd;
        for (int r = find_first(pattern.c_str(), mask, &fd); r == 0; r = find_next(&fd)) {
            EXPECT_EQ(0u, result.count(fd.name)) << fd.name << " twice";
            result[fd.name] = found{fd.attribute, fd.size};
        }
        EXPECT_EQ(nullptr, fd.handle) << "a finished search is closed";
        return result;
    }

    static std::map<std::string, int> attributes(const std::string &pattern, unsigned mask)
    {
        std::map<std::string, int> result;
        for (const auto &e : search(pattern, mask))
            result[e.first] = e.second.attribute;
        return result;
    }

    scratch_dir dir;
};

#endif
