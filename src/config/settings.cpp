// The settings and the archive table. A line is checked whole before any of it is applied, so a
// refused line leaves both as they were.
#include "config/settings.h"
#include "common/chars.h"
#include "common/decimal.h"
#include "common/dospath.h"
#include "config/mkstring.h"
#include "config/switches.h"

#include <stdio.h>
#include <string.h>

namespace {
const run_settings DEFAULTS = {
    "c:/news/news/answers/", "pkzip -mex", "c:/waffle/artsift/lastfind", "c:\\", "c:/faqbatch.bat", 0, 0,
    SCRIPT_BAT, 16, "c:\\", COMMIT_RUN, 0,
};
}

run_settings settings = DEFAULTS;
archive_list archive_table;

namespace {

char error_text[128];

struct string_key {
    const char *key;
    char *storage;
    size_t size;
};

// The string settings in the order they are applied.
const string_key STRING_KEYS[] = {
    {"dir", settings.dir, sizeof settings.dir},
    {"last", settings.last, sizeof settings.last},
    {"packer", settings.packer, sizeof settings.packer},
    {"batch", settings.batch, sizeof settings.batch},
    {"temp", settings.temp, sizeof settings.temp},
};

// Every key whose value is kept as text. A line end or another control byte in one would split
// or garble the line of the batch file it goes into, or names a file or an archive that cannot
// have been meant.
const char *const TEXT_KEYS[] = {"dir", "last", "packer", "batch", "temp", "file", "archive", "name"};

// Every key that apply_line looks at.
const char *const KEYS[] = {"dir",    "last",   "packer", "batch", "temp", "script", "numbers",
                            "commit", "nolast", "norun",  "dryrun", "file", "archive", "name"};

// Returns 1 when `value` holds a byte below 0x20 other than a tab, else 0 (also for null).
int holds_control(const char *value)
{
    for (; value != nullptr && *value != '\0'; ++value)
        if (static_cast<unsigned char>(*value) < 0x20 && *value != '\t')
            return 1;
    return 0;
}

int refuse(const char *format, const char *key)
{
    snprintf(error_text, sizeof error_text, format, key);
    return -1;
}

int refuse(const char *format, const char *key, unsigned limit)
{
    snprintf(error_text, sizeof error_text, format, key, limit);
    return -1;
}

int refuse(const char *format, unsigned limit)
{
    snprintf(error_text, sizeof error_text, format, limit);
    return -1;
}

// The value of a switch that takes one of two words, `first` or `second`; returns 0 when the
// line does not set it, 1 or 2 for the word it gives (in any case), -1 for anything else.
int choice(const char *key, const char *first, const char *second)
{
    if (switch_index(key) < 0)
        return 0;
    const char *value = switch_value(key, "");
    if (fold_equal(value, first))
        return 1;
    if (fold_equal(value, second))
        return 2;
    snprintf(error_text, sizeof error_text, "value of /%s is neither %s nor %s", key, first, second);
    return -1;
}

// Returns a lasting copy of the configured `value` of a path whose DOS form is `dos`, sharing the
// DOS form's copy when the two are the same.
const char *host_copy(const char *value, const char *dos)
{
    return strcmp(value, dos) == 0 ? dos : mkstring(value);
}

}  // namespace

int apply_line()
{
    if (switches.overflow)
        return refuse("more than %u switches on one line", MAXSWITCHES - 1);
    for (const string_key &k : STRING_KEYS) {
        const char *value = switch_value(k.key, nullptr);
        if (value != nullptr && strlen(value) >= k.size)
            return refuse("value of /%s longer than %u characters", k.key, static_cast<unsigned>(k.size - 1));
    }
    for (const char *key : TEXT_KEYS)
        if (holds_control(switch_value(key, nullptr)))
            return refuse("value of /%s holds a control character", key);
    if (switch_value("archive", nullptr) != nullptr && archive_table.count == MAXARCHIVES)
        return refuse("more than %u archive rows", MAXARCHIVES);
    int script = choice("script", "bat", "sh");
    int numbers = choice("numbers", "16", "32");
    int commit = choice("commit", "run", "batch");
    if (script < 0 || numbers < 0 || commit < 0)
        return -1;

    for (const string_key &k : STRING_KEYS) {
        const char *value = switch_value(k.key, nullptr);
        if (value != nullptr)
            snprintf(k.storage, k.size, "%s", k.storage == settings.temp ? dospath(value) : value);
    }
    const char *temp = switch_value("temp", nullptr);
    if (temp != nullptr)
        snprintf(settings.temp_host, sizeof settings.temp_host, "%s", temp);
    if (script > 0)
        settings.script = static_cast<unsigned char>(script == 2 ? SCRIPT_SH : SCRIPT_BAT);
    if (numbers > 0)
        settings.numbers = static_cast<unsigned char>(numbers == 2 ? 32 : 16);
    if (commit > 0)
        settings.commit = static_cast<unsigned char>(commit == 2 ? COMMIT_BATCH : COMMIT_RUN);
    if (switch_index("nolast") >= 0)
        settings.nolast = decimal_value(switch_value("nolast", "1"));
    if (switch_index("norun") >= 0)
        settings.norun = decimal_value(switch_value("norun", "1"));
    if (switch_index("dryrun") >= 0)
        settings.dryrun = decimal_value(switch_value("dryrun", "1"));

    archive_entry *row = &archive_table.rows[archive_table.count];
    const char *file = switch_value("file", nullptr);
    if (file != nullptr) {
        row->file = mkstring(dospath(file));
        row->file_host = host_copy(file, row->file);
    }
    const char *archive = switch_value("archive", nullptr);
    if (archive != nullptr) {
        // A row without a file of its own takes the file of the row before it.
        if (row->file == nullptr && archive_table.count > 0) {
            row->file = row[-1].file;
            row->file_host = row[-1].file_host;
        }
        row->archive = mkstring(archive);
        const char *name = switch_value("name", "");
        row->name = mkstring(dospath(name));
        row->name_host = host_copy(name, row->name);
        ++archive_table.count;
    }
    return 0;
}

const char *apply_error()
{
    return error_text;
}

int is_known_key(const char *key)
{
    for (const char *k : KEYS)
        if (strcmp(k, key) == 0)
            return 1;
    return 0;
}

void settings_reset()
{
    settings = DEFAULTS;
    memset(&archive_table, 0, sizeof archive_table);
    error_text[0] = '\0';
}
