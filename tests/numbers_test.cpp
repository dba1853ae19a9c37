// End to end: article numbers of 16 bits (the default) and of 32 bits (/numbers=32): which
// articles are taken, the number saved, and how each width reads a last file the other wrote.
// Spool names have an 8.3 form, so the highest article a spool can show is 99999999.
#include "support/outcome.h"
#include "support/scratch.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct numbers_case {
    const char *what;
    const char *numbers;              // the extra configuration line
    const char *last_before;          // the last file before the run
    std::vector<std::string> spool;   // names of articles of the archive a
    std::string report;               // the report, sorted
    unsigned taken;                   // the article the batch file copies; 0 for none
    const char *last_after;
};

TEST(NumbersTest, ThirtyTwoBitNumbersTakeArticlesPast65535AndSixteenBitOnesDoNot)
{
    const numbers_case cases[] = {
        {"16-bit numbers stop at 65535", "", "0", {"65535", "65536", "70000"}, "spool\\65535 (a)\n", 65535,
         "65535\r\n"},
        {"32-bit numbers go on", "/numbers=32", "0", {"65535", "65536", "70000"},
         "spool\\65535 (a)\nspool\\65536 (a)\nspool\\70000 (a)\n", 70000, "70000\r\n"},
        {"eight digits are the most a name in the spool has", "/numbers=32", "90000000", {"99999999", "100000000"},
         "spool\\99999999 (a)\n", 99999999, "99999999\r\n"},
        {"/numbers=16 is the default", "/numbers=32\n/numbers=16", "0", {"70000"}, "", 0, "0\r\n"},
        {"a 32-bit last file read with 16 bits is taken modulo 65536", "", "70000", {"4000", "5000"},
         "spool\\5000 (a)\n", 5000, "5000\r\n"},
        {"a 16-bit last file read with 32 bits stands as it is", "/numbers=32", "65535", {"65535", "65540"},
         "spool\\65540 (a)\n", 65540, "65540\r\n"},
        {"a last file of -1 read with 32 bits is 4294967295", "/numbers=32", "-1", {"70000"}, "", 0,
         "4294967295\r\n"},
        {"a last file of -1 read with 16 bits is 65535", "", "-1", {"70000"}, "", 0, "65535\r\n"},
        {"a last file of 131072 read with 16 bits is 0", "", "131072", {"7"}, "spool\\7 (a)\n", 7, "7\r\n"},
    };
    for (const numbers_case &c : cases) {
        scratch_dir dir;
        for (const std::string &name : c.spool)
            dir.write("spool/" + name, "Archive-name: a\n");
        dir.write("last", std::string(c.last_before) + "\r\n");
        dir.write("cfg", std::string(LOCAL_SETTINGS) + "/archive='a' /name=a.faq\n" + c.numbers + "\n");
        run_result r = run_artsift(dir.path(), {"cfg"});
        // A 16-bit run says once that the spool holds numbers it cannot take; a name above 65535
        // raises nothing, since it is not its 16-bit number written plainly.
        const std::string numbers = c.numbers;
        bool sixteen = numbers.size() < 2 || numbers.compare(numbers.size() - 2, 2, "32") != 0;
        bool wide = false;
        for (const std::string &name : c.spool)
            wide = wide || std::stoul(name) > 65535;
        std::string message = sixteen && wide ? "artsift: spool directory \"spool/\" holds article numbers above "
                                                "65535; use /numbers=32\n"
                                              : "";
        expect_outcome({c.taken != 0 ? 0 : 1, BANNER + message, c.report,
                        c.taken != 0 ? batch_row(c.taken, "a.faq") : "<missing>", c.last_after},
                       r, dir, c.what, SORTED_REPORT);
    }
}

}  // namespace
