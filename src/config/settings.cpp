// The settings and the archive table, and the one table of the configuration's keys that says
// where each key's value is kept and in what form; the checks, the applying, the keys the
// configuration knows and the help's list of switches all follow it. A line is checked whole
// before any of it is applied, so a refused line leaves the settings and the archive table as
// they were.
#include "config/settings.h"
#include "common/chars.h"
#include "common/decimal.h"
#include "common/dospath.h"
#include "config/mkstring.h"
#include "config/switches.h"

#include <stddef.h>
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

// What a key sets, and so how its value is checked and applied.
enum key_kind : unsigned char {
    KEY_TEXT,     // a string setting, refused when longer than its storage
    KEY_CHOICE,   // a setting that takes one of two words, in any case
    KEY_COUNT,    // a 16-bit setting: the value's decimal value, 1 for the switch alone
    KEY_NEXT_ROW, // a string of the row about to be filled, whenever given
    KEY_ADD_ROW,  // a string of a row, which a line that gives it adds
    KEY_ROW_PART, // a string of the row the line adds, empty when not given
};

// The form a string is kept in: as configured, or in DOS form with a copy as configured beside it.
enum key_form : unsigned char { AS_GIVEN, DOS_FORM };

struct config_key {
    const char *key;
    key_kind kind;
    key_form form;
    void *storage;  // the setting: char[size] (KEY_TEXT), unsigned char (KEY_CHOICE) or unsigned
                    // short (KEY_COUNT); null for the row's strings
    size_t size;
    char *host;     // a KEY_TEXT setting in DOS form: its copy as configured, of the same size
    const char *archive_entry::*field;       // a row's string: where the row keeps it
    const char *archive_entry::*field_host;  // and, in DOS form, its copy as configured
    const char *words[2];                    // KEY_CHOICE: the two words
    unsigned char values[2];                 // and what each sets
};

template <size_t N>
constexpr config_key text_setting(const char *key, char (&storage)[N], char *host = nullptr)
{
    return {key, KEY_TEXT, host != nullptr ? DOS_FORM : AS_GIVEN, storage, N, host, nullptr, nullptr, {}, {}};
}

constexpr config_key choice_setting(const char *key, unsigned char *storage, const char *first,
                                    unsigned char first_value, const char *second, unsigned char second_value)
{
    return {key, KEY_CHOICE, AS_GIVEN, storage, 0, nullptr, nullptr, nullptr, {first, second},
            {first_value, second_value}};
}

constexpr config_key count_setting(const char *key, unsigned short *storage)
{
    return {key, KEY_COUNT, AS_GIVEN, storage, 0, nullptr, nullptr, nullptr, {}, {}};
}

constexpr config_key row_string(const char *key, key_kind kind, const char *archive_entry::*field,
                                const char *archive_entry::*field_host = nullptr)
{
    return {key, kind, field_host != nullptr ? DOS_FORM : AS_GIVEN, nullptr, 0, nullptr, field, field_host, {}, {}};
}

// Every key of the configuration, in the order its values are checked and applied.
constexpr config_key KEYS[] = {
    text_setting("dir", settings.dir),
    text_setting("last", settings.last),
    text_setting("packer", settings.packer),
    text_setting("batch", settings.batch),
    text_setting("temp", settings.temp, settings.temp_host),
    choice_setting("script", &settings.script, "bat", SCRIPT_BAT, "sh", SCRIPT_SH),
    choice_setting("numbers", &settings.numbers, "16", 16, "32", 32),
    choice_setting("commit", &settings.commit, "run", COMMIT_RUN, "batch", COMMIT_BATCH),
    count_setting("nolast", &settings.nolast),
    count_setting("norun", &settings.norun),
    count_setting("dryrun", &settings.dryrun),
    row_string("file", KEY_NEXT_ROW, &archive_entry::file, &archive_entry::file_host),
    row_string("archive", KEY_ADD_ROW, &archive_entry::archive),
    row_string("name", KEY_ROW_PART, &archive_entry::name, &archive_entry::name_host),
};

// The switches of the help text, laid out by hand: every key of KEYS must appear in it.
constexpr char KEYS_HELP[] =
    "  /dir=PATH/      spool directory, ending with its separator\n"
    "  /last=PATH      file with the highest article number seen\n"
    "  /batch=PATH     batch file written          /script=bat|sh  DOS batch file or shell script\n"
    "  /temp=PREFIX    prefix of the copies        /packer=COMMAND archiver at the head of a line\n"
    "  /file=PATH      archive of the rows         /archive=NAME   wanted Archive-name (a row)\n"
    "  /name=NAME      name of the row's copy      /numbers=16|32  bits of an article number\n"
    "  /nolast         look at every article       /norun=N        or-ed into the exit status\n"
    "  /commit=run|batch  the run saves the number, or the batch file once every row succeeded\n"
    "  /dryrun         report what the run would take, and write no file\n";

// Returns true when `text` shows the switch `key`: a slash, the key, then '=', a blank or a line end.
constexpr bool shows_switch(const char *text, const char *key)
{
    for (; *text != '\0'; ++text) {
        if (*text != '/')
            continue;
        size_t n = 0;
        while (key[n] != '\0' && text[1 + n] == key[n])
            ++n;
        const char after = text[1 + n];
        if (key[n] == '\0' && (after == '=' || after == ' ' || after == '\n'))
            return true;
    }
    return false;
}

