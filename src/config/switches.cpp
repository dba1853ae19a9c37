// The switch-line parser. Every byte sequence parses: the line is walked once, separators and
// comment starts are overwritten with NUL bytes, and the table points at what is left. Words
// that no switch takes are noted, so that a typo in the configuration can be told.
#include "config/switches.h"
#include "common/chars.h"

#include <string.h>

switch_table switches;

namespace {

// Records a new entry with `name` (null for the unnamed one) and `value`.
void add_entry(const char *name, const char *value)
{
    if (switches.count == MAXSWITCHES - 1) {
        switches.overflow = 1;
        return;
    }
    switches.names[switches.count] = name;
    switches.values[switches.count] = value;
    ++switches.count;
    switches.names[switches.count] = nullptr;
}

// Notes `p` as the start of a word that belongs to no switch, unless an earlier one was noted.
void note_stray(const char *p)
{
    if (switches.stray == nullptr)
        switches.stray = p;
}

}  // namespace

int parse_switches(char *line)
{
    switches_reset();
    char quote = '\0';
    int word_start = 1;  // the byte follows whitespace or starts the line
    for (char *p = line; *p != '\0'; ++p) {
        if (quote != '\0') {
            if (*p == quote) {
                *p = '\0';
                quote = '\0';
            }
            continue;
        }
        int at_word_start = word_start;
        word_start = 0;
        switch (*p) {
        case '/':
            add_entry(p + 1, nullptr);
            break;
        case '=':
        case ':':
            if (switches.count > 0) {
                *p = '\0';
                switches.values[switches.count - 1] = p + 1;
                break;
            }
            // Before the first switch an equals sign or colon is ordinary text.
            add_entry(nullptr, p);
            note_stray(p);
            break;
        case '"':
        case '\'':
            if (switches.count > 0 && switches.values[switches.count - 1] == p)
                switches.values[switches.count - 1] = p + 1;
            else if (at_word_start)
                note_stray(p);
            quote = *p;
            break;
        case '#':
        case ';':
            *p = '\0';
            return switches.count;
        default:
            if (is_white(*p)) {
                *p = '\0';
                word_start = 1;
                break;
            }
            *p = to_lower(*p);
            if (switches.count == 0 || at_word_start)
                note_stray(p);
            if (switches.count == 0)
                add_entry(nullptr, p);
            break;
        }
    }
    return switches.count;
}

int switch_index(const char *key)
{
    for (int i = 0; i < switches.count; ++i) {
        const char *name = switches.names[i];
        if (name == key || (name != nullptr && key != nullptr && strcmp(name, key) == 0))
            return i;
    }
    return -1;
}

const char *switch_value(const char *key, const char *fallback)
{
    int i = switch_index(key);
    return i >= 0 && switches.values[i] != nullptr ? switches.values[i] : fallback;
}

void switches_reset()
{
    switches.count = 0;
    switches.overflow = 0;
    switches.stray = nullptr;
    switches.names[0] = nullptr;
    switches.values[0] = nullptr;
}
