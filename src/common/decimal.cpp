// Decimal values reduced to 16 bits: the arithmetic wraps instead of saturating, so that
// "12345678901" gives 7221 and "-1" gives 65535.
#include "common/decimal.h"

unsigned short decimal_value(const char *text)
{
    while (*text == ' ' || *text == '\t')
        ++text;
    int negative = 0;
    if (*text == '+' || *text == '-')
        negative = *text++ == '-';
    unsigned value = 0;
    for (; *text >= '0' && *text <= '9'; ++text)
        value = (value * 10 + static_cast<unsigned>(*text - '0')) & 0xFFFFu;
    if (negative)
        value = (0x10000u - value) & 0xFFFFu;
    return static_cast<unsigned short>(value);
}
