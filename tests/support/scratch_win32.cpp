// Test support on a Windows host: temporary directories to build spools in, and runs of the built
// program in a child process with its standard output, standard error and exit status captured.
// Paths are written with '/', which the Windows file calls accept, so that tests can build them
// the same way on every host.
#include "support/scratch_shared.h"

#include <windows.h>
#include <psapi.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

const char BANNER[] = "artsift 1.0 Apr  5 1993 - picks wanted FAQ postings out of a news spool\n";

void make_parents(const std::string &path)
{
    for (size_t slash = path.find('/', 1); slash != std::string::npos; slash = path.find('/', slash + 1))
        if (slash > 0 && path[slash - 1] != ':')
            CreateDirectoryA(path.substr(0, slash).c_str(), nullptr);
}

namespace {

std::string with_slashes(std::string path)
{
    std::replace(path.begin(), path.end(), '\\', '/');
    return path;
}

std::string with_backslashes(std::string path)
{
    std::replace(path.begin(), path.end(), '/', '\\');
    return path;
}

// Removes `path` and, for a directory, everything in it; read-only entries included.
void remove_tree(const std::string &path)
{
    DWORD attributes = GetFileAttributesA(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES)
        return;
    SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL);
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) && !(attributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
        WIN32_FIND_DATAA w;
        HANDLE h = FindFirstFileA((path + "/*").c_str(), &w);
        if (h != INVALID_HANDLE_VALUE) {
            do
                if (strcmp(w.cFileName, ".") != 0 && strcmp(w.cFileName, "..") != 0)
                    remove_tree(path + "/" + w.cFileName);
            while (FindNextFileA(h, &w));
            FindClose(h);
        }
        RemoveDirectoryA(path.c_str());
    } else if (attributes & FILE_ATTRIBUTE_DIRECTORY) {
        RemoveDirectoryA(path.c_str());
    } else {
        DeleteFileA(path.c_str());
    }
}

int name_less(const std::string &a, const std::string &b)
{
    return _stricmp(a.c_str(), b.c_str()) < 0;
}

// Quotes one argument so that the child's runtime splits it back out unchanged.
std::string quoted(const std::string &arg)
{
    if (!arg.empty() && arg.find_first_of(" \t\"") == std::string::npos)
        return arg;
    std::string out = "\"";
    size_t backslashes = 0;
    for (char c : arg) {
        if (c == '\\') {
            ++backslashes;
            continue;
        }
        out.append(c == '"' ? 2 * backslashes + 1 : backslashes, '\\');
        backslashes = 0;
        out += c;
    }
    out.append(2 * backslashes, '\\');
    return out + "\"";
}

// The environment block of the child: this process's, less the names to unset, with the
// settings applied ("NAME=value" sets, "NAME" alone unsets).
std::string environment_block(const std::vector<std::string> &changes)
{
    std::vector<std::string> entries;
    if (char *block = GetEnvironmentStringsA()) {
        for (const char *p = block; *p != '\0'; p += strlen(p) + 1)
            entries.push_back(p);
        FreeEnvironmentStringsA(block);
    }
    for (const std::string &change : changes) {
        std::string name = change.substr(0, change.find('='));
        entries.erase(std::remove_if(entries.begin(), entries.end(),
                                     [&](const std::string &e) {
                                         return e.size() > name.size() && e[name.size()] == '=' &&
                                                _strnicmp(e.c_str(), name.c_str(), name.size()) == 0;
                                     }),
                      entries.end());
        if (change.find('=') != std::string::npos)
            entries.push_back(change);
    }
    std::sort(entries.begin(), entries.end(), name_less);
    std::string block;
    for (const std::string &e : entries)
        block += e + '\0';
    return block + '\0';
}

// An inheritable handle of a new empty file for the child's output.
HANDLE output_file(const std::string &path)
{
    SECURITY_ATTRIBUTES sa = {sizeof sa, nullptr, TRUE};
    HANDLE h = CreateFileA(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &sa, CREATE_ALWAYS,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        abort();
    return h;
}

}  // namespace

