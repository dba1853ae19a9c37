// Lines of the configuration file and of articles, read into LINESIZE buffers.
#include "common/lines.h"
#include "common/sizes.h"

char *read_line(char *buf, text_file *f)
{
    return text_gets(buf, LINESIZE, f);
}
