// The switch syntax of configuration lines: /name, /name=value or /name:value, with quotes and
// comments, split in place into a table of name and value pointers into the line.
#ifndef ARTSIFT_CONFIG_SWITCHES_H
#define ARTSIFT_CONFIG_SWITCHES_H

enum { MAXSWITCHES = 25 };  // slots in the table, one of them for the end marker

struct switch_table {
    int count;                      // entries recorded by the last parse
    int overflow;                   // the line held more entries than the table records
    const char *names[MAXSWITCHES]; // null for the unnamed entry; names[count] is null
    const char *values[MAXSWITCHES];// null when the entry has no value
    const char *stray;              // where the first word that belongs to no switch starts in
                                    // the line (text before the first switch included); null
};

extern switch_table switches;

// Parses `line` in place into `switches`; returns the number of entries recorded (0 for a blank
// or comment line). At most MAXSWITCHES - 1 are recorded; further ones set `overflow`. A word
// that no switch takes, such as a switch written without its slash, is noted in `stray`.
int parse_switches(char *line);

// Returns the index of the first entry whose name equals `key` byte for byte (a null key finds
// the unnamed entry), or -1 when there is none.
int switch_index(const char *key);

// Returns the value of the entry switch_index(key) finds, or `fallback` when there is no such
// entry or it has no value.
const char *switch_value(const char *key, const char *fallback);

// Empties the table.
void switches_reset();

#endif
