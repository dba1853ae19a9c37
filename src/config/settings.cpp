// The settings and the archive table, and the one table of the configuration's keys that says
// what each key sets, where its value is kept and in what form. The checks, the applying and the
// keys the configuration knows follow the table; the help's list of switches is laid out by hand,
// and the build fails when a key of the table is missing from it. A line is checked whole before
// any of it is applied, so a refused line leaves the settings and the archive table as they were.
#include "config/settings.h"
#include "common/chars.h"
#include "common/decimal.h"
#include "common/dospath.h"
#include "common/server_address.h"
#include "config/mkstring.h"
#include "config/switches.h"
#include "platform/net.h"

#include <stddef.h>
#include <stdio.h>
#include <string.h>

namespace {
const run_settings DEFAULTS = {
    "c:/news/news/answers/", "pkzip -mex", "c:/waffle/artsift/lastfind", "c:\\", "c:/faqbatch.bat", 0, 0,
    SCRIPT_BAT, 16, "c:\\", COMMIT_RUN, 0, "", "", "", "", TLS_NONE, 60, 0, MAXARTICLE_DEFAULT, 0,
};
}

run_settings settings = DEFAULTS;
archive_list archive_table;

namespace {

char error_text[128];

// What a key sets, and so how its value is checked and applied.
enum key_kind : unsigned char {
    KEY_TEXT,     // a string setting, refused when longer than its storage
    KEY_CHOICE,   // a byte setting that takes one of two words, in any case
    KEY_COUNT,    // a 16-bit setting: the value's decimal value, 1 for the switch alone
    KEY_SECONDS,  // a 16-bit setting: a plain number of seconds from 1 to MAXTIMEOUT, nothing else
    KEY_KILOBYTES,  // a 16-bit setting: a plain number of kilobytes from 1 to MAXARTICLE_LIMIT
    KEY_NEXT_ROW, // a string of the row about to be filled, whenever given
    KEY_NEW_ROW,  // a string of the row the line adds, empty when not given
};

// The key whose value adds a row: the Archive-name to look for.
constexpr char ROW_KEY[] = "archive";

// The form a string is kept in: as configured, or in DOS form with a copy as configured beside it.
enum key_form : unsigned char { AS_GIVEN, DOS_FORM };

// The settings that take one of two words: the words, and the value that each one sets.
enum choice_index : unsigned char { SCRIPT_WORDS, NUMBERS_WORDS, COMMIT_WORDS, TLS_WORDS, YES_NO_WORDS, NO_WORDS };
struct choice_words {
    const char *word[2];
    unsigned char value[2];
};
constexpr choice_words CHOICES[] = {
    {{"bat", "sh"}, {SCRIPT_BAT, SCRIPT_SH}},
    {{"16", "32"}, {16, 32}},
    {{"run", "batch"}, {COMMIT_RUN, COMMIT_BATCH}},
    {{"starttls", "implicit"}, {TLS_STARTTLS, TLS_IMPLICIT}},
    {{"no", "yes"}, {0, 1}},
};

// A key, and where its value is kept: a setting at an offset in `settings`, a row's string at an
// offset in its row. Offsets rather than pointers keep the table small where memory is short.
struct config_key {
    const char *key;
    key_kind kind;
    key_form form;
    unsigned short at;       // where the value is kept, or its DOS form
    unsigned short host_at;  // DOS_FORM: where the copy as configured is kept
    unsigned char size;      // KEY_TEXT: the size of the storage, and of the copy as configured
    choice_index words;      // KEY_CHOICE: its words
};

// Every key of the configuration, in the order its values are checked and applied.
constexpr config_key KEYS[] = {
    {"dir", KEY_TEXT, AS_GIVEN, offsetof(run_settings, dir), 0, sizeof settings.dir, NO_WORDS},
    {"last", KEY_TEXT, AS_GIVEN, offsetof(run_settings, last), 0, sizeof settings.last, NO_WORDS},
    {"packer", KEY_TEXT, AS_GIVEN, offsetof(run_settings, packer), 0, sizeof settings.packer, NO_WORDS},
    {"batch", KEY_TEXT, AS_GIVEN, offsetof(run_settings, batch), 0, sizeof settings.batch, NO_WORDS},
    {"temp", KEY_TEXT, DOS_FORM, offsetof(run_settings, temp), offsetof(run_settings, temp_host), sizeof settings.temp,
     NO_WORDS},
    {"script", KEY_CHOICE, AS_GIVEN, offsetof(run_settings, script), 0, 0, SCRIPT_WORDS},
    {"numbers", KEY_CHOICE, AS_GIVEN, offsetof(run_settings, numbers), 0, 0, NUMBERS_WORDS},
    {"commit", KEY_CHOICE, AS_GIVEN, offsetof(run_settings, commit), 0, 0, COMMIT_WORDS},
    {"nolast", KEY_COUNT, AS_GIVEN, offsetof(run_settings, nolast), 0, 0, NO_WORDS},
    {"norun", KEY_COUNT, AS_GIVEN, offsetof(run_settings, norun), 0, 0, NO_WORDS},
    {"dryrun", KEY_COUNT, AS_GIVEN, offsetof(run_settings, dryrun), 0, 0, NO_WORDS},
    {"check", KEY_COUNT, AS_GIVEN, offsetof(run_settings, check), 0, 0, NO_WORDS},
    {"server", KEY_TEXT, AS_GIVEN, offsetof(run_settings, server), 0, sizeof settings.server, NO_WORDS},
    {"group", KEY_TEXT, AS_GIVEN, offsetof(run_settings, group), 0, sizeof settings.group, NO_WORDS},
    {"auth", KEY_TEXT, AS_GIVEN, offsetof(run_settings, auth), 0, sizeof settings.auth, NO_WORDS},
    {"tls", KEY_CHOICE, AS_GIVEN, offsetof(run_settings, tls), 0, 0, TLS_WORDS},
    {"plainauth", KEY_CHOICE, AS_GIVEN, offsetof(run_settings, plainauth), 0, 0, YES_NO_WORDS},
    {"cafile", KEY_TEXT, AS_GIVEN, offsetof(run_settings, cafile), 0, sizeof settings.cafile, NO_WORDS},
    {"timeout", KEY_SECONDS, AS_GIVEN, offsetof(run_settings, timeout), 0, 0, NO_WORDS},
    {"maxarticle", KEY_KILOBYTES, AS_GIVEN, offsetof(run_settings, maxarticle), 0, 0, NO_WORDS},
    {"file", KEY_NEXT_ROW, DOS_FORM, offsetof(archive_entry, file), offsetof(archive_entry, file_host), 0, NO_WORDS},
    {ROW_KEY, KEY_NEW_ROW, AS_GIVEN, offsetof(archive_entry, archive), 0, 0, NO_WORDS},
    {"name", KEY_NEW_ROW, DOS_FORM, offsetof(archive_entry, name), offsetof(archive_entry, name_host), 0, NO_WORDS},
};

// The switches of the help text. Laid out by hand, two to a line where they fit, it reads better
// than a list made from KEYS, whose order is that of the checks; every key of KEYS must be in it.
constexpr char KEYS_HELP[] =
    "  /dir=PATH/      spool directory, ending with its separator\n"
    "  /last=PATH      file with the highest article number seen\n"
    "  /batch=PATH     batch file written          /script=bat|sh  DOS batch file or shell script\n"
    "  /temp=PREFIX    prefix of the copies        /packer=COMMAND archiver at the head of a line\n"
    "  /file=PATH      archive of the rows         /archive=NAME   wanted Archive-name (a row)\n"
    "  /name=NAME      name of the row's copy      /numbers=16|32  bits of an article number\n"
    "  /nolast         look at every article       /norun=N        or-ed into the exit status\n"
    "  /commit=run|batch  the run saves the number, or the batch file once every row succeeded\n"
    "  /dryrun /check  report, or check the configuration; no file written\n"
    "  /server=HOST[:PORT]  read /group over NNTP into /dir (port 119, or 563 with /tls=implicit)\n"
    "  /group=NAME     newsgroup on the server     /auth=PATH      file of user name and password\n"
    "  /tls=starttls|implicit  STARTTLS after the greeting, or TLS from the first byte\n"
    "  /plainauth=no|yes  yes: /auth sends the password even without /tls, in the clear\n"
    "  /cafile=PATH    CA certificates (PEM)       /timeout=N      seconds to wait, 1 to 3600\n"
    "  /maxarticle=KB  largest article fetched from the server, 1 to 65535 kilobytes (1024)\n";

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
    return k.kind != KEY_CHOICE && k.kind != KEY_COUNT && k.kind != KEY_SECONDS && k.kind != KEY_KILOBYTES;
}

