// Fuzz target: pattern normalization and the directory scan, on random patterns against a small
// directory made once per process (numbered files, names in both cases, a dot file, a
// subdirectory, a drive directory c:, a FIFO and a dangling link). Each input is one pattern (up
// to its first NUL), scanned under several flag sets with SWITCHAR unset and set to '/'. Every
// record must carry the normalized pattern's directory part, worked out here independently,
// followed by a lowered name with the right extension pointer; the result must count the
// callbacks (or say that the directory cannot be searched); a search abandoned by its callback
// must be closed (LeakSanitizer sees a lost one).
#include "support.h"

#include "scan/dirscan.h"

#include <fcntl.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

namespace {

struct model {
    std::string path;   // the normalized pattern
    size_t name_start;  // where its last component starts
    int wildcards;
};

model normalized(const std::string &pattern, char primary, char secondary)
{
    model m{"", 0, 0};
    for (char c : pattern) {
        if (c == secondary)
            c = primary;
        if (c == ':' || c == primary)
            m.name_start = m.path.size() + 1;
        if (c == '*' || c == '?')
            ++m.wildcards;
        m.path += c >= 'A' && c <= 'Z' ? static_cast<char>(c + 0x20) : c;
    }
    if (m.path.size() - m.name_start == 1 && m.path[m.name_start] == '.')
        m.path.erase(m.name_start);
    if (m.path.size() == m.name_start) {
        m.path += "*.*";
        m.wildcards += 2;
    }
    return m;
}

const model *expected;
unsigned scan_flags;
int calls;
int stop_at;  // the callback asks to stop at this call (0: never)

int visit(scan_record *r, void *)
{
    ++calls;
    check(memchr(r->path, '\0', sizeof r->path) != nullptr, "path not terminated");
    size_t len = strlen(r->path);
    check(r->name == r->path + expected->name_start, "name not at the pattern's name start");
    check(r->path + len >= r->name, "name past the end of the path");
    check(memcmp(r->path, expected->path.data(), expected->name_start) == 0, "directory part not normalized");
    check(r->ext >= r->name && r->ext <= r->path + len, "ext outside the name");
    const char *dot = strrchr(r->name, '.');
    if (r->attribute == 0) {
        // No host entry has attribute 0: this is a plain name that matched nothing, reported
        // as it was asked for.
        check((scan_flags & SCAN_MISSING) && expected->wildcards == 0, "a missing name reported unasked");
        check(expected->path == r->path, "a missing name not reported as normalized");
        check(r->size == 0 && r->mtime == 0 && r->mtm.tm_isdst == -1, "a missing name with entry data");
        check(r->ext == r->path + len, "ext of a missing name not at its end");
    } else {
        check(r->ext == (dot != nullptr ? dot + 1 : r->path + len), "ext not after the last dot");
        for (const char *p = r->name; *p != '\0'; ++p)
            check(!(*p >= 'A' && *p <= 'Z'), "an upper-case letter in a found name");
        check((r->attribute & (ATTR_HIDDEN | ATTR_SYSTEM | ATTR_DIRECTORY) & ~scan_flags) == 0,
              "an entry the attribute mask excludes");
        if ((scan_flags & SCAN_NO_DOTS) && !(scan_flags & ATTR_HIDDEN) && expected->path[expected->name_start] != '.')
            check(r->name[0] != '.', "a dot entry reported under the no-dots flag");
    }
    return calls == stop_at;
}

// The working directory the fuzzer was started in, returned to after each input so that its
// own relative paths (corpus, artifacts) keep their meaning.
int home = -1;

void make_tree()
{
    home = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (home < 0 || chdir(fuzz_dir().c_str()) != 0)
        abort();
    static const char *const FILES[] = {"1234", "65537", "Readme.Txt", "x.", ".hidden", "sub/7", "sub/Deeper/12",
                                        "c:/news/1", "UPPER.C"};
    for (const char *f : FILES) {
        std::string p = f;
        for (size_t slash = p.find('/'); slash != std::string::npos; slash = p.find('/', slash + 1))
            ::mkdir(p.substr(0, slash).c_str(), 0700);
        write_bytes(p, reinterpret_cast<const uint8_t *>("x"), 1);
    }
    ::mkdir("emptydir", 0700);
    mkfifo("fifo", 0600);
    symlink("nowhere", "dangling");
    symlink("sub", "sublink");
    if (fchdir(home) != 0)
        abort();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    make_tree();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    std::string pattern(reinterpret_cast<const char *>(data), strnlen(reinterpret_cast<const char *>(data), size));
    if (chdir(fuzz_dir().c_str()) != 0)
        abort();
    static const unsigned FLAGS[] = {ATTR_ARCHIVE, ATTR_DIRECTORY | SCAN_NO_DOTS, 0x3F | SCAN_MISSING,
                                     ATTR_HIDDEN | SCAN_NO_DOTS | SCAN_MISSING, SCAN_MISSING};
    for (int slash_switch = 0; slash_switch < 2; ++slash_switch) {
        if (slash_switch)
            setenv("SWITCHAR", "/", 1);
        else
            unsetenv("SWITCHAR");
        model m = slash_switch ? normalized(pattern, '\\', '/') : normalized(pattern, '/', '\\');
        for (unsigned flags : FLAGS) {
            reset_run_state();
            expected = &m;
            scan_flags = flags;
            calls = 0;
            stop_at = flags == (0x3F | SCAN_MISSING) ? 2 : 0;
            int result = dirscan(pattern.c_str(), flags, visit, nullptr);
            if (m.path.size() > PATHSIZE - 1)
                check(result == 0 && calls == 0, "a pattern too long for a path was scanned");
            if (calls == stop_at && stop_at != 0)
                check(result == -1, "a stopped scan did not return -1");
            else if (result == SCAN_CANNOT_SEARCH)
                check(calls == 0, "a directory that cannot be searched gave entries");
            else
                check(result == calls, "the result is not the number of callbacks");
        }
    }
    reset_run_state();
    if (fchdir(home) != 0)
        abort();
    return 0;
}
