// The configuration file and the parameters line. Anything in the configuration that cannot be
// honoured as written stops the run, naming the file and line, before a file is touched; a
// switch that means nothing, or a word that no switch takes, is told and passed over.
#include "config/config_file.h"
#include "common/chars.h"
#include "common/dospath.h"
#include "common/lines.h"
#include "common/stop.h"
#include "config/settings.h"
#include "config/switches.h"

#include <stdio.h>
#include <string.h>

namespace {

char line[LINESIZE];

// The line as it was read, before the parser cut it up, for the text of a warning.
char raw[LINESIZE];

// The longest text of a stray word that a warning shows.
const size_t WORDSHOWN = 64;

// Room for the name of a line in messages: the configuration file's path and the line number.
const size_t ORIGINSIZE = LINESIZE + 32;

const char DEFAULT_ORIGIN[] = "the built-in default";

// Where the spool directory was last set, for the message when it is too long.
char dir_origin[ORIGINSIZE];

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

// Copies into `word` the word of the raw line that starts at `offset`, up to a blank, a comment
// or the end of the line outside quotes, and at most WORDSHOWN - 1 bytes of it.
void stray_word(size_t offset, char (&word)[WORDSHOWN])
{
    size_t n = 0;
    char quote = '\0';
    for (const char *p = raw + offset; *p != '\0' && n < WORDSHOWN - 1; ++p) {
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

// Tells on standard error of what the line just applied holds that the run passes over: a
// switch with no meaning (a misspelt name), and text outside any switch (a switch without its
// slash). Either would otherwise lose the setting or row that was meant without a word.
void warn_ignored(const char *origin)
{
    for (int i = 0; i < switches.count; ++i) {
        const char *name = switches.names[i];
        if (name != nullptr && !is_known_key(name))
            fprintf(stderr, "%s: %s: unknown switch /%s, ignored\n", PROGRAM_NAME, origin, name);
    }
    if (switches.stray != nullptr) {
        char word[WORDSHOWN];
        stray_word(static_cast<size_t>(switches.stray - line), word);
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
    if (switch_value("dir", nullptr) != nullptr)
        snprintf(dir_origin, sizeof dir_origin, "%s", origin);
}

// The spool directory names a directory: the article's number is appended to it, both to read
// the article and in the batch file, so a wildcard or a last component would name other files.
void check_spool_directory()
{
    const char *origin = dir_origin[0] != '\0' ? dir_origin : DEFAULT_ORIGIN;
    if (strlen(settings.dir) > MAXDIR)
        stop_run(1, "%s: spool directory longer than %u characters\n", origin, static_cast<unsigned>(MAXDIR));
    if (strpbrk(settings.dir, "*?") != nullptr)
        stop_run(1, "%s: spool directory \"%s\" holds a wildcard\n", origin, settings.dir);
    if (dir_part_length(settings.dir) != strlen(settings.dir))
        stop_run(1, "%s: spool directory \"%s\" does not end with / or \\\n", origin, settings.dir);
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
        if (read_line(line, f) == nullptr)
            break;
        snprintf(origin, sizeof origin, "\"%s\" line %u", path, number);
        if (memchr(line, '\n', sizeof line) != nullptr)
            ++number;
        handle_line(origin);
    }
    text_close(f);
    if (parameter_count > 0) {
        if (build_parameters_line(parameter_count, parameters) < 0)
            stop_run(1, "command line: parameters longer than %d characters\n", LINESIZE - 1);
        handle_line("command line");
    }
    check_spool_directory();
}

void config_file_reset()
{
    dir_origin[0] = '\0';
}
