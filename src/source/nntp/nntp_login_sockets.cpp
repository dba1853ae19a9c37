// The login of an NNTP session: the user name and the password from the auth file, which no user
// but its owner and group may use, sent with AUTHINFO USER and PASS. The file is either two
// lines, the user name and the password, or a news server's password file of lines
// host:user:password (with an optional fourth field, authinfo), blank lines and # comments, whose
// first line for the host of /server is taken. A file of neither form is refused before anything
// is sent. The password is sent, never shown.
#include "source/nntp/nntp_session.h"
#include "common/chars.h"
#include "common/stop.h"
#include "platform/host_failure.h"
#include "platform/private_file.h"

#include <stdio.h>
#include <string.h>

namespace {

// Cuts the line end off `text` (read from the auth file into LINESIZE bytes, with its line end,
// which the last line may lack); returns the length of what is left, or -1 when the line was
// longer than the buffer or holds a control byte.
long whole_line(char *text)
{
    size_t len = strlen(text);
    if (len > 0 && text[len - 1] == '\n')
        text[--len] = '\0';
    else if (len == LINESIZE - 1)
        return -1;
    if (len > 0 && text[len - 1] == '\r')
        text[--len] = '\0';
    for (size_t i = 0; i < len; ++i)
        if (static_cast<unsigned char>(text[i]) < 0x20 || text[i] == 0x7F)
            return -1;
    return static_cast<long>(len);
}

// Returns 0 when `text` is a whole line, not empty, without control bytes, with the line end cut
// off; else -1.
int auth_line(char *text)
{
    return whole_line(text) > 0 ? 0 : -1;
}

// Returns 1 when the first line of the file, as read into `text`, makes it a password file of
// host:user:password lines (it is blank, a comment or holds a colon), else 0: a user name of the
// two-line form never holds a colon.
int password_file_line(const char *text)
{
    return text[0] == '\n' || text[0] == '\r' || text[0] == '\0' || text[0] == '#' || strchr(text, ':') != nullptr;
}

// Reads the rest of a line longer than the buffer `text` (LINESIZE bytes), up to its line end.
void skip_rest(text_file *f, char *text)
{
    size_t len;
    do {
        if (text_gets(text, LINESIZE, f) == nullptr)
            return;
        len = strlen(text);
    } while (len == LINESIZE - 1 && text[len - 1] != '\n');
}

// The fields of a host:user:password line, cut at its colons in place; returns 0, or -1 when
// the line is not of three fields, or four with authinfo last.
int split_fields(char *text, char **fields)
{
    unsigned count = 1;
    fields[0] = text;
    for (char *p = text; *p != '\0'; ++p)
        if (*p == ':') {
            if (count == 4)
                return -1;
            *p = '\0';
            fields[count++] = p + 1;
        }
    if (count == 4 && !fold_equal(fields[3], "authinfo"))
        return -1;
    return count >= 3 ? 0 : -1;
}

[[noreturn]] void refuse_line(const char *path, unsigned line)
{
    stop_run(1, "auth file \"%s\" line %u is neither host:user:password nor a comment\n", path, line);
}

// Takes the user name and the password of the first line for s->host from the password file
// `f`, whose first line is in `text`; refuses a line of neither form, wherever it is, and a file
// without a line for the host.
void read_password_file(nntp_session *s, text_file *f, char *text)
{
    const char *path = s->config->auth;
    unsigned line = 1, found = 0;
    do {
        size_t read = strlen(text);
        int cut = read == LINESIZE - 1 && text[read - 1] != '\n';  // a line longer than the buffer
        long len = whole_line(text);
        if (text[0] == '#') {
            if (cut)
                skip_rest(f, text);
        } else if (len < 0) {
            memset(text, 0, LINESIZE);
            refuse_line(path, line);
        } else if (len > 0 && text[0] != '#') {
            char *fields[4];
            if (split_fields(text, fields) < 0) {
                memset(text, 0, LINESIZE);
                refuse_line(path, line);
            }
            if (found == 0 && fold_equal(fields[0], s->host)) {
                found = line;
                snprintf(s->user, sizeof s->user, "%s", fields[1]);
                snprintf(s->password, sizeof s->password, "%s", fields[2]);
            }
        }
        memset(text, 0, LINESIZE);
        ++line;
    } while (text_gets(text, LINESIZE, f) != nullptr);
    if (found == 0)
        stop_run(1, "auth file \"%s\" has no line for the host \"%s\" of /server\n", path, s->host);
    if (s->user[0] == '\0') {
        memset(s->password, 0, sizeof s->password);
        stop_run(1, "auth file \"%s\" line %u gives no user name\n", path, found);
    }
}

}  // namespace

void nntp_read_auth(nntp_session *s)
{
    const char *path = s->config->auth;
    int others = others_may_use(path);
    if (others < 0)
        stop_run(1, "cannot open auth file \"%s\": %s\n", path, host_failure_text());
    if (others > 0)
        stop_run(1, "auth file \"%s\" may be read by others: let no user but its owner and group use it (chmod o-rwx)\n",
                 path);
    text_file *f = text_open(path, "r");
    if (f == nullptr)
        stop_run(1, "cannot open auth file \"%s\": %s\n", path, host_failure_text());
    memset(s->user, 0, sizeof s->user);
    memset(s->password, 0, sizeof s->password);
    int good = text_gets(s->user, sizeof s->user, f) != nullptr;
    if (good && password_file_line(s->user)) {
        char text[LINESIZE];
        memcpy(text, s->user, sizeof text);
        memset(s->user, 0, sizeof s->user);
        read_password_file(s, f, text);
        text_close(f);
        return;
    }
    good = good && auth_line(s->user) == 0 && text_gets(s->password, sizeof s->password, f) != nullptr &&
           auth_line(s->password) == 0;
    text_close(f);
    if (!good)
        stop_run(1, "auth file \"%s\" is not two lines, the user name and the password\n", path);
}

// The step that sends the password is named without it. A password file's line without a
// password sends only the user name, for a server that wants no more.
void nntp_log_in(nntp_session *s)
{
    char command[LINESIZE + 16];
    snprintf(command, sizeof command, "AUTHINFO USER %s", s->user);
    int status = nntp_ask(s, command, "AUTHINFO USER");
    if (status == 281)
        return;
    if (status == 381 && s->password[0] == '\0')
        nntp_fail_with_line(s, "", "the auth file gives no password for this host");
    if (status != 381)
        nntp_fail_with_line(s, "");
    snprintf(command, sizeof command, "AUTHINFO PASS %s", s->password);
    status = nntp_ask(s, command, "AUTHINFO PASS");
    memset(command, 0, sizeof command);
    memset(s->password, 0, sizeof s->password);
    if (status != 281)
        nntp_fail_with_line(s, "");
}
