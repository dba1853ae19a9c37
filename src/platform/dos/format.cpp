// The printf formatting of the DOS runtime. A null string argument is written as "(null)", as
// the DOS C compilers did.
#include "platform/dos/format.h"

namespace {

// Formats text byte by byte through a callback, so that one formatter serves any destination.
// format_text walks the format and hands each byte, with the caller's context, to put. For
// format_buffer that context is a buffer, whose len counts the bytes that no longer fit too.
struct buffer {
    char *buf;
    size_t size;
    size_t len;
};

void put_in_buffer(void *context, char c)
{
    buffer *b = static_cast<buffer *>(context);
    // Keeps the last byte for the NUL; size - 1 would wrap round for size 0.
    if (b->len + 1 < b->size)
        b->buf[b->len] = c;
    ++b->len;
}

// Writes `value` in decimal; returns the number of digits.
int put_unsigned(format_put put, void *context, unsigned value)
{
    // Ten digits hold the largest 32-bit value, 4294967295.
    char digits[10];
    int n = 0;
    do
        digits[n++] = static_cast<char>('0' + value % 10);
    while ((value /= 10) != 0);
    for (int i = n; i > 0; --i)
        put(context, digits[i - 1]);
    return n;
}

}  // namespace

int format_text(format_put put, void *context, const char *format, va_list args)
{
    int count = 0;
    for (const char *p = format; *p != '\0'; ++p) {
        // A '%' at the very end is copied, so ++p never steps onto the NUL.
        if (*p != '%' || p[1] == '\0') {
            put(context, *p);
            ++count;
            continue;
        }
        switch (*++p) {
        case 's': {
            const char *s = va_arg(args, const char *);
            for (s = s != nullptr ? s : "(null)"; *s != '\0'; ++s, ++count)
                put(context, *s);
            break;
        }
        case 'u':
            count += put_unsigned(put, context, va_arg(args, unsigned));
            break;
        case 'd': {
            int value = va_arg(args, int);
            unsigned magnitude = static_cast<unsigned>(value);
            if (value < 0) {
                put(context, '-');
                ++count;
                // Unsigned negation also handles INT_MIN, giving 2147483648 without signed
                // overflow.
                magnitude = 0u - magnitude;
            }
            count += put_unsigned(put, context, magnitude);
            break;
        }
        case '%':
            put(context, '%');
            ++count;
            break;
        // Takes no argument from args.
        default:
            put(context, '%');
            put(context, *p);
            count += 2;
            break;
        }
    }
    return count;
}

int format_buffer(char *buf, size_t size, const char *format, va_list args)
{
    buffer b = {buf, size, 0};
    int count = format_text(put_in_buffer, &b, format, args);
    if (size > 0)
        buf[b.len < size ? b.len : size - 1] = '\0';
    return count;
}
