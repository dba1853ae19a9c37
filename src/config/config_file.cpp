// The configuration file and the parameters line. Anything in the configuration that cannot be
// honoured as written stops the run, naming the file and line, before a file is touched: a line as
// it is read, and what only the whole configuration shows (a file named twice, a file written over
// an article, a news server without its group, and what last_kind.h checks of a last file and
// server_settings.h of a news server's) once it is read. The line of each row is kept, so that a
// later check of a row can name it. A switch that means nothing, or a word that no switch takes,
// is told and passed over, and counted, so that a check of the configuration can fail on it.
#include "config/config_file.h"
#include "common/chars.h"
#include "common/decimal.h"
#include "common/dospath.h"
#include "common/stop.h"
#include "config/last_kind.h"
#include "config/server_settings.h"
#include "config/settings.h"
#include "config/switches.h"
#include "platform/same_file.h"
#include "platform/text_file.h"

#include <stdio.h>
#include <string.h>

unsigned short configuration_warnings = 0;

namespace {

char line[LINESIZE];

// The line as it was read, before the parser cut it up, for the text of a warning.
char raw[LINESIZE];

// The longest text of a stray word that a warning shows, and of a switch with its value.
const size_t WORDSHOWN = 64;
const size_t SWITCHSHOWN = 128;

// Room for the name of a line in messages: the configuration file's path and the line number.
const size_t ORIGINSIZE = LINESIZE + 32;

const char DEFAULT_ORIGIN[] = "the built-in default";

// The lines that last set /dir, /batch and /last and that made each row, for the messages of the
// checks made once the whole configuration is read: a line number of the configuration file,
// COMMAND_LINE, or NOT_SET for a built-in default.
const unsigned NOT_SET = 0;
const unsigned COMMAND_LINE = 0xFFFFFFFFu;
const char *config_path = "";
unsigned dir_line = NOT_SET;
unsigned batch_line = NOT_SET;
unsigned last_line = NOT_SET;
unsigned commit_line = NOT_SET;
unsigned server_line = NOT_SET;
unsigned group_line = NOT_SET;
unsigned auth_line = NOT_SET;
unsigned cafile_line = NOT_SET;
unsigned row_line[MAXARCHIVES];


// Builds the parameters line: each parameter after a blank. Returns 0, or -1 when it is longer
// than a line can be.
int build_parameters_line(int count, char **parameters)
{
    size_t n = 0;
    for (int i = 0; i < count; ++i) {
        size_t len = strlen(parameters[i]);
        if (n + 1 + len > LINESIZE - 1)
            return -1;
        line[n++] = ' ';
        memcpy(line + n, parameters[i], len);
        n += len;
    }
    line[n] = '\0';
    return 0;
}

// Copies into `word` (of `size` bytes) the word of the raw line that starts at `offset`, up to a
// blank, a comment or the end of the line outside quotes, and at most `size` - 1 bytes of it.
void stray_word(size_t offset, char *word, size_t size)
{
    size_t n = 0;
    char quote = '\0';
    for (const char *p = raw + offset; *p != '\0' && n < size - 1; ++p) {
        if (quote == '\0' && (is_white(*p) || *p == '#' || *p == ';'))
            break;
        if (*p == quote)
            quote = '\0';
        else if (quote == '\0' && (*p == '\'' || *p == '"'))
            quote = *p;
        word[n++] = *p;
    }
    word[n] = '\0';
}

// Returns the entry in whose value, at a "/" outside quotes, the name of entry `i` starts, or
// -1. The parser starts a switch at such a "/" and leaves the value running on past it, to the
// blank or the "=" or ":" that ends it, so the value keeps its "/" and names the switch as well.
int holder_of(int i)
{
    const char *name = switches.names[i];
    if (name == nullptr)
        return -1;
    for (int j = i - 1; j >= 0; --j) {
        const char *value = switches.values[j];
        if (switches.names[j] != nullptr && value != nullptr && value < name && name <= value + strlen(value))
            return j;
    }
    return -1;
}

// Returns 1 when the value of entry `j` holds the name of a later entry, else 0.
int holds_switches(int j)
{
    for (int i = j + 1; i < switches.count; ++i)
        if (holder_of(i) == j)
            return 1;
    return 0;
}

// Tells once of the value of entry `j` that holds "/" outside quotes what the run makes of it:
// the value that the switch takes, when it is one the line applies, and the quotes that keep it
// whole.
void warn_unquoted(const char *origin, int j)
{
    const char *name = switches.names[j];
    char written[SWITCHSHOWN], value[SWITCHSHOWN];
    ++configuration_warnings;
    stray_word(static_cast<size_t>(name - 1 - line), written, sizeof written);
    stray_word(static_cast<size_t>(name + strlen(name) + 1 - line), value, sizeof value);
    fprintf(stderr, "%s: %s: %s holds \"/\" outside quotes, so each \"/\" in it also starts a switch", PROGRAM_NAME,
            origin, written);
    if (is_known_key(name) && switch_index(name) == j)
        fprintf(stderr, ", and /%s takes \"%s\"", name, switches.values[j]);
    fprintf(stderr, "; quote a path that holds \"/\"");
    if (strpbrk(value, "'\"") == nullptr)
        fprintf(stderr, ", as in /%s='%s'", name, value);
    fprintf(stderr, "\n");
}

// Tells on standard error of what the line just applied holds that the run passes over: a
// switch with no meaning (a misspelt name, with the known one it is nearest to), a "/" outside
// quotes in a value (a path not quoted), and text outside any switch (a switch without its
// slash). Each would otherwise lose the setting or row that was meant without a word.
void warn_ignored(const char *origin)
{
    for (int i = 0; i < switches.count; ++i) {
        const char *name = switches.names[i];
        if (name == nullptr)
            continue;
        if (holds_switches(i))
            warn_unquoted(origin, i);
        if (holder_of(i) >= 0) {
            // Told with the value it stands in; a known name there is read as its switch.
            if (is_known_key(name) && switch_index(name) == i) {
                ++configuration_warnings;
                fprintf(stderr, "%s: %s: the \"/%s\" in the value of /%s is read as the switch /%s as well\n",
                        PROGRAM_NAME, origin, name, switches.names[holder_of(i)], name);
            }
            continue;
        }
        if (is_known_key(name))
            continue;
        const char *nearest = nearest_key(name);
        ++configuration_warnings;
        fprintf(stderr, "%s: %s: unknown switch /%s, ignored", PROGRAM_NAME, origin, name);
        if (nearest != nullptr)
            fprintf(stderr, "; did you mean /%s?", nearest);
        fprintf(stderr, "\n");
    }
    if (switches.stray != nullptr) {
        char word[WORDSHOWN];
        ++configuration_warnings;
        stray_word(static_cast<size_t>(switches.stray - line), word, sizeof word);
        fprintf(stderr, "%s: %s: text \"%s\" outside any switch, ignored\n", PROGRAM_NAME, origin, word);
    }
}

// Parses and applies the line in the line buffer; `origin` names it in messages.
void handle_line(const char *origin)
{
    memcpy(raw, line, sizeof raw);
    if (parse_switches(line) == 0)
        return;
    if (apply_line() < 0)
        stop_run(1, "%s: %s\n", origin, apply_error());
    warn_ignored(origin);
}

// The spool directory names a directory: the article's number is appended to it, both to read
// the article and in the batch file, so a wildcard or a last component would name other files.
// `origin` names the line that set it.
void check_spool_directory(const char *origin)
{
    if (strlen(settings.dir) > MAXDIR)
        stop_run(1, "%s: spool directory longer than %u characters\n", origin, static_cast<unsigned>(MAXDIR));
    if (strpbrk(settings.dir, "*?") != nullptr)
        stop_run(1, "%s: spool directory \"%s\" holds a wildcard\n", origin, settings.dir);
    if (dir_part_length(settings.dir) != strlen(settings.dir))
        stop_run(1, "%s: spool directory \"%s\" does not end with / or \\\n", origin, settings.dir);
}

// Notes what the line `number` (below COMMAND_LINE, or COMMAND_LINE) just handled set, once
// `rows_before` rows were there before it.
void note_line(unsigned number, unsigned rows_before)
{
    if (switch_value("dir", nullptr) != nullptr)
        dir_line = number;
    if (switch_value("batch", nullptr) != nullptr)
        batch_line = number;
    if (switch_value("last", nullptr) != nullptr)
        last_line = number;
    if (switch_value("commit", nullptr) != nullptr)
        commit_line = number;
    if (switch_value("server", nullptr) != nullptr)
        server_line = number;
    if (switch_value("group", nullptr) != nullptr)
        group_line = number;
    if (switch_value("auth", nullptr) != nullptr)
        auth_line = number;
    if (switch_value("cafile", nullptr) != nullptr)
        cafile_line = number;
    if (archive_table.count > rows_before)
        row_line[rows_before] = number;
}

// Returns the name of the line `number` for messages, in the line buffer, which the whole
// configuration has been read from by then.
const char *line_origin(unsigned number)
{
    if (number == NOT_SET)
        return DEFAULT_ORIGIN;
    if (number == COMMAND_LINE)
        return "command line";
    snprintf(line, sizeof line, "\"%s\" line %u", config_path, number);
    return line;
}

// A file that the run reads or writes, under the name that the configuration gives it, and how
// messages name it: the words before its quoted name, and those after it.
struct named_file {
    const char *before;
    const char *path;    // as configured; null for the configuration file's path
    const char *suffix;  // added to the host name: the file written first, or the lock beside it
    const char *after;
    const unsigned *line;  // where it was set; null for nowhere
};

// The files of a run; the batch and last files themselves first.
const named_file NAMED_FILES[] = {
    {"/batch ", settings.batch, "", "", &batch_line},
    {"/last ", settings.last, "", "", &last_line},
    {"the configuration file ", nullptr, "", "", nullptr},
    {"the new file ", settings.batch, ".new", " of /batch", &batch_line},
    {"the new file ", settings.last, ".new", " of /last", &last_line},
    {"the lock file ", settings.last, ".lock", " of /last", &last_line},
};

const char *path_of(const named_file &f)
{
    return f.path != nullptr ? f.path : config_path;
}

unsigned line_of(const named_file &f)
{
    return f.line != nullptr ? *f.line : NOT_SET;
}

// No two of the files that a run reads and writes may be one file: the batch file written into
// the last file, or the configuration file overwritten by the batch file, would lose the run's
// state. Two names are compared as the host resolves them, not as they are spelt.
void check_files_named_once()
{
    const unsigned count = sizeof NAMED_FILES / sizeof NAMED_FILES[0];
    for (unsigned i = 0; i < count; ++i)
        for (unsigned j = i + 1; j < count; ++j) {
            const named_file &a = NAMED_FILES[i], &b = NAMED_FILES[j];
            if (!same_file(path_of(a), a.suffix, path_of(b), b.suffix))
                continue;
            unsigned line = line_of(a) > line_of(b) ? line_of(a) : line_of(b);
            stop_run(1, "%s: %s\"%s%s\"%s and %s\"%s%s\"%s name the same file\n", line_origin(line), a.before,
                     path_of(a), a.suffix, a.after, b.before, path_of(b), b.suffix, b.after);
        }
}

// A file that the run writes may not be an article of the spool: a plain number in the spool
// directory would be written over, and read as an article by the next run.
void check_files_outside_spool()
{
    for (unsigned i = 0; i < 2; ++i) {
        const named_file &f = NAMED_FILES[i];
        size_t dir_len = dir_part_length(f.path);
        const char *name = f.path + dir_len;
        if (!is_plain_number(name, article_number(decimal_value_32(name))))
            continue;
        // Copied by hand: the DOS runtime's formatter has no precision.
        char dir[PATHSIZE];
        memcpy(dir, f.path, dir_len);
        dir[dir_len] = '\0';
        if (!same_file(dir, "", settings.dir, ""))
            continue;
        stop_run(1, "%s: %s\"%s\" names an article of the spool directory \"%s\"\n", line_origin(*f.line), f.before,
                 f.path, settings.dir);
    }
}

// A news server is read one group at a time, and a group means nothing without a server to read it
// from: either alone is a configuration that cannot be meant.
void check_server_and_group()
{
    if (settings.server[0] != '\0' && settings.group[0] == '\0')
        stop_run(1, "%s: /server \"%s\" without /group\n", line_origin(server_line), settings.server);
    if (settings.group[0] != '\0' && settings.server[0] == '\0')
        stop_run(1, "%s: /group \"%s\" without /server\n", line_origin(group_line), settings.group);
}

}  // namespace

