// The string pool: lasting copies of short strings, packed into blocks that are never freed.
#ifndef ARTSIFT_CONFIG_MKSTRING_H
#define ARTSIFT_CONFIG_MKSTRING_H

enum { ALLOCATE = 2048 };  // bytes in every block

// Returns a copy of `text` that lasts until the program ends, or null when `text` is null.
// Stops the program with the assertion diagnostic when the copy would not fit a block or the
// heap has no further block.
char *mkstring(const char *text);

// Gives every block back and starts an empty pool, for tests: earlier copies become invalid.
void mkstring_reset();

#endif
