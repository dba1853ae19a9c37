// The shell-script form of the batch file. Each row copies its article and then runs the packer
// on the copy, as the DOS batch file does; the packer runs only when the copy succeeded, so that
// a stale or half-written copy never goes into an archive. As in the DOS batch file, a step that
// fails does not stop the rows after it, but the script then ends with status 1, so that the
// caller learns of it. The article is copied from the spool as the scan read it; the copies and
// the archives, which this program never opens, are named as configured. With /commit=batch the
// script saves the last search number at its end, and only when every row succeeded, replacing
// the last file whole as the run would (none after a listing that failed part-way, as the run
// saves none).
#include "output/shell_script.h"
#include "common/article_path.h"
#include "platform/host_path.h"

#include <stdio.h>
#include <string.h>

namespace {

// A bounded text being built; `failed` is set once something did not fit.
struct script_text {
    char *out;
    size_t size;
    size_t len;
    int failed;
};

void put(script_text *t, const char *text, size_t n)
{
    if (t->failed || n >= t->size - t->len) {
        t->failed = 1;
        return;
    }
    memcpy(t->out + t->len, text, n);
    t->len += n;
    t->out[t->len] = '\0';
}

void put(script_text *t, const char *text)
{
    put(t, text, strlen(text));
}

// Puts the concatenation of `first` and `second` as one quoted word.
void put_word(script_text *t, const char *first, const char *second)
{
    put(t, "'");
    if (first[0] == '-' || (first[0] == '\0' && second[0] == '-'))
        put(t, "./");
    const char *parts[] = {first, second};
    for (const char *part : parts)
        for (const char *p = part; *p != '\0'; ++p) {
            if (*p == '\'')
                put(t, "'\\''");
            else
                put(t, p, 1);
        }
    put(t, "'");
}

int finish(const script_text &t)
{
    return t.failed ? -1 : static_cast<int>(t.len);
}

}  // namespace

int shell_script_head(int saves, char *out, size_t size)
{
    script_text t = {out, size, 0, 0};
    put(&t, "#!/bin/sh\n"
            "# Written by artsift. A failed copy or packer run does not stop the rows after it;\n"
            "# the script then ends with status 1.\n");
    if (settings.commit == COMMIT_BATCH)
        put(&t, saves ? "# Only when every row succeeded does it save the last search number.\n"
                      : "# It saves no last search number: the spool could not be listed whole.\n");
    put(&t, "status=0\n");
    return finish(t);
}

int shell_script_row(const archive_entry &row, const char *dir, char *out, size_t size)
{
    // The spool as the scan read it, which the configured name may reach only through the
    // program's own folding of case and separators.
    char spool_dir[PATHSIZE + 2];
    char spool_file[sizeof spool_dir + 16];
    if (host_path_shared(dir, spool_dir, sizeof spool_dir) == nullptr)
        return -1;
    article_path(spool_file, sizeof spool_file, spool_dir, row.found);
    script_text t = {out, size, 0, 0};
    put(&t, "cp -- ");
    put_word(&t, spool_file, "");
    put(&t, " ");
    const char *name = row.name_host != nullptr ? row.name_host : "";
    put_word(&t, settings.temp_host, name);
    put(&t, " &&\n");
    put(&t, settings.packer);
    put(&t, " ");
    put_word(&t, row_text(row.file_host), "");
    put(&t, " ");
    put_word(&t, settings.temp_host, name);
    put(&t, " || status=1\n");
    return finish(t);
}

int shell_script_save(uint32_t number, char *out, size_t size)
{
    // The file the run reads, as the host resolves it, and the new file beside it that takes its
    // place whole, keeping its mode, as when the run replaces it.
    char last[HOST_PATHSIZE];
    if (host_path_to_write(settings.last, last) == nullptr)
        snprintf(last, sizeof last, "%s", settings.last);
    char line[32];
    snprintf(line, sizeof line, "%u\\r\\n", static_cast<unsigned>(number));
    script_text t = {out, size, 0, 0};
    put(&t, "if [ $status -eq 0 ]; then\n  last=");
    put_word(&t, last, "");
    put(&t, "\n  rm -f -- \"$last.new\" && { [ ! -f \"$last\" ] || cp -p -- \"$last\" \"$last.new\"; } &&\n"
            "    printf '");
    put(&t, line);
    put(&t, "' >\"$last.new\" && mv -f -- \"$last.new\" \"$last\"");
    put(&t, " || status=1\nfi\n");
    return finish(t);
}

int shell_script_tail(char *out, size_t size)
{
    script_text t = {out, size, 0, 0};
    put(&t, "exit $status\n");
    return finish(t);
}

