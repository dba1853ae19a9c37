// The last-search-number file: one unsigned decimal number and a line end. It is read as "%u"
// reads into 32 bits, kept to its low 16 bits unless numbers are 32-bit, and written as "%u\n".
// So a file written with 32-bit numbers is read with 16-bit ones modulo 65536, and one written
// with 16-bit numbers is read with 32-bit ones as it stands. A lock file beside it, named as it
// is with ".lock" added, keeps a second run from reading the number before the first saves it.
#include "output/last_search.h"
#include "common/chars.h"
#include "common/decimal.h"
#include "common/stop.h"
#include "config/settings.h"
#include "platform/host_failure.h"
#include "platform/host_file.h"
#include "platform/run_lock.h"
#include "platform/text_file.h"

#include <stdio.h>

namespace {

// Returns the value of an unsigned decimal number at the start of `f` as "%u" reads it: after
// whitespace and an optional sign, reduced to an article number; `fallback` when no digit comes.
uint32_t read_unsigned(text_file *f, uint32_t fallback)
{
    int c;
    do
        c = text_getc(f);
    while (c >= 0 && is_white(static_cast<char>(c)));
    int negative = 0;
    if (c == '+' || c == '-') {
        negative = c == '-';
        c = text_getc(f);
    }
    if (c < '0' || c > '9')
        return fallback;
    uint32_t value = 0;
    for (; c >= '0' && c <= '9'; c = text_getc(f))
        value = decimal_step(value, c);
    return article_number(signed_value(value, negative));
}

// Stops the run as the lock `lock` that run_lock gave for the last file calls for.
void stop_for_lock(int lock)
{
    if (lock == RUN_BUSY)
        stop_run(1, "another run is using \"%s\"\n", settings.last);
    // Going on unlocked would let a second run read the number before this one saves it. What
    // the host refused, and for a refusal who may take it, follow the name.
    if (lock == RUN_FAILED)
        stop_run(1, "cannot take the lock file \"%s.lock\": %s%s\n", settings.last, host_failure_text(),
                 host_failure_kind_of() == FAILURE_DENIED ? "; run artsift as a user who may write in its folder"
                                                          : "");
}

// Says that the number could not be saved; callers may match this text.
void say_not_saved()
{
    fprintf(stderr, "%s: could not open file \"%s\" for writing last search number\n", PROGRAM_NAME, settings.last);
}

}  // namespace

void lock_last_search()
{
    stop_for_lock(run_lock(settings.last));
}

void check_last_search_lock()
{
    stop_for_lock(run_lock_check(settings.last));
}

void check_last_search_save()
{
    if (!host_can_replace(settings.last))
        say_not_saved();
}

uint32_t load_last_search()
{
    text_file *f = text_open(settings.last, "rt");
    if (f == nullptr)
        return 0;
    uint32_t number = read_unsigned(f, 0);
    text_close(f);
    return number;
}

void save_last_search(uint32_t number)
{
    text_file *f = text_open(settings.last, "wt");
    int failed = f == nullptr;
    if (f != nullptr) {
        char line[16];
        int len = snprintf(line, sizeof line, "%u\n", static_cast<unsigned>(number));
        failed = text_write(f, line, static_cast<size_t>(len)) < 0;
        failed = text_close(f) < 0 || failed;
    }
    // Callers may match this text, so a write or close that fails after a good open is
    // reported with it too: either way the number is not saved.
    if (failed)
        say_not_saved();
}
