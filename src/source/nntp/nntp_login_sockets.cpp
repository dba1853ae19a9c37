// The login of an NNTP session: the user name and the password from the auth file, which no user
// but its owner and group may use, sent with AUTHINFO USER and PASS. The password is sent, never
// shown.
#include "source/nntp/nntp_session.h"
#include "common/stop.h"
#include "platform/private_file.h"

#include <stdio.h>
#include <string.h>

namespace {

// Returns 0 when `text` (read from the auth file into LINESIZE bytes, with its line end, which the
// last line may lack) is a whole line without control bytes, with the line end cut off; else -1.
int auth_line(char *text)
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
    return len > 0 ? 0 : -1;
}

}  // namespace

void nntp_read_auth(nntp_session *s)
{
    const char *path = s->config->auth;
    int others = others_may_use(path);
    if (others < 0)
        stop_run(1, "cannot open auth file \"%s\"\n", path);
    if (others > 0)
        stop_run(1, "auth file \"%s\" may be read by others: let only its owner read it (chmod 600)\n", path);
    text_file *f = text_open(path, "r");
    if (f == nullptr)
        stop_run(1, "cannot open auth file \"%s\"\n", path);
    memset(s->user, 0, sizeof s->user);
    memset(s->password, 0, sizeof s->password);
    int good = text_gets(s->user, sizeof s->user, f) != nullptr && auth_line(s->user) == 0 &&
               text_gets(s->password, sizeof s->password, f) != nullptr && auth_line(s->password) == 0;
    text_close(f);
    if (!good)
        stop_run(1, "auth file \"%s\" is not two lines, the user name and the password\n", path);
}

// The step that sends the password is named without it.
void nntp_log_in(nntp_session *s)
{
    char command[LINESIZE + 16];
    snprintf(command, sizeof command, "AUTHINFO USER %s", s->user);
    int status = nntp_ask(s, command, "AUTHINFO USER");
    if (status == 281)
        return;
    if (status != 381)
        nntp_fail_with_line(s, "");
    snprintf(command, sizeof command, "AUTHINFO PASS %s", s->password);
    status = nntp_ask(s, command, "AUTHINFO PASS");
    memset(command, 0, sizeof command);
    memset(s->password, 0, sizeof s->password);
    if (status != 281)
        nntp_fail_with_line(s, "");
}
