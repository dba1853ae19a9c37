// Fixed sizes shared by every module: the line buffer and the storage of the settings.
#ifndef ARTSIFT_COMMON_SIZES_H
#define ARTSIFT_COMMON_SIZES_H

enum {
    LINESIZE = 512,   // a text line: at most 511 bytes and the terminator
    PATHSIZE = 66,    // a path setting and a scan record's path, terminator included
    CMDSIZE = 100,    // the packer command, terminator included
    NAMESIZE = 13,    // an 8.3 name with its dot and terminator
    SERVERSIZE = 80,  // a news server's HOST[:PORT], terminator included
    GROUPSIZE = 80    // a newsgroup's name, terminator included
};

#endif
