// Test support on a POSIX host: temporary directories, and runs of the built program in a child
// process with its standard output, standard error and exit status captured.
#include "support/scratch_shared.h"

#include <fcntl.h>
#include <ftw.h>
#include <poll.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <dirent.h>
#include <filesystem>
#include <fstream>
#include <sstream>

// Builds and removes real directory trees for tests, and runs a program as a forked child whose
// output comes back through pipes. The scratch_dir methods turn relative names into paths under
// `root`, make missing parents first, and delete through one nftw callback. run_artsift applies
// the limits held in child_limits_set between fork and exec, so they bind the child and not the
// test process, and leaves the child's peak memory in child_rss_kb. The scoped objects save
// process-wide state when built and put it back when destroyed.
const char BANNER[] = "artsift 1.0 Apr  5 1993 - picks wanted FAQ postings out of a news spool\n";

namespace {

int remove_entry(const char *path, const struct stat *, int type, struct FTW *)
{
    // Directories made unreadable or unwritable by a test are opened up again first; a symbolic
    // link is never followed, since chmod would change its target (such as /dev/null).
    if (type == FTW_D || type == FTW_DP || type == FTW_DNR)
        chmod(path, 0700);
    // A nonzero result ends the nftw walk, so the first entry that cannot be removed stops the
    // removal there.
    return remove(path);
}

}  // namespace

void make_parents(const std::string &path)
{
    // The search starts at 1 to skip the root slash: "/tmp/a/b" makes "/tmp" and "/tmp/a", but not
    // "b". Results are ignored because a directory that already exists is the usual failure.
    for (size_t slash = path.find('/', 1); slash != std::string::npos; slash = path.find('/', slash + 1))
        ::mkdir(path.substr(0, slash).c_str(), 0777);
}

scratch_dir::scratch_dir()
{
    const char *base = getenv("TMPDIR");
    std::string name = std::string(base != nullptr && *base != '\0' ? base : "/tmp") + "/artsift-test-XXXXXX";
    // mkdtemp writes the chosen name over the X's, so it needs a writable, terminated buffer.
    std::vector<char> buf(name.begin(), name.end());
    buf.push_back('\0');
    if (mkdtemp(buf.data()) == nullptr)
        abort();
    root = buf.data();
}

scratch_dir::~scratch_dir()
{
    // FTW_DEPTH visits a directory after its entries, since only an empty one can be removed;
    // FTW_PHYS reports links themselves, not their targets.
    nftw(root.c_str(), remove_entry, 16, FTW_DEPTH | FTW_PHYS);
}

void scratch_dir::mkdir(const std::string &relative) const
{
    std::string path = at(relative);
    // The added slash makes the last name count as a parent too, so it is created with the rest.
    make_parents(path + "/");
}

void scratch_dir::symlink(const std::string &target, const std::string &relative) const
{
    make_parents(at(relative));
    if (::symlink(target.c_str(), at(relative).c_str()) != 0)
        abort();
}

void scratch_dir::fifo(const std::string &relative) const
{
    make_parents(at(relative));
    if (mkfifo(at(relative).c_str(), 0666) != 0)
        abort();
}

void scratch_dir::remove(const std::string &relative) const
{
    nftw(at(relative).c_str(), remove_entry, 16, FTW_DEPTH | FTW_PHYS);
}

bool scratch_dir::exists(const std::string &relative) const
{
    struct stat st;
    // lstat looks at the link itself, so a dangling symbolic link still exists.
    return lstat(at(relative).c_str(), &st) == 0;
}

std::vector<std::string> scratch_dir::list(const std::string &relative) const
{
    std::vector<std::string> names;
    DIR *d = opendir(at(relative).c_str());
    if (d == nullptr)
        return names;
    while (struct dirent *e = readdir(d))
        if (strcmp(e->d_name, ".") != 0 && strcmp(e->d_name, "..") != 0)
            names.push_back(e->d_name);
    closedir(d);
    std::sort(names.begin(), names.end());
    return names;
}

