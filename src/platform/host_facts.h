// The facts of the host that are one constant each. Each host keeps its constants together in one
// file, host_facts_<host>.cpp: the answers below, and those of the other interfaces that are a
// constant on that host (on Windows others_may_use; on DOS, which has one user, one program at a
// time, no signals and no threads, others_may_use, run_lock, process_setup,
// process_hold_signals and the read-ahead).
#ifndef ARTSIFT_PLATFORM_HOST_FACTS_H
#define ARTSIFT_PLATFORM_HOST_FACTS_H

// Returns the most characters, line end not counted, of a batch line that the host's command
// interpreter runs as written (COMMAND.COM cuts a longer one short), or 0 when a line that
// artsift can write is never too long for it.
unsigned batch_line_limit();

#endif
