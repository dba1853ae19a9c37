// Tests of the reading of a news server's lines: every kind of line in a table of good and bad
// forms, so that a server's garbage is always told and never taken for a number or a name.
#include "source/nntp/nntp_reply.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// A status is three digits with the first from 1 to 5, and the byte after them must be a blank or
// absent. So "211" alone passes, while "2000 x" fails on its fourth byte though it starts with
// 200.
TEST(nntp_reply, status_lines)
{
    // The lines are std::string because one holds a NUL: its length of 5 is given by hand, and its
    // literal is split after \0 so that the next 0 is not read as part of the octal escape.
    const struct {
        std::string line;
        int status;
    } cases[] = {
        {"200 welcome", 200}, {"211", 211}, {"423 no such article", 423}, {"599 x", 599},
        {"", -1}, {"20", -1}, {"2000 x", -1}, {"200x", -1}, {"600 x", -1}, {"099 x", -1},
        {"a00 x", -1}, {" 200 x", -1}, {"200\tx", -1}, {std::string("2\0" "0 x", 5), -1},
    };
    for (const auto &c : cases)
        EXPECT_EQ(c.status, nntp_status(c.line.data(), c.line.size())) << '"' << c.line << '"';
}

TEST(nntp_reply, nntp_group_numbers)
{
    // The limit is met on the last digit: at 429496729, a 5 still fits, since (4294967295 - 5) /
    // 10 is 429496729, but a 6 gives 429496728 and the number is refused.
    const struct {
        std::string line;
        int result;
        uint32_t count, low, high;
    } cases[] = {
        {"211 4 3 6 news.answers", 0, 4, 3, 6},
        {"211 0 0 0 empty", 0, 0, 0, 0},
        {"211 4 3 6", 0, 4, 3, 6},
        {"211  4  3  6 g", 0, 4, 3, 6},
        {"211 1 4294967295 4294967295 g", 0, 1, 4294967295u, 4294967295u},
        {"211 1 1 4294967296 g", -1, 0, 0, 0},
        {"211 4 3 x g", -1, 0, 0, 0},
        {"211 4 3", -1, 0, 0, 0},
        {"211 4 3 6g", -1, 0, 0, 0},
        {"211 4 -3 6 g", -1, 0, 0, 0},
        {"411 4 3 6 g", -1, 0, 0, 0},
    };
    for (const auto &c : cases) {
        nntp_group_range r = {0, 0, 0};
        ASSERT_EQ(c.result, nntp_group_numbers(c.line.data(), c.line.size(), &r)) << c.line;
        // The numbers are stored as they are read, so a refused line can leave some of them set:
        // "211 4 3 x g" fails with count and low already written. They mean something only after
        // 0.
        if (c.result == 0) {
            EXPECT_EQ(c.count, r.count) << c.line;
            EXPECT_EQ(c.low, r.low) << c.line;
            EXPECT_EQ(c.high, r.high) << c.line;
        }
    }
}

TEST(nntp_reply, capabilities)
{
    // The keyword must match in its whole length, so "HDRX" and "OVERVIEW" give nothing. Only
    // AUTHINFO looks at its arguments, and USER counts at any place among them, as after SASL.
    const struct {
        std::string line;
        unsigned bits;
    } cases[] = {
        {"VERSION 2", CAP_VERSION}, {"READER", CAP_READER}, {"reader", CAP_READER},
        {"MODE-READER", CAP_MODE_READER}, {"HDR", CAP_HDR}, {"OVER MSGID", CAP_OVER},
        {"STARTTLS", CAP_STARTTLS}, {"AUTHINFO USER", CAP_AUTHINFO_USER},
        {"AUTHINFO SASL USER", CAP_AUTHINFO_USER}, {"AUTHINFO SASL", 0}, {"AUTHINFO", 0},
        {"HDRX", 0}, {"OVERVIEW", 0}, {"LIST ACTIVE OVERVIEW.FMT", 0}, {"", 0}, {"POST", 0},
    };
    for (const auto &c : cases)
        EXPECT_EQ(c.bits, nntp_capability_bits(c.line.data(), c.line.size())) << c.line;
}

