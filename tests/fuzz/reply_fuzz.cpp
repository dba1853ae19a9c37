// Fuzz target: the reading of a news server's lines on random bytes, each line given to every
// reader in turn. Beside "no crash", each answer is checked against what the bytes say: a status
// is the line's first three digits, a data line's number is its first bytes written plainly (so
// that no name but a plain number can ever come of one), every part handed back lies inside the
// line, and the dot undone is the line's first byte.
#include "support.h"

#include "source/nntp/nntp_reply.h"

#include <string.h>

#include <string>

namespace {

bool inside(const char *p, size_t len, const std::string &line)
{
    return p >= line.data() && p + len <= line.data() + line.size();
}

void one_line(const std::string &line)
{
    const char *text = line.data();
    const size_t size = line.size();

    int status = nntp_status(text, size);
    if (status >= 0)
        check(status >= 100 && status <= 599 && size >= 3 && std::to_string(status) == line.substr(0, 3) &&
                  (size == 3 || line[3] == ' '),
              "a status that is not the line's first three digits");

    nntp_group_range range;
    if (nntp_group_numbers(text, size, &range) == 0)
        check(line.compare(0, 4, "211 ") == 0 && line.find(std::to_string(range.high)) != std::string::npos,
              "a GROUP reply read from a line that does not hold it");

    nntp_capability_bits(text, size);

    uint32_t n;
    const char *rest;
    size_t rest_len;
    if (nntp_data_line_number(text, size, &n, &rest, &rest_len) == 0) {
        check(inside(rest, rest_len, line) && rest + rest_len == text + size, "a data line's rest outside it");
        std::string digits = std::to_string(n);
        size_t before = static_cast<size_t>(rest - text);
        check(line.compare(0, digits.size(), digits) == 0 &&
                  (before == digits.size() || (before == digits.size() + 1 &&
                                               (line[digits.size()] == ' ' || line[digits.size()] == '\t'))),
              "a data line's number that is not its first bytes written plainly");
        for (unsigned index = 1; index < 4; ++index) {
            const char *field;
            size_t field_len;
            if (nntp_overview_field(rest, rest_len, index, &field, &field_len) == 0)
                check(inside(field, field_len, line) && memchr(field, '\t', field_len) == nullptr,
                      "an overview field outside the line, or holding a tab");
        }
    }

    int full = -1;
    if (nntp_overview_names(text, size, "Archive-name", &full))
        check(full == 0 || full == 1, "an overview format line read as neither");

    size_t value_len;
    const char *value = nntp_header_value(text, size, "Archive-name", &value_len);
    if (value != nullptr)
        check(inside(value, value_len, line) && size > 12 && line[12] == ':', "a header value outside its line");

    check(nntp_is_block_end(text, size) == (line == "."), "the end of a block that is not a lone dot");
    size_t len = size;
    const char *undone = nntp_undo_dot(text, &len);
    check(inside(undone, len, line) && len + (size > 0 && line[0] == '.' ? 1 : 0) == size,
          "a dot undone that was not the line's first byte");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    std::string bytes(reinterpret_cast<const char *>(data), size);
    size_t at = 0;
    while (at <= bytes.size()) {
        size_t end = bytes.find('\n', at);
        if (end == std::string::npos)
            end = bytes.size();
        std::string line = bytes.substr(at, end - at);
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        one_line(line);
        at = end + 1;
    }
    return 0;
}
