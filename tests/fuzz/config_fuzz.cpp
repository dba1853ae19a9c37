// Fuzz target: the whole configuration stage, with the run's own line loop. An input is the
// configuration file's bytes, optionally followed by two 0xFF bytes and the command-line
// parameters, separated by NUL bytes:
//     <file bytes> [ FF FF <parameter> [ 00 <parameter> ]... ]
// read_configuration is the very loop the program runs; its refusals end the input through
// stop_run (see support.cpp) instead of the process. Afterwards every setting must fit its
// storage and the archive table must be sound.
#include "support.h"

#include "common/sizes.h"
#include "config/config_file.h"
#include "config/settings.h"

#include <string.h>

#include <string>
#include <vector>

namespace {

bool terminated(const char *text, size_t size)
{
    return memchr(text, '\0', size) != nullptr;
}

bool has_slash(const char *text)
{
    return text != nullptr && strchr(text, '/') != nullptr;
}

void check_settings()
{
    check(terminated(settings.dir, sizeof settings.dir), "dir not terminated");
    check(terminated(settings.last, sizeof settings.last), "last not terminated");
    check(terminated(settings.packer, sizeof settings.packer), "packer not terminated");
    check(terminated(settings.temp, sizeof settings.temp), "temp not terminated");
    check(terminated(settings.batch, sizeof settings.batch), "batch not terminated");
    check(strlen(settings.dir) <= MAXDIR, "a spool directory longer than a scan path allows");
    check(!has_slash(settings.temp), "temp not in DOS form");
    check(archive_table.count <= MAXARCHIVES, "too many rows");
    for (unsigned i = 0; i < archive_table.count; ++i) {
        const archive_entry &row = archive_table.rows[i];
        check(row.archive != nullptr && row.name != nullptr, "a row without archive or name");
        check(strlen(row.archive) < LINESIZE && strlen(row.name) < LINESIZE, "a row string longer than a line");
        check(!has_slash(row.name) && !has_slash(row.file), "a row path not in DOS form");
        check(row.found == 0, "a row found something before the scan");
        check(row.file != nullptr || i == 0 || archive_table.rows[i - 1].file == nullptr,
              "a row lost the file of the row before it");
    }
    check(archive_table.rows[archive_table.count].archive == nullptr, "a row filled past the count");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const char *bytes = reinterpret_cast<const char *>(data);
    std::string input(bytes, size);
    size_t split = input.find("\xff\xff");
    std::string file = input.substr(0, split);
    std::vector<std::string> parameters;
    if (split != std::string::npos) {
        std::string rest = input.substr(split + 2);
        for (size_t start = 0;;) {
            size_t nul = rest.find('\0', start);
            parameters.push_back(rest.substr(start, nul - start));
            if (nul == std::string::npos)
                break;
            start = nul + 1;
        }
    }
    std::string path = fuzz_dir() + "/cfg";
    write_bytes(path, reinterpret_cast<const uint8_t *>(file.data()), file.size());
    std::vector<char *> argv;
    for (std::string &p : parameters)
        argv.push_back(&p[0]);
    argv.push_back(nullptr);

    int descriptors = open_descriptors();
    jmp_buf stopped;
    stop_status = 0;
    stop_target = &stopped;
    if (setjmp(stopped) == 0) {
        read_configuration(path.c_str(), static_cast<int>(parameters.size()), argv.data());
        stop_target = nullptr;
        check_settings();
        check(open_descriptors() == descriptors, "the configuration file was left open");
    } else {
        stop_target = nullptr;
        check(stop_status == 1, "a refusal with a status other than 1");
        size_t len = strlen(stop_message);
        check(len > 0 && stop_message[len - 1] == '\n', "a refusal message that is not one line");
    }
    reset_run_state();
    return 0;
}
