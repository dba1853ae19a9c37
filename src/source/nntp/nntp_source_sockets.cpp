// The news server source on the hosts with a network: one NNTP session (nntp_session.h) from the
// listing to the last fetch, made an article source. Its listing is whole and gives every
// article's Archive-name, as its first lines give it, so it has nothing to look up or age; it
// opens only a copy in /dir that stands in for an article the server no longer gives and that
// could not be read, so that the selection holds the number below it.
#include "source/nntp/nntp_source.h"
#include "common/server_address.h"
#include "common/stop.h"
#include "scan/dirscan.h"
#include "source/nntp/nntp_session.h"

#include <stdio.h>

namespace {

nntp_session session;

article_source nntp_source = {&session, "",         1,          nntp_list,    nullptr,    nntp_open,
                              nullptr,  nntp_path, nntp_fetch, nntp_earlier, nntp_finish, nntp_ahead};

}  // namespace

const article_source *nntp_source_open(const run_settings *config)
{
    nntp_session *s = &session;
    s->config = config;
    s->port = 0;
    s->first_wanted = 1;
    if (split_server(config->server, s->host, sizeof s->host, &s->port) < 0)
        stop_run(1, "news server \"%s\" is not HOST[:PORT]\n", config->server);
    if (config->auth[0] != '\0')
        nntp_read_auth(s);
    // The report names an article as a run on /dir would.
    if (dirscan_directory(config->dir, s->report_dir) < 0)
        snprintf(s->report_dir, sizeof s->report_dir, "%s", config->dir);
    s->in_at = s->in_len = 0;
    s->held_cr = 0;
    s->writing = nullptr;
    s->matched_count = 0;
    s->owed_count = 0;
    s->group_high = 0;
    s->ahead_count = s->ahead_sent = s->ahead_read = 0;
    snprintf(s->where, sizeof s->where, "group \"%s\" on news server \"%s\"", config->group, config->server);
    nntp_source.where = s->where;
    return &nntp_source;
}

void nntp_source_check()
{
    nntp_open_session(&session);
    nntp_finish(&session);
}
