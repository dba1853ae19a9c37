// DOS text files on real files: line ends and Ctrl-Z on reading, CR LF on writing, write errors
// reported at close, and the kinds of file that cannot be opened or removed.
#include "support/text_file_fixture.h"
#include "common/sizes.h"
#include "platform/host_path.h"
#include "support/scratch.h"

#include <gtest/gtest.h>

#include <string.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

// A case of whole-file reading: `content` holds the raw bytes put on disk, `text` the bytes a
// reader must get from them, and `what` labels the case when it fails.
struct read_case {
    const char *what;
    std::string content;
    std::string text;
};

TEST_F(TextFileTest, ReadingDropsCarriageReturnsBeforeLineFeedsAndStopsAtCtrlZ)
{
    // With a 4096-byte buffer, 4095 letters put the carriage return in the last place of the first
    // block, so text_getc must refill before it can tell whether a line feed follows.
    const std::string cr_at_end_of_buffer = std::string(4095, 'a') + "\r\nb";
    // Here the byte after the refill is not a line feed, so text_getc returns the carriage return
    // and steps back one place in the new block; the Ctrl-Z is then met by the next call. The
    // literal is split because `b` is a hex digit and would otherwise be taken into the escape.
    const std::string cr_then_ctrl_z_at_buffer = std::string(4095, 'a') + "\r\x1a" "b";
    // Strings with NUL bytes are given a length, since a plain literal would end at the first NUL.
    // The 0xFF byte checks that a data byte is not mistaken for the -1 that means end of file.
    const read_case cases[] = {
        {"CR LF", "a\r\nb\r\n", "a\nb\n"},
        {"plain LF", "a\nb\n", "a\nb\n"},
        {"lone CR", "a\rb\r\r\n", "a\rb\r\n"},
        {"CR LF CR LF", "\r\n\r\n", "\n\n"},
        {"LF CR", "a\n\rb", "a\n\rb"},
        {"CR at the very end", "a\r", "a\r"},
        {"only a CR", "\r", "\r"},
        {"CR before Ctrl-Z", "a\r\x1a\n", "a\r"},
        {"Ctrl-Z ends the file", "a\nb\x1a" "c\n", "a\nb"},
        {"first Ctrl-Z counts", "\x1a" "a\x1a", ""},
        {"NUL bytes stay", std::string("a\0b\r\n\0", 6), std::string("a\0b\n\0", 5)},
        {"bytes above 0x7F stay", "\xe4\xff\r\n", "\xe4\xff\n"},
        {"CR at a buffer's end, LF in the next", cr_at_end_of_buffer, std::string(4095, 'a') + "\nb"},
        {"CR at a buffer's end, Ctrl-Z in the next", cr_then_ctrl_z_at_buffer, std::string(4095, 'a') + "\r"},
        {"Ctrl-Z in the second buffer", std::string(5000, 'x') + "\x1a" "y", std::string(5000, 'x')},
        {"empty file", "", ""},
    };
    for (const read_case &c : cases) {
        EXPECT_EQ(c.text, read_by_byte(c.content)) << c.what;
        // Lines read with text_gets come to the same bytes.
        std::string joined;
        for (const std::string &piece : read_by_line(c.content))
            joined += piece;
        EXPECT_EQ(c.text, joined) << c.what << " (text_gets)";
        // Pieces are compared one by one, not joined, so text_line must also split the content at
        // the same places as text_gets.
        EXPECT_EQ(read_by_line(c.content), read_in_place(c.content)) << c.what << " (text_line)";
    }
}

// A case of reading in pieces: `pieces` lists, in order, what each successive read must return, a
// line feed included where one was reached.
struct line_case {
    const char *what;
    std::string content;
    std::vector<std::string> pieces;
};

