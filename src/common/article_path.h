// The spool's naming rule: an article is the file in the spool directory named by its number,
// written plainly in decimal.
#ifndef ARTSIFT_COMMON_ARTICLE_PATH_H
#define ARTSIFT_COMMON_ARTICLE_PATH_H

#include <stddef.h>
#include <stdint.h>

// Writes into `out` (`size` bytes, at least 1) the directory `dir`, which ends with its
// separator, followed by the number `n` written plainly, cut to fit and terminated; returns the
// length written.
size_t article_path(char *out, size_t size, const char *dir, uint32_t n);

#endif
