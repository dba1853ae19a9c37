// The lines a news server sends, read without any state of the session: the status line of a
// reply, the numbers of a GROUP reply, the capabilities a CAPABILITIES list names, the data lines
// of HDR, XHDR and OVER, the headers in a HEAD or an OVER field, and the end and the dot-stuffing
// of a multi-line block. Every line is given without its line end.
#ifndef ARTSIFT_SOURCE_NNTP_REPLY_H
#define ARTSIFT_SOURCE_NNTP_REPLY_H

#include <stddef.h>
#include <stdint.h>

// Returns the status of the reply line: its first three bytes as a number when they are digits
// (the first from 1 to 5) followed by the end of the line or a blank; -1 for anything else.
int nntp_status(const char *line, size_t len);

struct nntp_group_range {
    uint32_t count;  // articles the server estimates
    uint32_t low;    // the lowest number
    uint32_t high;   // the highest number
};

// Reads the numbers of a 211 reply to GROUP ("211 count low high group"); returns 0, or -1 when
// the line is not of that form or a number is above 2^32 - 1.
int nntp_group_numbers(const char *line, size_t len, nntp_group_range *range);

enum {
    CAP_VERSION = 1,         // the list is that of an RFC 3977 server
    CAP_READER = 2,          // reading commands are there now
    CAP_MODE_READER = 4,     // MODE READER switches to them
    CAP_HDR = 8,             // HDR
    CAP_OVER = 16,           // OVER (and LIST OVERVIEW.FMT)
    CAP_STARTTLS = 32,       // STARTTLS
    CAP_AUTHINFO_USER = 64   // AUTHINFO USER and PASS
};

// Returns the CAP_ bits that the line of a CAPABILITIES list names (its keyword in either case,
// and for AUTHINFO its argument USER); 0 for a line that names none of them.
unsigned nntp_capability_bits(const char *line, size_t len);

// Splits a data line of HDR, XHDR or OVER into its article number and what follows the tab or
// blank after it, in `*rest` and `*rest_len` (empty for a number alone, as a server may cut the
// blank before an empty value). Returns 0, or -1 when it is not a plain number (digits, no leading
// zero, at most 2^32 - 1) alone or followed by a tab or a blank.
int nntp_data_line_number(const char *line, size_t len, uint32_t *n, const char **rest, size_t *rest_len);

// Finds the field `index` (1 for the first after the number) of the rest of an OVER data line,
// as nntp_data_line_number gave it; returns 0 with it in `*field` and `*field_len`, or -1 when
// the line has fewer fields.
int nntp_overview_field(const char *rest, size_t len, unsigned index, const char **field, size_t *field_len);

// Returns 1 when the line of LIST OVERVIEW.FMT names the header `name` ("Name:" or "Name:full",
// the name in either case), with `*full` 1 when its field holds the header's name too; else 0.
int nntp_overview_names(const char *line, size_t len, const char *name, int *full);

// Returns where the value of the header `name` begins when the header line `line` is that header
// (the name in either case, then a colon), blanks after the colon skipped, with its length in
// `*value_len`; null when it is another header.
const char *nntp_header_value(const char *line, size_t len, const char *name, size_t *value_len);

// Returns 1 when the line of a multi-line block is its end (a lone dot), else 0.
int nntp_is_block_end(const char *line, size_t len);

// Returns the line of a multi-line block as it was before the server doubled its leading dot:
// past the first byte when it begins with a dot, with `*len` reduced to match; else `line`.
const char *nntp_undo_dot(const char *line, size_t *len);

#endif
