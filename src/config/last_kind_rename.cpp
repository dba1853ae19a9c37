// The last file of a batch file that saves the number, where that batch file writes a new file and
// moves it over the last file: a device there would be replaced by a regular file (a /dev/null of
// the whole system), and a directory would take the new file in, so that nothing is ever saved
// while the batch file reports success.
#include "config/last_kind.h"
#include "common/stop.h"
#include "config/settings.h"
#include "platform/host_file.h"

void check_last_file_kind(unsigned last, unsigned commit, const char *(*origin)(unsigned line))
{
    if (settings.commit != COMMIT_BATCH || !host_not_a_file(settings.last))
        return;
    stop_run(1, "%s: /commit=batch with /last \"%s\", which is not a regular file\n",
             origin(last > commit ? last : commit), settings.last);
}
