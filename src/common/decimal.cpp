// Decimal values in a 32-bit accumulator: the arithmetic wraps instead of saturating, so that
// "12345678901" gives 3755744309 and "-1" gives 4294967295. The 16-bit values that settings and
// the default article numbers use are its low 16 bits ("12345678901" gives 7221, "-1" 65535).
#include "common/decimal.h"

#include <string.h>

uint32_t decimal_step(uint32_t value, int digit)
{
    return static_cast<uint32_t>(value * 10u + static_cast<uint32_t>(digit - '0'));
}

uint32_t signed_value(uint32_t magnitude, int negative)
{
    return negative ? static_cast<uint32_t>(0u - magnitude) : magnitude;
}

uint32_t decimal_value_32(const char *text)
{
    while (*text == ' ' || *text == '\t')
        ++text;
    int negative = 0;
    if (*text == '+' || *text == '-')
        negative = *text++ == '-';
    uint32_t value = 0;
    for (; *text >= '0' && *text <= '9'; ++text)
        value = decimal_step(value, *text);
    return signed_value(value, negative);
}

unsigned short decimal_value(const char *text)
{
    return static_cast<unsigned short>(decimal_value_32(text) & 0xFFFFu);
}

char *plain_number(uint32_t n, char *buf)
{
    char *digits = buf + PLAIN_SIZE - 1;
    *digits = '\0';
    do
        *--digits = static_cast<char>('0' + n % 10);
    while ((n /= 10) != 0);
    return digits;
}

int is_plain_number(const char *name, uint32_t n)
{
    char plain[PLAIN_SIZE];
    return strcmp(plain_number(n, plain), name) == 0;
}
