// Header lines of an article: the first word of its Archive-name header among its first lines,
// looked at where the lines lie in the file's buffer, so that only the word that is kept is copied;
// the same judgement of an article whose lines arrive as text (from a news server); and the same
// word of a header value that a source gives as text.
#ifndef ARTSIFT_SELECT_HEADER_H
#define ARTSIFT_SELECT_HEADER_H

#include "common/sizes.h"
#include "platform/text_file.h"

#include <stddef.h>

enum { HEADERLINES = 49 };  // lines of an article looked at for its header

// Returns the first word of the first line among the next HEADERLINES lines of `f` that begins
// with "archive-name:" (in either case), copied into `buf` (LINESIZE bytes) and terminated; null
// when none of them does, with `*empty` set to 1 when `f` had no line at all (else 0).
char *archive_name(text_file *f, char *buf, int *empty);

// Returns the first word of the header value from `value` to `end`, as archive_name takes it
// from a line: blanks skipped, then up to a blank, a tab, a line feed or a NUL; copied into `buf`
// (LINESIZE bytes, which `value` may lie in), cut to fit and terminated. Never fails.
char *value_word(const char *value, const char *end, char *buf);

// An article judged as archive_name judges a file, from its text as it arrives: the text is read
// as a file would be (a CR before a line feed dropped, a Ctrl-Z ending it), its lines in pieces
// of LINESIZE - 1 bytes at most, each counted as a line of its own.
struct line_judge {
    char piece[LINESIZE];  // the line or piece under way
    int len;
    int lines;    // lines (and pieces) judged
    int held_cr;  // a CR that is dropped if a line feed follows it
    int settled;  // 1 once the line is found, HEADERLINES lines are judged, or the text has ended
    int found;    // 1 when `word` holds the first word of the line found
    char word[LINESIZE];
};

// Starts the judgement of an article, `lines` of whose lines have been judged already (without
// the line); never fails.
void judge_start(line_judge *j, int lines);

// Judges the next `len` bytes of the article; returns j->settled.
int judge_text(line_judge *j, const char *text, size_t len);

// Ends the article: a last line without its line end is judged, and the judgement is settled.
void judge_end(line_judge *j);

#endif
