// The news server source on a host without a network (MS-DOS): the configuration refuses
// /server there, so this is never reached, and the program carries none of the session.
#include "source/nntp/nntp_source.h"
#include "common/stop.h"

const article_source *nntp_source_open(const run_settings *)
{
    stop_run(1, "this program has no network on this host\n");
}
