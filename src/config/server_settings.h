// What a configuration with a news server must hold to, checked once the whole of it is read, and
// the mark of the folder that the server's articles are fetched into: a run writes each article
// there as a file named by its number, replacing any file of that name, so it fetches only into a
// folder whose numbered files are its own, never into a spool that a news server writes. The DOS
// program, which refuses /server, carries none of it.
#ifndef ARTSIFT_CONFIG_SERVER_SETTINGS_H
#define ARTSIFT_CONFIG_SERVER_SETTINGS_H

// The name of the file, in the folder of fetched articles, that marks it as artsift's.
extern const char FETCH_DIR_MARK[];

// Where the configuration set what the checks look at, as line numbers that `origin` turns into
// the name of the line for a message (a later line has a higher number).
struct server_lines {
    const char *config_path;  // the configuration file
    unsigned dir, server, batch, last, auth, cafile;
    const char *(*origin)(unsigned line);
};

// Stops the run with status 1, naming the line, when settings.server is set and: the batch or
// last file would be an article fetched into /dir (of any 32-bit number), the configuration, auth
// or CA file would be one, /auth would send the password without TLS and /plainauth=yes does not
// allow it, or /dir holds an article file (a name its listing gives that is a plain number) but
// not the mark. Reads the folder only; returns when none of these holds, or without a server.
void check_server_settings(const server_lines &lines);

// Writes the mark into the folder `dir` unless it is there already: to be called before the first
// article of a run is written there. Stops the run with status 1 when it cannot be written.
void mark_fetch_dir(const char *dir);

#endif
