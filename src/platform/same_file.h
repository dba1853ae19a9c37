// Whether two names of the program name one file, as the host resolves them, so that the
// configuration can refuse a file named twice before any file is touched.
#ifndef ARTSIFT_PLATFORM_SAME_FILE_H
#define ARTSIFT_PLATFORM_SAME_FILE_H

// Returns 1 when `a` and `b`, each resolved as writing it would resolve it and with its suffix
// (`a_suffix`, `b_suffix`, such as ".new") added to the resolved name, name the same file or
// directory: the same file where both exist (device and inode, or the host's own file identity),
// the same name in the same directory where neither does; else 0, also when either cannot be
// resolved. An empty path names the working directory.
int same_file(const char *a, const char *a_suffix, const char *b, const char *b_suffix);

#endif