scratch_dir::scratch_dir()
{
    const char *base = getenv("TMPDIR");
    std::string parent;
    if (base != nullptr && *base != '\0') {
        parent = base;
    } else {
        char temp[MAX_PATH + 1];
        DWORD len = GetTempPathA(sizeof temp, temp);
        if (len == 0 || len > MAX_PATH)
            abort();
        parent = temp;
    }
    parent = with_slashes(parent);
    while (parent.size() > 1 && parent.back() == '/' && parent[parent.size() - 2] != ':')
        parent.pop_back();
    static unsigned counter = 0;
    for (int tries = 0; tries < 1000; ++tries) {
        char name[32];
        unsigned value = (GetCurrentProcessId() * 7919u + GetTickCount() + counter++) % 1000000u;
        snprintf(name, sizeof name, "/artsift-test-%06u", value);
        if (CreateDirectoryA((parent + name).c_str(), nullptr)) {
            root = parent + name;
            return;
        }
    }
    abort();
}

scratch_dir::~scratch_dir()
{
    remove_tree(root);
}

void scratch_dir::mkdir(const std::string &relative) const
{
    make_parents(at(relative) + "/");
}

void scratch_dir::symlink(const std::string &target, const std::string &relative) const
{
    make_parents(at(relative));
    DWORD flags = GetFileAttributesA(at(target).c_str()) & FILE_ATTRIBUTE_DIRECTORY ? SYMBOLIC_LINK_FLAG_DIRECTORY : 0;
    if (!CreateSymbolicLinkA(at(relative).c_str(), with_backslashes(target).c_str(), flags))
        abort();
}

void scratch_dir::fifo(const std::string &relative) const
{
    fprintf(stderr, "scratch_dir::fifo(\"%s\"): a Windows file system has no FIFOs\n", relative.c_str());
    abort();
}

void scratch_dir::remove(const std::string &relative) const
{
    remove_tree(at(relative));
}

bool scratch_dir::exists(const std::string &relative) const
{
    return GetFileAttributesA(at(relative).c_str()) != INVALID_FILE_ATTRIBUTES;
}

std::vector<std::string> scratch_dir::list(const std::string &relative) const
{
    std::vector<std::string> names;
    WIN32_FIND_DATAA w;
    HANDLE h = FindFirstFileA((at(relative) + "/*").c_str(), &w);
    if (h == INVALID_HANDLE_VALUE)
        return names;
    do
        if (strcmp(w.cFileName, ".") != 0 && strcmp(w.cFileName, "..") != 0)
            names.push_back(w.cFileName);
    while (FindNextFileA(h, &w));
    FindClose(h);
    std::sort(names.begin(), names.end());
    return names;
}

// With ARTSIFT_RUN_UNDER set the child runs under that command; ARTSIFT_RUN_LOG's descriptor 3 has
// no counterpart here. A child still running after the time limit is terminated with status
// 128 + 14, as SIGALRM ends it on a POSIX host; a file size limit cannot be had.
run_result run_artsift(const std::string &cwd, const std::vector<std::string> &args, const std::vector<std::string> &env,
                       const std::string &program)
{
    std::vector<std::string> changes{"TZ=UTC", "SWITCHAR"};
    changes.insert(changes.end(), env.begin(), env.end());
    std::string block = environment_block(changes);

    if (child_limits_set.file_size >= 0) {
        fprintf(stderr, "run_artsift: a Windows host cannot limit the size of the child's files\n");
        abort();
    }
    std::string command;
    for (const std::string &word : words_of("ARTSIFT_RUN_UNDER"))
        command += quoted(word) + " ";
    command += quoted(with_backslashes(program));
    for (const std::string &a : args)
        command += " " + quoted(a);
    std::vector<char> command_line(command.begin(), command.end());
    command_line.push_back('\0');

    // The child writes into two files, read once it has ended: no pipe can fill up and stall it.
    char unique[64];
    static unsigned runs = 0;
    snprintf(unique, sizeof unique, "/artsift-run-%lu-%u", static_cast<unsigned long>(GetCurrentProcessId()), runs++);
    char temp[MAX_PATH + 1];
    DWORD len = GetTempPathA(sizeof temp, temp);
    if (len == 0 || len > MAX_PATH)
        abort();
    std::string out_path = with_slashes(temp) + unique + ".out";
    std::string err_path = with_slashes(temp) + unique + ".err";

    STARTUPINFOA si = {};
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    si.hStdOutput = output_file(out_path);
    si.hStdError = output_file(err_path);
    PROCESS_INFORMATION pi = {};
    fflush(nullptr);
    BOOL started = CreateProcessA(nullptr, command_line.data(), nullptr, nullptr, TRUE, 0, &block[0],
                                  with_backslashes(cwd).c_str(), &si, &pi);
    CloseHandle(si.hStdOutput);
    CloseHandle(si.hStdError);
    run_result result{127, "", ""};
    child_rss_kb = 0;
    if (started) {
        DWORD wait = child_limits_set.seconds > 0 ? static_cast<DWORD>(child_limits_set.seconds) * 1000 : INFINITE;
        if (WaitForSingleObject(pi.hProcess, wait) == WAIT_TIMEOUT) {
            TerminateProcess(pi.hProcess, 128 + 14);
            WaitForSingleObject(pi.hProcess, INFINITE);
        }
        DWORD code = 0;
        GetExitCodeProcess(pi.hProcess, &code);
        result.status = static_cast<int>(code);
        PROCESS_MEMORY_COUNTERS memory = {};
        memory.cb = sizeof memory;
        if (GetProcessMemoryInfo(pi.hProcess, &memory, sizeof memory))
            child_rss_kb = static_cast<long>(memory.PeakWorkingSetSize / 1024);
        CloseHandle(pi.hThread);
        CloseHandle(pi.hProcess);
    }
    result.out = read_file(out_path);
    result.err = read_file(err_path);
    DeleteFileA(out_path.c_str());
    DeleteFileA(err_path.c_str());
    return result;
}

