// The permissions of a file on MS-DOS: there are no other users.
#include "platform/private_file.h"

int others_may_use(const char *)
{
    return 0;
}
