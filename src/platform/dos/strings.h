// The string and memory functions of the DOS runtime, under names of their own so that the host
// build can test them beside its C library; the DOS link gives them their standard names.
#ifndef ARTSIFT_PLATFORM_DOS_STRINGS_H
#define ARTSIFT_PLATFORM_DOS_STRINGS_H

#include <stddef.h>

extern "C" {
// Each returns what the standard function of the name without "dos_" returns.
void *dos_memcpy(void *to, const void *from, size_t n);
void *dos_memmove(void *to, const void *from, size_t n);
void *dos_memset(void *to, int c, size_t n);
void *dos_memchr(const void *s, int c, size_t n);
int dos_memcmp(const void *a, const void *b, size_t n);
size_t dos_strlen(const char *s);
int dos_strcmp(const char *a, const char *b);
int dos_strncmp(const char *a, const char *b, size_t n);
char *dos_strchr(const char *s, int c);
char *dos_strrchr(const char *s, int c);
size_t dos_strspn(const char *s, const char *set);
size_t dos_strcspn(const char *s, const char *set);
char *dos_strpbrk(const char *s, const char *set);
}

#endif
