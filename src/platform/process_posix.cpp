// Process set-up on a POSIX host: SIGPIPE is ignored, so that a closed reader of the match report
// makes a write fail instead of killing the run after its number was saved; a standard
// descriptor that the caller left closed is filled, so that no file the run opens takes its
// number and gets the report or the messages written into it; and the signals that would end
// the run while it puts its files in place can be held back.
#include "platform/process.h"
#include "common/stop.h"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

namespace {

// Opens, for each of descriptors 0, 1 and 2 that is closed, a file that may only be read: a
// report or a message written there fails, and the run says so as it does of any report that
// cannot be delivered.
void fill_standard_descriptors()
{
    for (int fd = 0; fd <= 2; ++fd) {
        if (fcntl(fd, F_GETFD) >= 0 || errno != EBADF)
            continue;
        // The lowest free descriptor is the closed one, as the ones below it are open.
        int got = open("/dev/null", O_RDONLY);
        if (got < 0)
            got = open("/", O_RDONLY);
        if (got != fd)
            stop_run(1, "cannot fill the closed standard descriptor %d\n", fd);
    }
}

}  // namespace

void process_setup()
{
    fill_standard_descriptors();
    signal(SIGPIPE, SIG_IGN);
}

void process_hold_signals()
{
    // The signals a fault of the program itself raises stay as they are: held back, they would
    // not be held at all.
    static const int FAULTS[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP, SIGSYS, SIGABRT};
    sigset_t held;
    sigfillset(&held);
    for (int fault : FAULTS)
        sigdelset(&held, fault);
    sigprocmask(SIG_BLOCK, &held, nullptr);
}
