// The string and memory functions of the DOS runtime, written for size: byte loops throughout.
#include "platform/dos/strings.h"

namespace {

// Returns 1 when the byte `c` occurs in the NUL-terminated `set`, else 0.
int in_set(char c, const char *set)
{
    // The NUL that ends the set is never compared, so '\0' counts as not in any set.
    for (; *set != '\0'; ++set)
        if (*set == c)
            return 1;
    return 0;
}

}  // namespace

void *dos_memcpy(void *to, const void *from, size_t n)
{
    char *t = static_cast<char *>(to);
    const char *f = static_cast<const char *>(from);
    while (n-- > 0)
        *t++ = *f++;
    return to;
}

void *dos_memmove(void *to, const void *from, size_t n)
{
    char *t = static_cast<char *>(to);
    const char *f = static_cast<const char *>(from);
    // Relies on dos_memcpy copying upwards: with the target below the source, each byte is read
    // before it is overwritten.
    if (t <= f)
        return dos_memcpy(to, from, n);
    // Last byte first, because an overlapping target above the source would otherwise overwrite
    // bytes not yet copied.
    while (n-- > 0)
        t[n] = f[n];
    return to;
}

void *dos_memset(void *to, int c, size_t n)
{
    char *t = static_cast<char *>(to);
    while (n-- > 0)
        *t++ = static_cast<char>(c);
    return to;
}

void *dos_memchr(const void *s, int c, size_t n)
{
    const unsigned char *p = static_cast<const unsigned char *>(s);
    for (; n > 0; --n, ++p)
        if (*p == static_cast<unsigned char>(c))
            return const_cast<unsigned char *>(p);
    return nullptr;
}

int dos_memcmp(const void *a, const void *b, size_t n)
{
    const unsigned char *p = static_cast<const unsigned char *>(a);
    const unsigned char *q = static_cast<const unsigned char *>(b);
    // Unsigned comparison puts 0x80 above 0x7F, even where plain char is signed.
    for (; n > 0; --n, ++p, ++q)
        if (*p != *q)
            return *p < *q ? -1 : 1;
    return 0;
}

size_t dos_strlen(const char *s)
{
    size_t n = 0;
    while (s[n] != '\0')
        ++n;
    return n;
}

int dos_strcmp(const char *a, const char *b)
{
    // The largest size_t serves as no limit; the NUL ends the comparison.
    return dos_strncmp(a, b, static_cast<size_t>(-1));
}

int dos_strncmp(const char *a, const char *b, size_t n)
{
    for (; n > 0; --n, ++a, ++b) {
        unsigned char x = static_cast<unsigned char>(*a), y = static_cast<unsigned char>(*b);
        if (x != y)
            return x < y ? -1 : 1;
        // Both strings end here, so reading on would pass their ends.
        if (x == '\0')
            break;
    }
    return 0;
}

char *dos_strchr(const char *s, int c)
{
    for (;; ++s) {
        // Tested before the end check, so that searching for '\0' finds the terminator.
        if (*s == static_cast<char>(c))
            return const_cast<char *>(s);
        if (*s == '\0')
            return nullptr;
    }
}

char *dos_strrchr(const char *s, int c)
{
    const char *found = nullptr;
    for (;; ++s) {
        // Each match replaces the one before; for '\0' the terminator itself is the result.
        if (*s == static_cast<char>(c))
            found = s;
        if (*s == '\0')
            return const_cast<char *>(found);
    }
}

size_t dos_strspn(const char *s, const char *set)
{
    size_t n = 0;
    while (s[n] != '\0' && in_set(s[n], set))
        ++n;
    return n;
}

size_t dos_strcspn(const char *s, const char *set)
{
    size_t n = 0;
    // The NUL test is essential here: in_set returns 0 for '\0', so without it the loop would run
    // past the end.
    while (s[n] != '\0' && !in_set(s[n], set))
        ++n;
    return n;
}

char *dos_strpbrk(const char *s, const char *set)
{
    // Lands on the first byte from the set, or on the NUL when there is none.
    s += dos_strcspn(s, set);
    return *s != '\0' ? const_cast<char *>(s) : nullptr;
}
