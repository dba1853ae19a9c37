// Fuzz target: the Archive-name reader on an article of random bytes (NUL bytes, lone carriage
// returns, Ctrl-Z, long lines, no line end). The article is written to a scratch file, opened
// and read by archive_name; its answer is compared with a plain model of the DOS text rules worked
// out on the bytes in memory: a carriage return before a line feed is dropped, the first Ctrl-Z
// ends the file, lines are at most 511 bytes, and only the first 49 are looked at.
#include "support.h"

#include "common/sizes.h"
#include "platform/text_file.h"
#include "select/header.h"

#include <string.h>

#include <string>

namespace {

// The reading rules' own numbers, written out here so that the model does not follow a change of
// the program's constants.
const int LINES_LOOKED_AT = 49;
const size_t LONGEST_LINE = 511;

// The text a DOS reader sees in `bytes`.
std::string dos_text(const uint8_t *bytes, size_t size)
{
    std::string text;
    for (size_t i = 0; i < size && bytes[i] != 0x1A; ++i) {
        if (bytes[i] == '\r' && i + 1 < size && bytes[i + 1] == '\n')
            continue;
        text += static_cast<char>(bytes[i]);
    }
    return text;
}

bool white(char c)
{
    return c == ' ' || (c >= '\t' && c <= '\r');
}

char lower(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 0x20) : c;
}

// The archive name the model finds, or false when there is none.
bool model_name(const std::string &text, std::string *name)
{
    static const char HEADER[] = "archive-name:";
    size_t pos = 0;
    for (int line = 0; line < LINES_LOOKED_AT && pos < text.size(); ++line) {
        size_t end = text.find('\n', pos);
        end = end == std::string::npos ? text.size() : end + 1;
        if (end - pos > LONGEST_LINE)
            end = pos + LONGEST_LINE;
        // The line as a C string: it ends at its first NUL byte.
        std::string piece = text.substr(pos, end - pos);
        piece = piece.substr(0, piece.find('\0'));
        pos = end;
        if (piece.size() < sizeof HEADER - 1)
            continue;
        bool header = true;
        for (size_t i = 0; i < sizeof HEADER - 1; ++i)
            header = header && lower(piece[i]) == HEADER[i];
        if (!header)
            continue;
        size_t start = sizeof HEADER - 1;
        while (start < piece.size() && white(piece[start]))
            ++start;
        std::string value = piece.substr(start);
        *name = value.substr(0, value.find_first_of("\n\t "));
        return true;
    }
    return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const std::string path = fuzz_dir() + "/1234";
    write_bytes(path, data, size);
    int descriptors = open_descriptors();
    text_file *f = text_open(path.c_str(), "r");
    check(f != nullptr, "the article could not be opened");
    char buf[LINESIZE];
    int empty = 0;
    const char *found = archive_name(f, buf, &empty);
    text_close(f);
    check(open_descriptors() == descriptors, "the article was left open");
    std::string expected;
    const std::string text = dos_text(data, size);
    bool has = model_name(text, &expected);
    check(empty == (text.empty() ? 1 : 0), "an article without a line taken for one with lines, or the other way");
    check(has == (found != nullptr), "header found by one reading and not by the other");
    if (found != nullptr) {
        check(strlen(found) <= LONGEST_LINE, "a name longer than a line");
        check(expected == found, "the archive name differs from the model's");
    }
    reset_run_state();
    return 0;
}
