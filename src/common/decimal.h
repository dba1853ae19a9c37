// Decimal numbers: the value of a text, as settings and article names are read, the one digit
// step that every reader of decimal numbers shares, and the plain form of an article's name.
#ifndef ARTSIFT_COMMON_DECIMAL_H
#define ARTSIFT_COMMON_DECIMAL_H

#include <stdint.h>

// Returns `value` with the digit character `digit` ('0' to '9') appended, reduced modulo 2^32 as
// a 32-bit accumulator wraps.
uint32_t decimal_step(uint32_t value, int digit);

// Returns the 32-bit value of `magnitude` with its sign: a negative one counts down from 2^32.
uint32_t signed_value(uint32_t magnitude, int negative);

// Returns the value of `text`: blanks and tabs skipped, an optional sign, then digits up to the
// first other byte, reduced modulo 2^32 as a 32-bit accumulator wraps; 0 when there is no digit.
uint32_t decimal_value_32(const char *text);

// Returns the low 16 bits of decimal_value_32(text): the value reduced modulo 65536.
unsigned short decimal_value(const char *text);

enum { PLAIN_SIZE = 12 };  // room for a 32-bit number written plainly, and its terminator

// Writes `n` plainly in decimal, terminated, at the end of `buf` (PLAIN_SIZE bytes); returns
// where its first digit is.
char *plain_number(uint32_t n, char *buf);

// Returns 1 when `name` is `n` written plainly in decimal (no sign, no leading zero, nothing
// after the digits), else 0.
int is_plain_number(const char *name, uint32_t n);

#endif