// Returns 1 when `value` is a plain number (digits only, no sign, no leading zero, nothing after
// it) from 1 to `limit`; else 0, also for null.
int is_in_range(const char *value, unsigned limit)
{
    if (value == nullptr)
        return 0;
    const uint32_t n = decimal_value_32(value);
    return is_plain_number(value, n) && n >= 1 && n <= limit;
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

// Returns where the setting at offset `at` in `settings` is kept.
char *setting_at(unsigned short at)
{
    return reinterpret_cast<char *>(&settings) + at;
}

// Returns the string of `row` at offset `at`.
const char *&row_string_at(archive_entry *row, unsigned short at)
{
    return *reinterpret_cast<const char **>(reinterpret_cast<char *>(row) + at);
}

// Returns 0 when the line does not set the choice `k`, 1 or 2 for the word it gives, -1 for
// anything else, saying why.
int choice(const config_key &k)
{
    if (switch_index(k.key) < 0)
        return 0;
    const char *value = switch_value(k.key, "");
    const choice_words &c = CHOICES[k.words];
    if (fold_equal(value, c.word[0]))
        return 1;
    if (fold_equal(value, c.word[1]))
        return 2;
    snprintf(error_text, sizeof error_text, "value of /%s is neither %s nor %s", k.key, c.word[0], c.word[1]);
    return -1;
}

// Returns 1 when the line adds a row, else 0.
int adds_row()
{
    return switch_value(ROW_KEY, nullptr) != nullptr;
}

// Returns 1 when the value of the entry `i` does not start where its name ends: a colon or an
// equals sign outside quotes moved it on, as in /server=host:119, whose value is 119.
int value_moved(int i)
{
    const char *start = switches.names[i] + strlen(switches.names[i]) + 1;
    if (*start == '\'' || *start == '"')
        ++start;
    return switches.values[i] != nullptr && switches.values[i] != start;
}

// Returns 0 when the line's news server settings can be applied, else -1, saying why.
int check_server()
{
    const char *server = switch_value("server", nullptr);
    char host[SERVERSIZE];
    unsigned port;
    if (server != nullptr && !net_available())
        return refuse("/%s: this program has no network on this host", "server");
    // Any other value is taken as the switch syntax gives it, but a server named by its port
    // alone would be a connection to a host that was never meant.
    if (server != nullptr && value_moved(switch_index("server")))
        return refuse("value of /%s holds a colon outside quotes; write /server='HOST:PORT'", "server");
    if (server != nullptr && split_server(server, host, sizeof host, &port) < 0)
        return refuse("value of /%s is not HOST, HOST:PORT or [ADDRESS]:PORT", "server");
    if (switch_value("tls", nullptr) != nullptr && !net_tls_available())
        return refuse("/%s: this program has no TLS on this host", "tls");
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
    for (const config_key &k : KEYS) {
        const int seconds = k.kind == KEY_SECONDS;
        const unsigned limit = seconds ? static_cast<unsigned>(MAXTIMEOUT) : static_cast<unsigned>(MAXARTICLE_LIMIT);
        if ((seconds || k.kind == KEY_KILOBYTES) && switch_index(k.key) >= 0 &&
            !is_in_range(switch_value(k.key, nullptr), limit))
            return refuse(seconds ? "value of /%s is not a number of seconds from 1 to %u"
                                  : "value of /%s is not a number of kilobytes from 1 to %u",
                          k.key, limit);
    }
    if (adds_row() && archive_table.count == MAXARCHIVES)
        return refuse("more than %u archive rows", MAXARCHIVES);
    // Every choice is looked at, so that of two wrong words the later one is told.
    int refused = 0;
    for (const config_key &k : KEYS)
        if (k.kind == KEY_CHOICE && choice(k) < 0)
            refused = -1;
    return refused < 0 ? -1 : check_server();
}

// Applies what the line, checked already, gives the setting `k`; the row's strings are left to
// fill_row.
void apply_setting(const config_key &k)
{
    const char *value = switch_value(k.key, nullptr);
    if (k.kind == KEY_TEXT) {
        if (value == nullptr)
            return;
        snprintf(setting_at(k.at), k.size, "%s", k.form == DOS_FORM ? dospath(value) : value);
        if (k.form == DOS_FORM)
            snprintf(setting_at(k.host_at), k.size, "%s", value);
    } else if (k.kind == KEY_CHOICE) {
        int word = choice(k);
        if (word > 0)
            *reinterpret_cast<unsigned char *>(setting_at(k.at)) = CHOICES[k.words].value[word - 1];
    } else if (k.kind == KEY_COUNT || k.kind == KEY_SECONDS || k.kind == KEY_KILOBYTES) {
        if (switch_index(k.key) >= 0)
            *reinterpret_cast<unsigned short *>(setting_at(k.at)) = decimal_value(switch_value(k.key, "1"));
    }
}

// Keeps a lasting copy of `value` in the string of `row` that `k` names, in the form `k` says; the
// copy as configured shares the DOS form's copy when the two are the same.
void keep_in_row(archive_entry *row, const config_key &k, const char *value)
{
    if (k.form == AS_GIVEN) {
        row_string_at(row, k.at) = mkstring(value);
        return;
    }
    const char *dos = mkstring(dospath(value));
    row_string_at(row, k.at) = dos;
    row_string_at(row, k.host_at) = strcmp(value, dos) == 0 ? dos : mkstring(value);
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
        else if (k.kind == KEY_NEW_ROW && adds)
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

namespace {

// Returns 1 when at most `edits` edits (a letter added, dropped or changed, or two neighbours
// swapped) turn `a` into `b`, else 0. Letters alike at the start need no edit, so only the first
// that differ are tried each way.
int within_edits(const char *a, const char *b, unsigned edits)
{
    while (*a != '\0' && *a == *b) {
        ++a;
        ++b;
    }
    if (*a == '\0' || *b == '\0')
        return strlen(a) + strlen(b) <= edits;
    if (edits == 0)
        return 0;
    --edits;
    return within_edits(a + 1, b + 1, edits) || within_edits(a + 1, b, edits) || within_edits(a, b + 1, edits) ||
           (a[1] == b[0] && b[1] == a[0] && within_edits(a + 2, b + 2, edits));
}

}  // namespace

const char *nearest_key(const char *name)
{
    if (name[0] == '\0')
        return nullptr;
    const unsigned allowed = strlen(name) > 4 ? 2 : 1;
    for (unsigned edits = 1; edits <= allowed; ++edits)
        for (const config_key &k : KEYS)
            if (within_edits(name, k.key, edits))
                return k.key;
    return nullptr;
}

const char *keys_help()
{
    return KEYS_HELP;
}

void settings_reset()
{
    settings = DEFAULTS;
    memset(&archive_table, 0, sizeof archive_table);
    error_text[0] = '\0';
}
