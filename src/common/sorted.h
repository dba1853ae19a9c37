// Numbers kept in rising order: the look-up that the listing's store and the news server's
// copies share.
#ifndef ARTSIFT_COMMON_SORTED_H
#define ARTSIFT_COMMON_SORTED_H

#include <stdint.h>

// Returns the place of `n` among the `count` rising numbers of `sorted`, or -1 when it is not
// one of them.
int sorted_place(const uint32_t *sorted, unsigned count, uint32_t n);

#endif
