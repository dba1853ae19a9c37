// The copies in /dir that the server no longer gives. An article fetched into /dir above the last
// number is owed to a batch file that has not archived it yet (a packer failed, the script never
// ran): the number is saved only by a script that archived what it fetched, or by a run that
// found nothing. When the server has expired or cancelled such an article since, its copy stands
// in for it: it is judged from the file by the spool's rule, offered to the rows, and copied by
// the batch file from where it lies, so that the posting stays deliverable until a script
// archives it. Only copies up to the group's high mark count, so that a group whose numbers
// started again below them has none of its new numbers taken by an old copy.
#include "source/nntp/nntp_session.h"
#include "common/article_path.h"
#include "common/decimal.h"
#include "common/sorted.h"
#include "common/stop.h"
#include "platform/dir_search.h"

#include <stdio.h>
#include <string.h>

namespace {

// What became of a copy noted.
enum { NOTED, SERVER_GAVE, STANDS_IN };

// Returns the place of `n` among the copies noted, or -1 when it is not one.
int owed_place(const nntp_session *s, uint32_t n)
{
    return sorted_place(s->owed, s->owed_count, n);
}

// Notes the copy `n`, keeping the newest when there is no room; returns 1 when an older one was
// let go (or `n` itself), else 0.
int note(nntp_session *s, uint32_t n)
{
    int dropped = 0;
    if (s->owed_count == NNTP_OWED_ROOM) {
        if (n < s->owed[0])
            return 1;
        memmove(s->owed, s->owed + 1, (NNTP_OWED_ROOM - 1) * sizeof s->owed[0]);
        --s->owed_count;
        dropped = 1;
    }
    unsigned at = s->owed_count;
    while (at > 0 && s->owed[at - 1] > n) {
        s->owed[at] = s->owed[at - 1];
        --at;
    }
    s->owed[at] = n;
    ++s->owed_count;
    return dropped;
}

// Opens the copy of article `n` to read; null when it cannot be, with `*unreadable` 1 when it is
// there but cannot be read.
text_file *open_copy(nntp_session *s, uint32_t n, int *unreadable)
{
    text_file *f = text_open_listed(nntp_path(s, n));
    *unreadable = f == nullptr && text_open_failure() == TEXT_FAILED;
    return f;
}

// Judges the copy of article `n` into `archive`; returns 0, 1 when it has gone, or -1 when it
// cannot be read.
int judge_copy(nntp_session *s, uint32_t n, char *archive)
{
    int unreadable;
    text_file *f = open_copy(s, n, &unreadable);
    if (f == nullptr)
        return unreadable ? -1 : 1;
    int empty;
    const char *word = archive_name(f, archive, &empty);
    int failed = word == nullptr && text_read_failed(f);
    text_close(f);
    if (failed)
        return -1;
    if (word == nullptr)
        archive[0] = '\0';
    return 0;
}

}  // namespace

int nntp_owed_gather(nntp_session *s, uint32_t above)
{
    s->owed_count = 0;
    char pattern[PATHSIZE + 2];
    snprintf(pattern, sizeof pattern, "%s*", s->config->dir);
    find_data entry;
    // A folder that cannot be listed holds no copies; one whose listing breaks off may hide some.
    int found = find_first(pattern, ATTR_ARCHIVE | FIND_LEAN, &entry);
    if (found != 0)
        return 0;
    int dropped = 0;
    do {
        uint32_t n = decimal_value_32(entry.name);
        if (n > above && n <= s->group_high && is_plain_number(entry.name, n))
            dropped |= note(s, n);
    } while ((found = find_next(&entry)) == 0);
    memset(s->owed_state, NOTED, sizeof s->owed_state);
    if (dropped)
        fprintf(stderr,
                "%s: more than %u articles fetched into /dir \"%s\" lie above the saved number; those below %u are "
                "not judged again\n",
                PROGRAM_NAME, static_cast<unsigned>(NNTP_OWED_ROOM), s->config->dir, static_cast<unsigned>(s->owed[0]));
    return found == FIND_CANNOT_SEARCH ? -1 : 0;
}

void nntp_owed_listed(nntp_session *s, uint32_t n)
{
    int at = owed_place(s, n);
    if (at >= 0)
        s->owed_state[at] = SERVER_GAVE;
}

void nntp_owed_hand_on(nntp_session *s, const article_listing *to)
{
    char archive[LINESIZE];
    for (unsigned i = 0; i < s->owed_count; ++i) {
        if (s->owed_state[i] != NOTED)
            continue;
        const uint32_t n = s->owed[i];
        int judged = judge_copy(s, n, archive);
        if (judged == 0) {
            nntp_hand_on(s, to, n, archive, strlen(archive));
        } else if (judged < 0) {
            article_path(s->report, sizeof s->report, s->report_dir, n);
            to->listed(to->selection, nullptr, n, s->report, nullptr);
        }
        s->owed_state[i] = STANDS_IN;
    }
}

int nntp_owed_stands_in(const nntp_session *s, uint32_t n)
{
    int at = owed_place(s, n);
    return at >= 0 && s->owed_state[at] == STANDS_IN;
}

int nntp_owed_judge(nntp_session *s, uint32_t n, char *archive)
{
    return judge_copy(s, n, archive) == 0 ? 0 : 1;
}

text_file *nntp_open(void *own, uint32_t n, int *unreadable)
{
    return open_copy(static_cast<nntp_session *>(own), n, unreadable);
}
