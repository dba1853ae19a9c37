// Character classes of the program: whitespace is the blank and 0x09 to 0x0D, upper case is
// 'A' to 'Z' only; bytes 0x80 to 0xFF belong to no class.
#ifndef ARTSIFT_COMMON_CHARS_H
#define ARTSIFT_COMMON_CHARS_H

// Returns 1 for a blank, tab, line feed, vertical tab, form feed or carriage return, else 0.
inline int is_white(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// Returns 1 for 'A' to 'Z', else 0.
inline int is_upper(char c) { return c >= 'A' && c <= 'Z'; }

// Returns the lower-case letter for 'A' to 'Z', any other byte unchanged.
inline char to_lower(char c) { return is_upper(c) ? static_cast<char>(c + 0x20) : c; }

// Returns 1 when `a` and `b` are equal ignoring the case of A to Z, else 0.
int fold_equal(const char *a, const char *b);

// Returns 1 when the first `n` bytes of `a` and `b` are equal ignoring the case of A to Z
// (a shorter string matches only up to its terminator), else 0.
int fold_equal_n(const char *a, const char *b, int n);

#endif