void read_configuration(const char *path, int parameter_count, char **parameters)
{
    text_file *f = text_open(path, "rt");
    if (f == nullptr)
        stop_run(1, "can't open configuration file \"%s\"\n", path);
    char origin[ORIGINSIZE];
    unsigned number = 1;
    for (;;) {
        // The buffer is cleared first, so that a line feed in it is this line's own end even when
        // a NUL byte of the line comes before it.
        memset(line, 0, sizeof line);
        if (text_gets(line, LINESIZE, f) == nullptr)
            break;
        snprintf(origin, sizeof origin, "\"%s\" line %u", path, number);
        unsigned this_line = number, rows = archive_table.count;
        if (memchr(line, '\n', sizeof line) != nullptr)
            ++number;
        handle_line(origin);
        note_line(this_line, rows);
    }
    text_close(f);
    if (parameter_count > 0) {
        if (build_parameters_line(parameter_count, parameters) < 0)
            stop_run(1, "command line: parameters longer than %d characters\n", LINESIZE - 1);
        unsigned rows = archive_table.count;
        handle_line("command line");
        note_line(COMMAND_LINE, rows);
    }
    config_path = path;
    check_spool_directory(line_origin(dir_line));
    check_files_named_once();
    check_files_outside_spool();
    check_last_file_kind(last_line, commit_line, line_origin);
    check_server_and_group();
    const server_lines lines = {config_path, dir_line, server_line, batch_line, last_line, auth_line, cafile_line,
                                line_origin};
    check_server_settings(lines);
}

const char *row_origin(unsigned row)
{
    return line_origin(row < archive_table.count ? row_line[row] : NOT_SET);
}

void config_file_reset()
{
    configuration_warnings = 0;
    dir_line = NOT_SET;
    config_path = "";
    batch_line = NOT_SET;
    last_line = NOT_SET;
    commit_line = NOT_SET;
    server_line = NOT_SET;
    group_line = NOT_SET;
    auth_line = NOT_SET;
    cafile_line = NOT_SET;
}