TEST_F(TextFileTest, LinesComeInPiecesOf511Bytes)
{
    const std::string a511(511, 'a'), a510(510, 'a');
    // The limit counts bytes after translation: 510 letters with CR LF make 511 and fit, while 511
    // letters fill the piece and leave the line feed to come alone. The long lines add up the same
    // way: 2 * 511 + 178 = 1200, 9 * 511 + 401 = 5000, and 8 * 511 + 7 = 4095, which again leaves
    // the CR as the last byte of a block.
    const line_case cases[] = {
        {"lines keep their line feed", "one\r\ntwo\nthree", {"one\n", "two\n", "three"}},
        {"an empty line", "\r\n\n", {"\n", "\n"}},
        {"510 bytes and CR LF fit", a510 + "\r\nb\n", {a510 + "\n", "b\n"}},
        {"511 bytes and CR LF", a511 + "\r\n", {a511, "\n"}},
        {"511 bytes and LF", a511 + "\n", {a511, "\n"}},
        {"a lone CR as byte 511", a510 + "\r\r\n", {a510 + "\r", "\n"}},
        {"a long line", std::string(1200, 'x') + "\n",
         {std::string(511, 'x'), std::string(511, 'x'), std::string(178, 'x') + "\n"}},
        {"a long line across buffers", std::string(5000, 'y'),
         {std::string(511, 'y'), std::string(511, 'y'), std::string(511, 'y'), std::string(511, 'y'),
          std::string(511, 'y'), std::string(511, 'y'), std::string(511, 'y'), std::string(511, 'y'),
          std::string(511, 'y'), std::string(401, 'y')}},
        {"CR LF across buffers", std::string(4095, 'z') + "\r\n",
         {std::string(511, 'z'), std::string(511, 'z'), std::string(511, 'z'), std::string(511, 'z'),
          std::string(511, 'z'), std::string(511, 'z'), std::string(511, 'z'), std::string(511, 'z'),
          std::string(7, 'z') + "\n"}},
        {"NUL bytes in a line", std::string("a\0b\n", 4), {std::string("a\0b\n", 4)}},
        {"Ctrl-Z in a line", "ab\x1a" "cd\n", {"ab"}},
        {"Ctrl-Z at a line start", "ab\n\x1a" "cd\n", {"ab\n"}},
    };
    for (const line_case &c : cases) {
        EXPECT_EQ(c.pieces, read_by_line(c.content)) << c.what;
        // In place or copied, the same pieces.
        EXPECT_EQ(c.pieces, read_in_place(c.content)) << c.what << " (text_line)";
    }
    // A size of 3 leaves room for two bytes, as one is kept for the terminator: "ab" fills the
    // first piece, and "c" with its translated line end fills the second.
    EXPECT_EQ((std::vector<std::string>{"ab", "c\n", "de", "f"}), read_by_line("abc\r\ndef", 3));
    EXPECT_EQ((std::vector<std::string>{"ab", "c\n", "de", "f"}), read_in_place("abc\r\ndef", 3));
}

TEST_F(TextFileTest, WritingTurnsLineFeedsIntoCrLfAndAddsNothingElse)
{
    EXPECT_EQ("a\r\nb\r\n", written("a\nb\n"));
    EXPECT_EQ("no line end", written("no line end"));
    // A carriage return already in the text is written as it is, and the line feed still gets its
    // own, so "\r\n" goes out as "\r\r\n".
    EXPECT_EQ("\r\r\n\r", written("\r\n\r"));
    EXPECT_EQ(std::string("\0\x1a\r\n", 4), written(std::string("\0\x1a\n", 3)));
    EXPECT_EQ("", written(""));
    std::string many_lines, expected;
    // The output comes to 31890 bytes, so the 4096-byte buffer has to be flushed several times
    // before the close.
    for (int i = 0; i < 3000; ++i) {
        many_lines += "line " + std::to_string(i) + "\n";
        expected += "line " + std::to_string(i) + "\r\n";
    }
    EXPECT_EQ(expected, written(many_lines));

    // Opening for writing empties a file that is there; several writes follow each other.
    dir.write("out", "old content that is longer");
    // The new content is only six bytes long, so anything left of the longer old text would show
    // after it.
    text_file *f = text_open(dir.at("out").c_str(), "w");
    ASSERT_NE(nullptr, f);
    EXPECT_EQ(0, text_write(f, "1\n", 2));
    EXPECT_EQ(0, text_write(f, "2", 1));
    EXPECT_EQ(0, text_write(f, "\n", 1));
    EXPECT_EQ(0, text_close(f));
    EXPECT_EQ("1\r\n2\r\n", dir.read("out"));
}

