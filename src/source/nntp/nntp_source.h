// A news server as an article source: the group that the settings name, read over NNTP, with
// every article's Archive-name given by its listing as its first lines give it, and the articles
// that the rows found fetched whole into the directory of the settings as numbered files, for
// the batch file to copy.
#ifndef ARTSIFT_SOURCE_NNTP_NNTP_SOURCE_H
#define ARTSIFT_SOURCE_NNTP_NNTP_SOURCE_H

#include "config/settings.h"
#include "select/article_source.h"

// Returns the source of the group config->group on config->server, which must stay as they are
// while the source is used; reads the auth file first when one is set, and stops the run when
// it cannot be read, others may read it, or it is neither two lines nor a password file with a
// line for the server's host. A failure of the server, or a reply that is not what
// it should be, stops the run (status 1) with a message that names the step and the reply. On a
// host without a network it stops the run, as the configuration refuses /server there.
const article_source *nntp_source_open(const run_settings *config);

// Opens a session with the server of the source nntp_source_open returned last, up to the group
// selected, and ends it with QUIT; stops the run as a listing would when that fails. For /check.
void nntp_source_check();

#endif
