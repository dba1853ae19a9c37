// What the whole configuration must hold to for a batch file that saves the number: its last file
// must be one that the save can replace.
#ifndef ARTSIFT_CONFIG_LAST_KIND_H
#define ARTSIFT_CONFIG_LAST_KIND_H

// Stops the run with status 1 when /commit=batch names a last file that is not a regular file (a
// directory, a device, a FIFO, or a link to one), naming the later of the lines `last` and
// `commit`, which `origin` turns into the name of a line. The DOS program, whose batch file
// writes the last file in place and so replaces nothing, carries none of it.
void check_last_file_kind(unsigned last, unsigned commit, const char *(*origin)(unsigned line));

#endif
