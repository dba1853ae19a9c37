// Every module's reset in one place, so that no test starts from a state a former test left.
#include "support/reset.h"
#include "config/config_file.h"
#include "config/mkstring.h"
#include "config/settings.h"
#include "config/switches.h"
#include "output/batch.h"
#include "platform/host_path.h"
#include "platform/text_file.h"
#include "scan/dirscan.h"
#include "select/select.h"

void reset_run_state()
{
    switches_reset();
    settings_reset();
    config_file_reset();
    mkstring_reset();
    select_reset();
    batch_reset();
    dirscan_reset();
    host_path_reset();
    text_files_reset();
}
