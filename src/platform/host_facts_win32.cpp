// The facts of a Windows host that are one constant each.
#include "platform/host_facts.h"
#include "platform/private_file.h"

unsigned batch_line_limit()
{
    // cmd.exe runs lines of up to 8191 characters, longer than any that artsift writes.
    return 0;
}

int others_may_use(const char *)
{
    // Not looked at, as a file's access lists are not mode bits; the file is kept private by
    // where it is put (the user's own profile).
    return 0;
}
