// The look-up of a number among numbers kept in rising order, by halving.
#include "common/sorted.h"

int sorted_place(const uint32_t *sorted, unsigned count, uint32_t n)
{
    unsigned low = 0, high = count;
    while (low < high) {
        unsigned mid = low + (high - low) / 2;
        if (sorted[mid] < n)
            low = mid + 1;
        else
            high = mid;
    }
    return low < count && sorted[low] == n ? static_cast<int>(low) : -1;
}