TEST_F(TextFileTest, DirectoriesCannotBeOpenedAndTakeNoSlot)
{
    dir.mkdir("sub");
    // Twice as many rounds as there are slots: if a refused directory kept its slot, the table
    // would run full and the reason would no longer be TEXT_NOT_A_FILE.
    for (int round = 0; round < 2 * TEXT_FILES; ++round) {
        EXPECT_EQ(nullptr, text_open(dir.at("sub").c_str(), "r"));
        // The scan passes over a directory silently, but holds the saved number below an article
        // that failed.
        EXPECT_EQ(TEXT_NOT_A_FILE, text_open_failure());
        EXPECT_EQ(nullptr, text_open_listed(dir.at("sub").c_str()));
        EXPECT_EQ(TEXT_NOT_A_FILE, text_open_failure());
        EXPECT_EQ(nullptr, text_open(dir.at("sub").c_str(), "w"));
        EXPECT_EQ(nullptr, text_open(dir.path().c_str(), "rt"));
    }
    EXPECT_EQ(nullptr, text_open(dir.at("missing").c_str(), "r"));
    EXPECT_EQ(TEXT_GONE, text_open_failure());
    // Writing may create a file but not the directory it belongs in.
    EXPECT_EQ(nullptr, text_open(dir.at("missing/new").c_str(), "w"));
    // Every slot is still free.
    dir.write("f", "x");
    // Descriptors are counted relative to this number, because the test process has others of its
    // own open.
    int before = open_descriptors();
    text_file *open_files[TEXT_FILES];
    for (text_file *&f : open_files) {
        f = text_open(dir.at("f").c_str(), "r");
        ASSERT_NE(nullptr, f);
    }
    EXPECT_EQ(nullptr, text_open(dir.at("f").c_str(), "r")) << "the table is full";
    // The refused open must not leave a descriptor behind, so the count has grown by the table
    // size and no more.
    EXPECT_EQ(before + TEXT_FILES, open_descriptors());
    for (text_file *f : open_files)
        EXPECT_EQ(0, text_close(f));
    EXPECT_EQ(before, open_descriptors());
}

TEST_F(TextFileTest, PathsFoldCaseAndTakeBackslashes)
{
    dir.write("Spool/News/1234", "Archive-name: x\r\n");
    // Relative paths keep the scratch directory's own name out of the spellings under test.
    scoped_chdir in(dir.path());
    for (const char *path : {"Spool/News/1234", "spool/news/1234", "SPOOL\\NEWS\\1234", "spool\\News/1234"}) {
        text_file *f = text_open(path, "r");
        ASSERT_NE(nullptr, f) << path;
        char line[LINESIZE];
        ASSERT_NE(nullptr, text_gets(line, sizeof line, f)) << path;
        EXPECT_STREQ("Archive-name: x\n", line) << path;
        EXPECT_EQ(0, text_close(f));
    }
    // Only case and the kind of slash are forgiven; a name with another digit is not found.
    EXPECT_EQ(nullptr, text_open("spool/news/1235", "r"));
    EXPECT_EQ(0, text_remove("SPOOL\\NEWS\\1234"));
    // An empty listing shows that the removal reached the real file through the folded name.
    EXPECT_EQ(std::vector<std::string>{}, dir.list("Spool/News"));
}

}  // namespace
