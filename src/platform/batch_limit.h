// The host's command interpreter as the runner of the batch file: how long a line it runs whole.
#ifndef ARTSIFT_PLATFORM_BATCH_LIMIT_H
#define ARTSIFT_PLATFORM_BATCH_LIMIT_H

// Returns the most characters, line end not counted, of a batch line that the host's command
// interpreter runs as written (COMMAND.COM cuts a longer one short), or 0 when a line that
// artsift can write is never too long for it.
unsigned batch_line_limit();

#endif