constexpr bool help_shows_every_key()
{
    for (const config_key &k : KEYS)
        if (!shows_switch(KEYS_HELP, k.key))
            return false;
    return true;
}
static_assert(help_shows_every_key(), "a key of the configuration is missing from the help text");

// Returns 1 when `k` is kept as text, so that a control byte in its value is refused, else 0.
int is_text(const config_key &k)
{
    return k.kind != KEY_CHOICE && k.kind != KEY_COUNT;
}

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

// Returns 0 when the line does not set the choice `k`, 1 or 2 for the word it gives, -1 for
// anything else, saying why.
int choice(const config_key &k)
{
    if (switch_index(k.key) < 0)
        return 0;
    const char *value = switch_value(k.key, "");
    if (fold_equal(value, k.words[0]))
        return 1;
    if (fold_equal(value, k.words[1]))
        return 2;
    snprintf(error_text, sizeof error_text, "value of /%s is neither %s nor %s", k.key, k.words[0], k.words[1]);
    return -1;
}

// Returns 1 when the line adds a row, else 0.
int adds_row()
{
    for (const config_key &k : KEYS)
        if (k.kind == KEY_ADD_ROW && switch_value(k.key, nullptr) != nullptr)
            return 1;
    return 0;
}

// Returns 0 when the line can be applied whole, else -1, saying why.
int check_line()
{
    if (switches.overflow)
        return refuse("more than %u switches on one line", MAXSWITCHES - 1);
    for (const config_key &k : KEYS) {
        const char *value = switch_value(k.key, nullptr);
        if (k.kind == KEY_TEXT && value != nullptr && strlen(value) >= k.size)
            return refuse("value of /%s longer than %u characters", k.key, static_cast<unsigned>(k.size - 1));
    }
    for (const config_key &k : KEYS)
        if (is_text(k) && holds_control(switch_value(k.key, nullptr)))
            return refuse("value of /%s holds a control character", k.key);
    if (adds_row() && archive_table.count == MAXARCHIVES)
        return refuse("more than %u archive rows", MAXARCHIVES);
    // Every choice is looked at, so that of two wrong words the later one is told.
    int refused = 0;
    for (const config_key &k : KEYS)
        if (k.kind == KEY_CHOICE && choice(k) < 0)
            refused = -1;
    return refused;
}

// Applies what the line, checked already, gives the setting `k`; the row's strings are left to
// fill_row.
void apply_setting(const config_key &k)
{
    const char *value = switch_value(k.key, nullptr);
    if (k.kind == KEY_TEXT) {
        if (value == nullptr)
            return;
        snprintf(static_cast<char *>(k.storage), k.size, "%s", k.form == DOS_FORM ? dospath(value) : value);
        if (k.form == DOS_FORM)
            snprintf(k.host, k.size, "%s", value);
    } else if (k.kind == KEY_CHOICE) {
        int word = choice(k);
        if (word > 0)
            *static_cast<unsigned char *>(k.storage) = k.values[word - 1];
    } else if (k.kind == KEY_COUNT) {
        if (switch_index(k.key) >= 0)
            *static_cast<unsigned short *>(k.storage) = decimal_value(switch_value(k.key, "1"));
    }
}

// Keeps a lasting copy of `value` in the field of `row` that `k` names, in the form `k` says; the
// copy as configured shares the DOS form's copy when the two are the same.
void keep_in_row(archive_entry *row, const config_key &k, const char *value)
{
    if (k.form == AS_GIVEN) {
        row->*k.field = mkstring(value);
        return;
    }
    const char *dos = mkstring(dospath(value));
    row->*k.field = dos;
    row->*k.field_host = strcmp(value, dos) == 0 ? dos : mkstring(value);
}

// Fills the row about to be filled from the line, and counts it when the line adds it.
void fill_row()
{
    archive_entry *row = &archive_table.rows[archive_table.count];
    const int adds = adds_row();
    for (const config_key &k : KEYS) {
        const char *value = switch_value(k.key, nullptr);
        if (k.kind == KEY_NEXT_ROW && value != nullptr)
            keep_in_row(row, k, value);
        else if ((k.kind == KEY_ADD_ROW || k.kind == KEY_ROW_PART) && adds)
            keep_in_row(row, k, value != nullptr ? value : "");
    }
    if (!adds)
        return;
    // A row without a file of its own takes the file of the row before it.
    if (row->file == nullptr && archive_table.count > 0) {
        row->file = row[-1].file;
        row->file_host = row[-1].file_host;
    }
    ++archive_table.count;
}

}  // namespace

int apply_line()
{
    if (check_line() < 0)
        return -1;
    for (const config_key &k : KEYS)
        apply_setting(k);
    fill_row();
    return 0;
}

const char *apply_error()
{
    return error_text;
}

int is_known_key(const char *key)
{
    for (const config_key &k : KEYS)
        if (strcmp(k.key, key) == 0)
            return 1;
    return 0;
}

const char *keys_help()
{
    return KEYS_HELP;
}

const char *row_text(const char *value)
{
    return value != nullptr ? value : "(null)";
}

void settings_reset()
{
    settings = DEFAULTS;
    memset(&archive_table, 0, sizeof archive_table);
    error_text[0] = '\0';
}