TEST(nntp_reply, data_lines)
{
    // Just one separator is taken off after the number, so later tabs stay in the rest for the
    // field lookup. "4 " and "4" both give an empty rest.
    const struct {
        std::string line;
        int result;
        uint32_t n;
        std::string rest;
    } cases[] = {
        {"3 a/one", 0, 3, "a/one"},
        {"3\tsubject\tfrom", 0, 3, "subject\tfrom"},
        {"4 ", 0, 4, ""},
        {"4", 0, 4, ""},
        {"4294967295 x", 0, 4294967295u, "x"},
        {"4294967296 x", -1, 0, ""},
        {"05 x", -1, 0, ""},
        {"0 x", 0, 0, "x"},
        {"../x a/one", -1, 0, ""},
        {"12/../../etc a/one", -1, 0, ""},
        {"-1 x", -1, 0, ""},
        {" 3 x", -1, 0, ""},
        {"3x y", -1, 0, ""},
        {"", -1, 0, ""},
    };
    for (const auto &c : cases) {
        uint32_t n = 0;
        const char *rest = nullptr;
        size_t len = 0;
        ASSERT_EQ(c.result, nntp_data_line_number(c.line.data(), c.line.size(), &n, &rest, &len)) << c.line;
        // After -1 the number may have been written all the same: "12/../../etc a/one" stores 12
        // before the slash is refused.
        if (c.result == 0) {
            EXPECT_EQ(c.n, n) << c.line;
            EXPECT_EQ(c.rest, std::string(rest, len)) << c.line;
        }
    }
}

TEST(nntp_reply, overview_fields_and_format)
{
    // The two tabs in a row make field 3 empty but present. Field 4 has no tab after it and runs
    // to the end, and looking for field 5 finds no tab to pass.
    const std::string rest = "subject\tfrom\t\tArchive-name: a/one";
    const struct {
        unsigned index;
        int result;
        std::string field;
    } fields[] = {{1, 0, "subject"}, {2, 0, "from"}, {3, 0, ""}, {4, 0, "Archive-name: a/one"}, {5, -1, ""}, {0, -1, ""}};
    for (const auto &c : fields) {
        const char *field = nullptr;
        size_t len = 0;
        ASSERT_EQ(c.result, nntp_overview_field(rest.data(), rest.size(), c.index, &field, &len)) << c.index;
        if (c.result == 0) {
            EXPECT_EQ(c.field, std::string(field, len)) << c.index;
        }
    }
    const struct {
        std::string line;
        int names, full;
    } formats[] = {
        {"Archive-name:full", 1, 1}, {"archive-name:FULL", 1, 1}, {"Archive-name:", 1, 0},
        {"Archive-name", 0, 0}, {"Archive-names:full", 0, 0}, {"Archive-name:fuller", 0, 0},
        {"Subject:", 0, 0}, {":bytes", 0, 0},
    };
    for (const auto &c : formats) {
        // -1 is a value the function never stores, so a match that left `full` unset would fail
        // the comparison below.
        int full = -1;
        EXPECT_EQ(c.names, nntp_overview_names(c.line.data(), c.line.size(), "Archive-name", &full)) << c.line;
        if (c.names) {
            EXPECT_EQ(c.full, full) << c.line;
        }
    }
}

TEST(nntp_reply, header_values)
{
    // A header with an empty value is still found: the pointer is then the line's end, not null,
    // with length 0.
    const struct {
        std::string line;
        bool found;
        std::string value;
    } cases[] = {
        {"Archive-name: a/one", true, "a/one"}, {"ARCHIVE-NAME:a/one", true, "a/one"},
        {"Archive-name: \t a/one x", true, "a/one x"}, {"Archive-name:", true, ""},
        {"Archive-names: a", false, ""}, {"Archive-name a", false, ""}, {" Archive-name: a", false, ""},
        {"Archive", false, ""},
    };
    for (const auto &c : cases) {
        size_t len = 0;
        const char *v = nntp_header_value(c.line.data(), c.line.size(), "Archive-name", &len);
        ASSERT_EQ(c.found, v != nullptr) << c.line;
        if (v != nullptr) {
            EXPECT_EQ(c.value, std::string(v, len)) << c.line;
        }
    }
}

// The end must be asked of the raw line, before the dot is undone: ".." is text that becomes ".",
// which would then pass for the end of the block.
TEST(nntp_reply, block_end_and_dots)
{
    const struct {
        std::string line;
        int end;
        std::string undone;
    } cases[] = {
        {".", 1, ""}, {"..", 0, "."}, {"..x", 0, ".x"}, {".x", 0, "x"}, {"x.", 0, "x."}, {"", 0, ""}, {". ", 0, " "},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(c.end, nntp_is_block_end(c.line.data(), c.line.size())) << c.line;
        // The length goes in and out, so it is set afresh from each line; ".x" goes in as 2 and
        // comes back as 1.
        size_t len = c.line.size();
        const char *p = nntp_undo_dot(c.line.data(), &len);
        EXPECT_EQ(c.undone, std::string(p, len)) << c.line;
    }
}

}  // namespace
