// One run, as a fixed sequence of stages: the banner, the argument check (or the help or the
// version asked for), the configuration, the lock and the last search number, the scan, the
// fetching of the articles found where the source's articles are not files already, the batch
// file, the saved number and the exit status. The work is committed in the order that
// loses nothing: the match report is delivered before the batch file is put in place, and the
// batch file before the number is saved; from the batch file's going in place the run is not
// stopped by a signal that can be held back. With /commit=batch a batch file with work in it
// saves the number itself, once every row succeeded, and the run does not. A dry run stops after
// the report, having taken no lock and written no file, with the messages and status that the
// run would have given of the lock and the files it writes, as far as they can be told without
// writing (where the host has room for those checks; see dry_checks.h). A check (/check) ends
// once the configuration is read, having looked at what a dry run does and at the source.
#include "run/run.h"
#include "common/stop.h"
#include "config/config_file.h"
#include "config/server_settings.h"
#include "config/settings.h"
#include "output/batch.h"
#include "output/last_search.h"
#include "platform/process.h"
#include "run/dry_checks.h"
#include "run/sources.h"
#include "select/select.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

namespace {

const char BANNER_REST[] = " - picks wanted FAQ postings out of a news spool";
const char VERSION[] = "1.0";

// The help text around the list of switches, which the configuration's keys come with.
const char HELP_BEFORE_KEYS[] =
    "Picks wanted FAQ postings out of a news spool and writes a batch file that archives them.\n"
    "The configuration file holds lines of switches; the parameters are one more line, read last:\n";
const char HELP_AFTER_KEYS[] = "Exit status 0: run the batch file; 1: nothing to do, or an error. See artsift(1).\n";

// Returns 1 when `word` asks for the usage and help text, else 0.
int asks_for_help(const char *word)
{
    return strcmp(word, "--help") == 0 || strcmp(word, "-h") == 0 || strcmp(word, "/?") == 0;
}

// Returns the number of rows that found an article.
unsigned rows_found()
{
    unsigned rows = 0;
    for (unsigned i = 0; i < archive_table.count; ++i)
        rows += archive_table.rows[i].found != 0 ? 1 : 0;
    return rows;
}

// Ends a dry run after the scan `found`: gives the messages that the run would give of the files
// it writes, delivers the report and exits with the status the run would have had.
[[noreturn]] void end_dry_run(const scan_result &found)
{
    dry_check_batch();
    unsigned rows = rows_found();
    if (flush_report() < 0)
        stop_run(1, "cannot write the match report\n");
    dry_check_last(found.searched, rows);
    exit(exit_status(rows));
}

}  // namespace

void run_program(int argc, char **argv)
{
    process_setup();
    fprintf(stderr, "%s %s Apr  5 1993%s\n", PROGRAM_NAME, VERSION, BANNER_REST);
    if (argc < 2) {
        fprintf(stderr, "usage: %s config_file [config_params...]\n", PROGRAM_NAME);
        exit(2);
    }
    if (asks_for_help(argv[1])) {
        printf("usage: %s config_file [config_params...]\n%s%s%s", PROGRAM_NAME, HELP_BEFORE_KEYS, keys_help(),
               HELP_AFTER_KEYS);
        exit(0);
    }
    if (strcmp(argv[1], "--version") == 0) {
        printf("%s %s\n", PROGRAM_NAME, VERSION);
        exit(0);
    }
    read_configuration(argv[1], argc - 2, argv + 2);
    const char *spool = settings.dir;
    check_batch_lines(spool);
    if (settings.check != 0)
        end_check();
    if (settings.dryrun == 0)
        lock_last_search();
    else
        dry_check_lock();
    uint32_t last = settings.nolast == 0 ? load_last_search() : 0;
    // A spool that cannot be listed is a mistake to be told, and the saved number stays as it
    // was, as /nolast would otherwise set it to 0; the run ends as one that found nothing. With a
    // news server the group is read from it instead, and the articles found are fetched into the
    // spool directory.
    const article_source *source = open_source(&settings);
    scan_result found = scan_articles(source, last);
    if (!found.searched)
        say_cannot_search(source);
    if (settings.dryrun != 0)
        end_dry_run(found);
    // The folder that articles are fetched into is marked as artsift's before the first of them
    // is written, so that later runs may go on fetching into it.
    if (settings.server[0] != '\0' && rows_found() > 0)
        mark_fetch_dir(spool);
    fetch_found(source);
    // A script saves what the run itself would: nothing after a listing that failed.
    unsigned batch_count = write_batch(spool, found.highest, found.searched);
    if (flush_report() < 0) {
        drop_batch();
        stop_run(1, "cannot write the match report\n");
    }
    process_hold_signals();
    put_batch_in_place();
    if (found.searched && (settings.commit == COMMIT_RUN || batch_count == 0))
        save_last_search(found.highest);
    exit(exit_status(batch_count));
}
