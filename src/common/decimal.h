// The decimal value of a text, as settings and article names are read.
#ifndef ARTSIFT_COMMON_DECIMAL_H
#define ARTSIFT_COMMON_DECIMAL_H

// Returns the value of `text`: blanks and tabs skipped, an optional sign, then digits up to the
// first other byte, reduced modulo 65536 as a 16-bit accumulator wraps; 0 when there is no digit.
unsigned short decimal_value(const char *text);

#endif
