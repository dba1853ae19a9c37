// Decimal numbers: the value of a text, as settings and article names are read, the one digit
// step that every reader of decimal numbers shares, and the plain form of an article's name.
#ifndef ARTSIFT_COMMON_DECIMAL_H
#define ARTSIFT_COMMON_DECIMAL_H

// Returns `value` with the digit character `digit` ('0' to '9') appended, reduced modulo 65536 as a 16-bit
// accumulator wraps.
unsigned decimal_step(unsigned value, int digit);

// Returns the 16-bit value of `magnitude` with its sign: a negative one counts down from 65536.
unsigned short signed_value(unsigned magnitude, int negative);

// Returns the value of `text`: blanks and tabs skipped, an optional sign, then digits up to the
// first other byte, reduced modulo 65536 as a 16-bit accumulator wraps; 0 when there is no digit.
unsigned short decimal_value(const char *text);

// Returns 1 when `name` is `n` written plainly in decimal (no sign, no leading zero, nothing
// after the digits), else 0.
int is_plain_number(const char *name, unsigned n);

#endif
