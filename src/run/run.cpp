// One run, as a fixed sequence of stages: the banner, the argument check, the configuration,
// the lock and the last search number, the scan, the batch file, the saved number and the exit
// status. The work is committed in the order that loses nothing: the match report is delivered
// before the batch file is put in place, and the batch file before the number is saved.
#include "run/run.h"
#include "common/stop.h"
#include "config/config_file.h"
#include "config/settings.h"
#include "output/batch.h"
#include "output/last_search.h"
#include "platform/process.h"
#include "scan/spool_scan.h"

#include <stdio.h>
#include <stdlib.h>

namespace {
const char BANNER_REST[] = " - picks wanted FAQ postings out of a news spool";
}

void run_program(int argc, char **argv)
{
    process_setup();
    fprintf(stderr, "%s 1.0 Apr  5 1993%s\n", PROGRAM_NAME, BANNER_REST);
    if (argc < 2) {
        fprintf(stderr, "usage: %s config_file [config_params...]\n", PROGRAM_NAME);
        exit(2);
    }
    read_configuration(argv[1], argc - 2, argv + 2);
    lock_last_search();
    if (settings.nolast == 0)
        load_last_search();
    scan_spool();
    unsigned batch_count = write_batch();
    if (flush_report() < 0) {
        drop_batch();
        stop_run(1, "cannot write the match report\n");
    }
    put_batch_in_place();
    save_last_search();
    exit(exit_status(batch_count));
}
