// Decimal values reduced to 16 bits: the arithmetic wraps instead of saturating, so that
// "12345678901" gives 7221 and "-1" gives 65535.
#include "common/decimal.h"

#include <string.h>

unsigned decimal_step(unsigned value, int digit)
{
    return (value * 10 + static_cast<unsigned>(digit - '0')) & 0xFFFFu;
}

unsigned short signed_value(unsigned magnitude, int negative)
{
    return static_cast<unsigned short>((negative ? 0x10000u - magnitude : magnitude) & 0xFFFFu);
}

unsigned short decimal_value(const char *text)
{
    while (*text == ' ' || *text == '\t')
        ++text;
    int negative = 0;
    if (*text == '+' || *text == '-')
        negative = *text++ == '-';
    unsigned value = 0;
    for (; *text >= '0' && *text <= '9'; ++text)
        value = decimal_step(value, *text);
    return signed_value(value, negative);
}

int is_plain_number(const char *name, unsigned n)
{
    char plain[12];
    char *digits = plain + sizeof plain - 1;
    *digits = '\0';
    do
        *--digits = static_cast<char>('0' + n % 10);
    while ((n /= 10) != 0);
    return strcmp(digits, name) == 0;
}
