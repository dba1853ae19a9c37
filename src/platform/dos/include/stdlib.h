// The DOS runtime's process and heap functions.
#ifndef ARTSIFT_DOS_STDLIB_H
#define ARTSIFT_DOS_STDLIB_H

#include <stddef.h>

extern "C" {
// Writes out standard output and ends the program with the low 8 bits of `status`.
[[noreturn]] void exit(int status);
// Returns the value of the environment variable `name`, or null when it is not set.
char *getenv(const char *name);
// Returns `size` bytes from the free part of the segment, or null when they would reach the stack.
void *malloc(size_t size);
// Gives back the block `p`; only the newest block's room is taken back.
void free(void *p);
// The runtime's own: takes every byte of the free part of the segment that is not the stack's,
// as one block; returns it, with its size in `*size`.
void *heap_rest(size_t *size);
}

#endif
