// The table of article sources. A row tells whether the configuration sets the switch that picks
// its source, and opens the source with the settings; the last row, the spool, is
// picked when no other is. A new source is one folder under src/source/, one row here and its
// switches in the table of keys (config/settings.cpp).
#include "run/sources.h"
#include "source/nntp/nntp_source.h"
#include "source/spool/spool_source.h"

namespace {

struct source_row {
    int (*picked)(const run_settings *config);
    const article_source *(*open)(const run_settings *config);
};

int server_given(const run_settings *config)
{
    return config->server[0] != '\0';
}

int always(const run_settings *)
{
    return 1;
}

const source_row SOURCES[] = {
    {server_given, nntp_source_open},  // /server
    {always, spool_source_open},       // /dir
};

}  // namespace

const article_source *open_source(const run_settings *config)
{
    const unsigned rows = sizeof SOURCES / sizeof SOURCES[0];
    unsigned i = 0;
    while (i + 1 < rows && !SOURCES[i].picked(config))
        ++i;
    return SOURCES[i].open(config);
}
