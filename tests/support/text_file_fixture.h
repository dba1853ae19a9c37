// The fixture of the text-file tests: files written into a scratch directory and read back
// byte by byte or piece by piece, copied or in place.
#ifndef ARTSIFT_TESTS_TEXT_FILE_FIXTURE_H
#define ARTSIFT_TESTS_TEXT_FILE_FIXTURE_H

#include "platform/host_path.h"
#include "platform/text_file.h"
#include "support/scratch.h"
#include "support/reset.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

class TextFileTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        reset_run_state();
    }
    void TearDown() override { reset_run_state(); }

    // Everything text_getc gives for a file holding `content`.
    std::string read_by_byte(const std::string &content)
    {
        dir.write("in", content);
        text_file *f = text_open(dir.at("in").c_str(), "rt");
        if (f == nullptr)
            return "<not opened>";
        std::string text;
        for (int c = text_getc(f); c >= 0; c = text_getc(f))
            text += static_cast<char>(c);
        EXPECT_EQ(-1, text_getc(f)) << "the end stays the end";
        text_close(f);
        return text;
    }

    // The pieces text_gets gives for a file holding `content`, with a buffer of `size` bytes.
    std::vector<std::string> read_by_line(const std::string &content, int size = 512)
    {
        dir.write("in", content);
        std::vector<std::string> pieces;
        text_file *f = text_open(dir.at("in").c_str(), "r");
        if (f == nullptr)
            return {"<not opened>"};
        std::vector<char> buf(static_cast<size_t>(size) + 1, '#');
        while (char *line = text_gets(buf.data(), size, f)) {
            EXPECT_EQ(buf.data(), line);
            // No content holds '#': the piece ends before the terminator in front of the first
            // '#' left in the buffer, so that NUL bytes in it show.
            size_t len = static_cast<size_t>(std::find(buf.begin(), buf.end(), '#') - buf.begin()) - 1;
            EXPECT_EQ('\0', buf[len]);
            pieces.emplace_back(buf.data(), len);
            std::fill(buf.begin(), buf.end(), '#');
        }
        text_close(f);
        return pieces;
    }

    // The pieces text_line gives for a file holding `content`, with a spill buffer of `size`
    // bytes; "<spill overrun>" when a piece wrote past it.
    std::vector<std::string> read_in_place(const std::string &content, int size = 512)
    {
        dir.write("in", content);
        std::vector<std::string> pieces;
        text_file *f = text_open(dir.at("in").c_str(), "r");
        if (f == nullptr)
            return {"<not opened>"};
        std::vector<char> spill(static_cast<size_t>(size) + 1, '#');
        int len = -1;
        while (const char *line = text_line(f, spill.data(), size, &len)) {
            pieces.emplace_back(line, static_cast<size_t>(len));
            if (spill[static_cast<size_t>(size)] != '#')
                return {"<spill overrun>"};
        }
        text_close(f);
        return pieces;
    }

    // What a file holds after `text` was written to it in one call and closed.
    std::string written(const std::string &text)
    {
        text_file *f = text_open(dir.at("out").c_str(), "wt");
        if (f == nullptr)
            return "<not opened>";
        EXPECT_EQ(0, text_write(f, text.data(), text.size()));
        EXPECT_EQ(0, text_close(f));
        return dir.read("out");
    }

    scratch_dir dir;
};

#endif
