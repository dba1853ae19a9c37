// Test support: real temporary directories to build spools in, and runs of the built program
// in a child process with its standard output, standard error and exit status captured.
#ifndef ARTSIFT_TESTS_SCRATCH_H
#define ARTSIFT_TESTS_SCRATCH_H

#include <time.h>

#include <string>
#include <vector>

// A temporary directory, removed with everything in it when the object goes.
class scratch_dir {
public:
    scratch_dir();
    ~scratch_dir();
    scratch_dir(const scratch_dir &) = delete;
    scratch_dir &operator=(const scratch_dir &) = delete;

    const std::string &path() const { return root; }
    std::string at(const std::string &relative) const { return root + "/" + relative; }

    // Writes `content` byte for byte to `relative`, creating the directories above it.
    void write(const std::string &relative, const std::string &content) const;
    // Creates the directory `relative` and the ones above it.
    void mkdir(const std::string &relative) const;
    // Makes `relative` a symbolic link to `target`.
    void symlink(const std::string &target, const std::string &relative) const;
    // Makes `relative` a FIFO.
    void fifo(const std::string &relative) const;
    // Removes `relative` and, for a directory, everything in it; links are not followed.
    void remove(const std::string &relative) const;
    // Returns the bytes of `relative`, or "<missing>" when it cannot be read.
    std::string read(const std::string &relative) const;
    bool exists(const std::string &relative) const;
    // Copies the tree at `source` into `relative` ("." for the directory itself).
    void copy_tree(const std::string &source, const std::string &relative = ".") const;
    // Names of the entries of `relative` (without "." and ".."), sorted.
    std::vector<std::string> list(const std::string &relative = ".") const;

private:
    std::string root;
};

struct run_result {
    int status;        // exit status, or 128 + signal number when a signal ended it
    std::string out;   // standard output
    std::string err;   // standard error
};

// The banner line every run writes first on standard error.
extern const char BANNER[];

// Runs `program` (the built artsift by default) with `args` in directory `cwd`, with TZ=UTC and
// SWITCHAR unset unless `env` says otherwise ("NAME=value" sets, "NAME" alone unsets).
// With ARTSIFT_RUN_UNDER set in the environment (a command and its options, separated by blanks,
// such as valgrind with its options), the child runs as that command followed by the program and
// its arguments. With ARTSIFT_RUN_LOG also set to a directory, the child gets descriptor 3 as a
// pipe whose bytes go to a file in that directory named by the child's process id (for valgrind's
// --log-fd=3, which no file-size limit of the child can cut short).
run_result run_artsift(const std::string &cwd, const std::vector<std::string> &args,
                       const std::vector<std::string> &env = {}, const std::string &program = ARTSIFT_BINARY);

// Limits put on the children of later run_artsift calls, until set again. A child still running
// after `seconds` (0: no limit) is ended by SIGALRM, so that a run that hangs fails its test
// instead of holding the suite; a child cannot make a file longer than `file_size` bytes (-1: no
// limit), as on a full disk: such a write fails with EFBIG.
// The child's standard output is captured, unless `stdout_to` names a file to write it to, or is
// CLOSED_PIPE for a pipe that nobody reads any more. A child may have at most `open_files`
// descriptors open (-1: no limit of the test's; POSIX hosts only).
// The seconds a child may take before it is ended: the limit of the test itself, set where the
// build is configured (ARTSIFT_TEST_TIMEOUT).
const unsigned CHILD_SECONDS = ARTSIFT_TEST_TIMEOUT;

struct child_limits {
    unsigned seconds;
    long file_size;
    const char *stdout_to = nullptr;
    long open_files = -1;
};
extern const char CLOSED_PIPE[];
void set_child_limits(const child_limits &limits);

// Peak resident memory of the child of the last run_artsift call, in kilobytes.
long last_child_max_rss_kb();

// True when ARTSIFT_RUN_UNDER is set, so that children run under a wrapper (see run_artsift).
bool runs_under_wrapper();

// Returns the calendar time of the given local date and time (daylight saving decided by the zone).
time_t local_time(int year, int month, int day, int hour, int minute, int second);

// Sets the modification time of the file at `path` to `t`; aborts when that fails. POSIX hosts only.
void set_mtime(const std::string &path, time_t t);

// Returns the path of a character device of the host that is one now (/dev/zero, or /dev/full,
// /dev/urandom or /dev/null when that one is not), for tests that link an article to a device;
// "" when none is. Not /dev/null first: any shell of root's that redirects into it while it is
// missing makes it a regular file. POSIX hosts only.
std::string host_char_device();

// Returns the lines of `text` in sorted order, for outputs that follow the directory listing.
std::string sorted_lines(const std::string &text);

// The settings line of a run in a scratch directory: the spool spool/, the files last and
// out.bat, and the copies under t/.
extern const char LOCAL_SETTINGS[];

// Returns the two batch lines of a row that took article `number` of spool/ under the copy name
// `name`, for the archive `file`, as a run with LOCAL_SETTINGS writes them.
std::string batch_row(unsigned number, const std::string &name, const std::string &file = "(null)");

// Returns the bytes of the file at `path`, or "<missing>".
std::string read_file(const std::string &path);

// Number of descriptors the process has open.
int open_descriptors();

// Makes `dir` the working directory for as long as the object lives, then returns to the one
// before; tests that give the program relative paths run inside a scratch directory this way.
class scoped_chdir {
public:
    explicit scoped_chdir(const std::string &dir);
    ~scoped_chdir();
    scoped_chdir(const scoped_chdir &) = delete;
    scoped_chdir &operator=(const scoped_chdir &) = delete;

private:
    int previous;  // descriptor of the directory to return to
};

// Sets TZ to `zone` (unsets it for null) for as long as the object lives, then restores it.
class scoped_tz {
public:
    explicit scoped_tz(const char *zone);
    ~scoped_tz();
    scoped_tz(const scoped_tz &) = delete;
    scoped_tz &operator=(const scoped_tz &) = delete;

private:
    bool was_set;
    std::string previous;
};

#endif
