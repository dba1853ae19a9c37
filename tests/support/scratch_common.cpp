// Test support that is the same on every host: writing files, and reading files and outputs back.
#include "support/scratch_shared.h"

#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

// Reads and writes test files under a scratch directory, brings text into a comparable form and
// holds the state around child runs. set_child_limits fills a global that later calls of
// run_artsift read, and each finished run leaves its peak memory in another global for
// last_child_max_rss_kb.
std::string scratch_dir::read(const std::string &relative) const
{
    return read_file(at(relative));
}

void scratch_dir::write(const std::string &relative, const std::string &content) const
{
    std::string path = at(relative);
    make_parents(path);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << content;
}

void scratch_dir::copy_tree(const std::string &source, const std::string &relative) const
{
    std::filesystem::copy(source, at(relative), std::filesystem::copy_options::recursive);
}

// Gives a last line without a newline one, so "b\na" becomes "a\nb\n"; empty text stays empty.
std::string sorted_lines(const std::string &text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line + "\n");
    std::sort(lines.begin(), lines.end());
    std::string joined;
    for (const std::string &line : lines)
        joined += line;
    return joined;
}

std::string read_file(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    // The marker keeps a file that cannot be opened apart from an empty one, which gives "".
    if (!in)
        return "<missing>";
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

time_t local_time(int year, int month, int day, int hour, int minute, int second)
{
    struct tm tm = {};
    tm.tm_year = year - 1900;
    tm.tm_mon = month - 1;
    tm.tm_mday = day;
    tm.tm_hour = hour;
    tm.tm_min = minute;
    tm.tm_sec = second;
    // A negative value has mktime work out from the current TZ whether daylight saving time
    // applies.
    tm.tm_isdst = -1;
    return mktime(&tm);
}

child_limits child_limits_set = {0, -1};
const char CLOSED_PIPE[] = "<closed pipe>";
long child_rss_kb = 0;

std::vector<std::string> words_of(const char *name)
{
    std::vector<std::string> words;
    const char *value = getenv(name);
    std::istringstream in(value != nullptr ? value : "");
    for (std::string word; in >> word;)
        words.push_back(word);
    return words;
}

// The limits hold for every later run until the next call, since run_artsift does not reset them.
void set_child_limits(const child_limits &l)
{
    child_limits_set = l;
}

long last_child_max_rss_kb()
{
    return child_rss_kb;
}

bool runs_under_wrapper()
{
    return !words_of("ARTSIFT_RUN_UNDER").empty();
}

const char LOCAL_SETTINGS[] = "/dir='spool/' /last='last' /batch='out.bat' /temp='t/'\n";

// Number 12, name "a" and file "b" give "copy spool\12 t\a" and "pkzip -mex b t\a", each ended by
// CR LF.
std::string batch_row(unsigned number, const std::string &name, const std::string &file)
{
    return "copy spool\\" + std::to_string(number) + " t\\" + name + "\r\npkzip -mex " + file + " t\\" + name + "\r\n";
}
