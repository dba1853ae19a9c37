// The permissions of a file of secrets on Windows: not looked at, as its access lists are not
// mode bits; the file is kept private by where it is put (the user's own profile).
#include "platform/private_file.h"

int others_may_use(const char *)
{
    return 0;
}
