// The news server source on MS-DOS, where this program has no network: the configuration refuses
// /server there, so this is never reached, and the DOS program carries none of the session.
#include "scan/nntp_source.h"
#include "common/stop.h"

const article_source *nntp_source()
{
    stop_run(1, "this program has no network on this host\n");
}