run_result run_artsift(const std::string &cwd, const std::vector<std::string> &args, const std::vector<std::string> &env,
                       const std::string &program)
{
    std::vector<std::string> command = words_of("ARTSIFT_RUN_UNDER");
    command.push_back(program);
    command.insert(command.end(), args.begin(), args.end());
    // The log needs a wrapper: with two arguments the bare command has 3 words, and 3 > 3 is
    // false, while a two-word wrapper gives 5 > 3.
    const char *log_path = command.size() > args.size() + 1 ? getenv("ARTSIFT_RUN_LOG") : nullptr;
    int out_pipe[2], err_pipe[2], log_pipe[2] = {-1, -1};
    if (pipe(out_pipe) != 0 || pipe(err_pipe) != 0 || (log_path != nullptr && pipe(log_pipe) != 0))
        abort();
    fflush(nullptr);
    pid_t pid = fork();
    if (pid == 0) {
        dup2(out_pipe[1], 1);
        dup2(err_pipe[1], 2);
        close(out_pipe[0]);
        close(err_pipe[0]);
        close(out_pipe[1]);
        close(err_pipe[1]);
        if (log_path != nullptr) {
            // Descriptor 3 may have been one of the pipe ends just closed.
            close(log_pipe[0]);
            if (log_pipe[1] != 3) {
                dup2(log_pipe[1], 3);
                close(log_pipe[1]);
            }
        }
        // Compared by address, so only CLOSED_PIPE itself selects this case. Both cases replace
        // descriptor 1, after which `out` stays empty.
        if (child_limits_set.stdout_to == CLOSED_PIPE) {
            int gone[2];
            if (pipe(gone) != 0)
                _exit(126);
            close(gone[0]);
            dup2(gone[1], 1);
            close(gone[1]);
        } else if (child_limits_set.stdout_to != nullptr) {
            // Opened before the chdir, so a relative name is taken from the test's own directory,
            // not from `cwd`.
            int fd = open(child_limits_set.stdout_to, O_WRONLY | O_CREAT | O_TRUNC, 0666);
            if (fd < 0)
                _exit(126);
            dup2(fd, 1);
            close(fd);
        }
        if (chdir(cwd.c_str()) != 0)
            _exit(126);
        // The defaults come first so that entries of `env` can override them.
        setenv("TZ", "UTC", 1);
        unsetenv("SWITCHAR");
        for (const std::string &e : env) {
            size_t eq = e.find('=');
            if (eq == std::string::npos)
                unsetenv(e.c_str());
            else
                setenv(e.substr(0, eq).c_str(), e.substr(eq + 1).c_str(), 1);
        }
        if (child_limits_set.file_size >= 0) {
            // An ignored signal stays ignored across exec; otherwise SIGXFSZ would end the child
            // before its write could fail with EFBIG.
            signal(SIGXFSZ, SIG_IGN);
            struct rlimit size = {static_cast<rlim_t>(child_limits_set.file_size), static_cast<rlim_t>(child_limits_set.file_size)};
            setrlimit(RLIMIT_FSIZE, &size);
        }
        if (child_limits_set.open_files >= 0) {
            struct rlimit files = {static_cast<rlim_t>(child_limits_set.open_files), static_cast<rlim_t>(child_limits_set.open_files)};
            setrlimit(RLIMIT_NOFILE, &files);
        }
        // A pending alarm survives exec, so the time limit carries over to the program.
        if (child_limits_set.seconds > 0)
            alarm(child_limits_set.seconds);
        std::vector<char *> argv;
        for (const std::string &a : command)
            argv.push_back(const_cast<char *>(a.c_str()));
        argv.push_back(nullptr);
        execvp(argv[0], argv.data());
        // Reached only when exec fails; _exit keeps the child from running the test process's exit
        // handlers.
        _exit(127);
    }
    // While the parent held a write end, the reads below would never see end of file.
    close(out_pipe[1]);
    close(err_pipe[1]);
    if (log_path != nullptr)
        close(log_pipe[1]);
    run_result result{-1, "", ""};
    std::string log;
    // Without a log its descriptor is -1, which poll skips.
    struct pollfd fds[3] = {{out_pipe[0], POLLIN, 0}, {err_pipe[0], POLLIN, 0}, {log_pipe[0], POLLIN, 0}};
    std::string *sinks[3] = {&result.out, &result.err, &log};
    int open_pipes = log_path != nullptr ? 3 : 2;
    // The pipes are drained together, before the wait, so a child cannot block on a full one.
    while (open_pipes > 0) {
        if (poll(fds, 3, -1) < 0)
            continue;
        for (int i = 0; i < 3; ++i) {
            if (fds[i].fd < 0 || fds[i].revents == 0)
                continue;
            char buf[4096];
            ssize_t got = ::read(fds[i].fd, buf, sizeof buf);
            if (got > 0) {
                sinks[i]->append(buf, static_cast<size_t>(got));
            } else {
                close(fds[i].fd);
                fds[i].fd = -1;
                --open_pipes;
            }
        }
    }
    int status = 0;
    struct rusage usage;
    memset(&usage, 0, sizeof usage);
    wait4(pid, &status, 0, &usage);
    child_rss_kb = usage.ru_maxrss;
    // An exit status of 3 gives 3; an end by SIGALRM (14) gives 142.
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    if (log_path != nullptr) {
        std::ofstream out(std::string(log_path) + "/" + std::to_string(pid) + ".log", std::ios::binary);
        out << "==== " << program << " in " << cwd << "\n" << log;
    }
    return result;
}

int open_descriptors()
{
    int count = 0;
    for (int fd = 0, top = static_cast<int>(sysconf(_SC_OPEN_MAX)); fd < top && fd < 65536; ++fd)
        if (fcntl(fd, F_GETFD) >= 0)
            ++count;
    return count;
}

// A descriptor, unlike a path, still leads back if the directory is renamed meanwhile.
scoped_chdir::scoped_chdir(const std::string &dir) : previous(open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC))
{
    if (previous < 0 || chdir(dir.c_str()) != 0)
        abort();
}

scoped_chdir::~scoped_chdir()
{
    if (fchdir(previous) != 0)
        abort();
    close(previous);
}

scoped_tz::scoped_tz(const char *zone)
{
    const char *old = getenv("TZ");
    was_set = old != nullptr;
    // Copied because setenv may invalidate the string from getenv; `was_set` tells an empty TZ
    // from an unset one.
    if (was_set)
        previous = old;
    if (zone != nullptr)
        setenv("TZ", zone, 1);
    else
        unsetenv("TZ");
    tzset();
}

scoped_tz::~scoped_tz()
{
    if (was_set)
        setenv("TZ", previous.c_str(), 1);
    else
        unsetenv("TZ");
    tzset();
}

void set_mtime(const std::string &path, time_t t)
{
    struct timespec times[2] = {{t, 0}, {t, 0}};
    if (utimensat(AT_FDCWD, path.c_str(), times, 0) != 0)
        abort();
}

std::string host_char_device()
{
    // The type is checked because a regular file may stand at a device's path.
    for (const char *path : {"/dev/zero", "/dev/full", "/dev/urandom", "/dev/null"}) {
        struct stat st;
        if (stat(path, &st) == 0 && S_ISCHR(st.st_mode))
            return path;
    }
    return "";
}