namespace {

// One row of the system's handle table (NtQuerySystemInformation, class 16), and the table.
struct handle_entry {
    ULONG owner;
    BYTE type;
    BYTE flags;
    USHORT value;
    PVOID object;
    ACCESS_MASK access;
};
struct handle_table {
    ULONG count;
    handle_entry entries[1];
};
typedef LONG(WINAPI *query_system_information)(ULONG, PVOID, ULONG, PULONG);

}  // namespace

// Open files and searches are handles here; the count moves with them as descriptors do. The
// process's own count (GetProcessHandleCount) is not kept by every Windows implementation, the
// system's table of handles is.
int open_descriptors()
{
    const ULONG SYSTEM_HANDLE_INFORMATION = 16;
    const LONG INFO_LENGTH_MISMATCH = static_cast<LONG>(0xC0000004L);
    auto query = reinterpret_cast<query_system_information>(
        reinterpret_cast<void *>(GetProcAddress(GetModuleHandleA("ntdll.dll"), "NtQuerySystemInformation")));
    if (query == nullptr)
        abort();
    std::vector<char> buf(1 << 16);
    LONG status;
    while ((status = query(SYSTEM_HANDLE_INFORMATION, buf.data(), static_cast<ULONG>(buf.size()), nullptr)) ==
           INFO_LENGTH_MISMATCH)
        buf.resize(buf.size() * 2);
    if (status != 0)
        abort();
    const handle_table *table = reinterpret_cast<const handle_table *>(buf.data());
    DWORD self = GetCurrentProcessId();
    int count = 0;
    for (ULONG i = 0; i < table->count; ++i)
        if (table->entries[i].owner == self)
            ++count;
    return count;
}

namespace {

// The directories to return to, one per live scoped_chdir; `previous` is its index here.
std::vector<std::string> &saved_directories()
{
    static std::vector<std::string> saved;
    return saved;
}

}  // namespace

scoped_chdir::scoped_chdir(const std::string &dir)
{
    char current[MAX_PATH + 1];
    DWORD len = GetCurrentDirectoryA(sizeof current, current);
    if (len == 0 || len > MAX_PATH || !SetCurrentDirectoryA(dir.c_str()))
        abort();
    previous = static_cast<int>(saved_directories().size());
    saved_directories().push_back(current);
}

scoped_chdir::~scoped_chdir()
{
    if (!SetCurrentDirectoryA(saved_directories()[static_cast<size_t>(previous)].c_str()))
        abort();
    saved_directories().resize(static_cast<size_t>(previous));
}

scoped_tz::scoped_tz(const char *zone)
{
    const char *old = getenv("TZ");
    was_set = old != nullptr;
    if (was_set)
        previous = old;
    // "TZ=" removes the variable; the runtime then takes the zone from the system settings.
    _putenv((std::string("TZ=") + (zone != nullptr ? zone : "")).c_str());
    _tzset();
}

scoped_tz::~scoped_tz()
{
    _putenv((std::string("TZ=") + (was_set ? previous : std::string())).c_str());
    _tzset();
}
