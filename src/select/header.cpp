// Header lines looked at in place: a line is LINESIZE - 1 bytes at most, a longer one is read in
// pieces that count as lines of their own, and a NUL byte ends what a line says. A file's lines
// are read by its text reader; an article's text that arrives otherwise is cut into the same
// pieces here, so that both are judged by the one test of a line.
#include "select/header.h"
#include "common/chars.h"

#include <string.h>

namespace {

const char CTRL_Z = 0x1A;  // ends a text file
const char ARCHIVE_NAME[] = "archive-name:";
const int ARCHIVE_NAME_LEN = sizeof ARCHIVE_NAME - 1;

// Returns the first word of the line (or piece) of `len` bytes at `text` when it begins with
// "archive-name:" in either case, copied into `buf` (LINESIZE bytes); else null.
char *line_word(const char *text, int len, char *buf)
{
    if (len < ARCHIVE_NAME_LEN || (text[0] | 0x20) != ARCHIVE_NAME[0] ||
        !fold_equal_n(text, ARCHIVE_NAME, ARCHIVE_NAME_LEN))
        return nullptr;
    return value_word(text + ARCHIVE_NAME_LEN, text + len, buf);
}

// Judges the piece under way, ended by its line feed or by its size or the text's end.
void judge_piece(line_judge *j)
{
    if (line_word(j->piece, j->len, j->word) != nullptr)
        j->found = 1;
    j->len = 0;
    if (j->found || ++j->lines >= HEADERLINES)
        j->settled = 1;
}

// Adds the byte `c` of the text as the file's reader gives it.
void judge_byte(line_judge *j, char c)
{
    j->piece[j->len++] = c;
    if (c == '\n' || j->len == LINESIZE - 1)
        judge_piece(j);
}

}  // namespace

char *value_word(const char *value, const char *end, char *buf)
{
    const char *p = value;
    while (p < end && is_white(*p))
        ++p;
    const char *word_end = p;
    while (word_end < end && *word_end != '\n' && *word_end != '\t' && *word_end != ' ' && *word_end != '\0')
        ++word_end;
    size_t n = static_cast<size_t>(word_end - p);
    if (n > LINESIZE - 1)
        n = LINESIZE - 1;
    // The value may lie in buf already.
    memmove(buf, p, n);
    buf[n] = '\0';
    return buf;
}

char *archive_name(text_file *f, char *buf, int *empty)
{
    *empty = 0;
    for (int line = 0; line < HEADERLINES; ++line) {
        int len;
        const char *text = text_line(f, buf, LINESIZE, &len);
        if (text == nullptr) {
            *empty = line == 0;
            return nullptr;
        }
        if (char *word = line_word(text, len, buf))
            return word;
    }
    return nullptr;
}

void judge_start(line_judge *j, int lines)
{
    j->len = 0;
    j->lines = lines;
    j->held_cr = 0;
    j->found = 0;
    j->word[0] = '\0';
    j->settled = lines >= HEADERLINES;
}

int judge_text(line_judge *j, const char *text, size_t len)
{
    for (size_t i = 0; i < len && !j->settled; ++i) {
        char c = text[i];
        if (j->held_cr) {
            j->held_cr = 0;
            if (c != '\n') {
                judge_byte(j, '\r');
                if (j->settled)
                    break;
            }
        }
        if (c == CTRL_Z) {
            judge_end(j);
            break;
        }
        if (c == '\r')
            j->held_cr = 1;
        else
            judge_byte(j, c);
    }
    return j->settled;
}

void judge_end(line_judge *j)
{
    if (j->settled)
        return;
    if (j->held_cr) {
        j->held_cr = 0;
        judge_byte(j, '\r');
    }
    if (!j->settled && j->len > 0)
        judge_piece(j);
    j->settled = 1;
}
