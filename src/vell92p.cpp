// vell92p: protects a tokenized TI-BASIC program or function in a TI-92 Plus
// variable file with a passcode, or unprotects it, and can rename the variable
// and its folder on the way.
//
// Protecting inserts a fixed 96-byte run of calculator tokens, the lock block,
// just below the program's top; eight bytes of it carry the passcode, scrambled.
// Unprotecting checks the block and the passcode and takes the block out again,
// which gives back the program byte for byte.
#include "vell92p.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "cmdline.h"
#include "file_io.h"
#include "info.h"
#include "passcode.h"
#include "report.h"
#include "run.h"

#if !defined(_WIN32) && !defined(VELL92P_NO_MAIN)
#include <fcntl.h>
#endif
#if defined(_WIN32) && !defined(VELL92P_NO_MAIN)
#include <algorithm>
#include <cstring>
#include <cwchar>
#include <windows.h>
#endif

namespace {

// A file info cannot read is told on standard error too, in the
// subcommands' syntax.
void info_failed(std::FILE* err, const request& rq, const info_file& f)
{
    if (rq.syntax == SYNTAX_SUBCOMMAND)
        report_info_error(err, f.error);
}

// info as JSON, written file by file as each is read.
int run_info_json(std::FILE* out, std::FILE* err, const request& rq)
{
    int status = VELL_OK;
    std::fputs(info_json_start().c_str(), out);
    bool first = true;
    for (const std::string& name : rq.files) {
        const info_file f = info_read(name);
        if (!f.readable) {
            status = f.no_memory ? VELL_SPLICE_FAILED : VELL_NOT_PROGRAM;
            info_failed(err, rq, f);
        }
        std::fputs(info_json_file(f, first).c_str(), out);
        for (std::size_t i = 0; i < f.variables.size(); i++)
            std::fputs(info_json_variable(f, i).c_str(), out);
        std::fputs(info_json_file_end(f).c_str(), out);
        first = false;
        if (std::ferror(out))
            return status;
    }
    std::fputs(info_json_end().c_str(), out);
    return status;
}

// info as text: every file read once to measure the columns, and again to
// write its rows, so that one file at a time is held; those that cannot be
// read are told after the table.
int run_info(std::FILE* out, std::FILE* err, const request& rq)
{
    if (rq.json)
        return run_info_json(out, err, rq);
    info_widths w = info_text_widths();
    for (const std::string& name : rq.files)
        info_text_measure(info_read(name), &w);
    std::fputs(info_text_header(w).c_str(), out);
    int status = VELL_OK;
    std::string errors;
    for (const std::string& name : rq.files) {
        const info_file f = info_read(name);
        for (std::size_t i = 0; i < f.variables.size(); i++)
            std::fputs(info_text_row(f, i, w).c_str(), out);
        if (!f.readable) {
            status = f.no_memory ? VELL_SPLICE_FAILED : VELL_NOT_PROGRAM;
            errors += info_text_error(f);
            info_failed(err, rq, f);
        }
        if (std::ferror(out))
            return status;
    }
    std::fputs(errors.c_str(), out);
    return status;
}

#ifdef _WIN32
const char* const folder_separators = "/\\";
#else
// A backslash is part of a file name here.
const char* const folder_separators = "/";
#endif

// Where a result goes.  An output that is the very file of standard output
// or standard error (whatever name leads to it: /dev/stdout, /dev/fd/1, ...),
// or "-" in the subcommands, is written to that descriptor where it stands,
// as a redirection asks, and the report then goes to the other stream (to
// standard error when the data goes to standard output); a terminal takes
// no binary data unless forced.
struct destination {
    run_output to;
    std::FILE* report = nullptr;
};

#ifdef VELL92P_MEMORY_FILES_ONLY
// The page's standard streams are its report, never a file.
destination destination_for(const request&, const std::string& output, std::FILE* out, std::FILE*)
{
    destination d;
    d.to.name = output;
    d.report = out;
    return d;
}
#else
int descriptor_of(std::FILE* f)
{
#ifdef _WIN32
    return _fileno(f);
#else
    return fileno(f);
#endif
}

destination destination_for(const request& rq, const std::string& output, std::FILE* out, std::FILE* err)
{
    destination d;
    d.to.name = output;
    d.report = out;
    const bool dash = rq.syntax == SYNTAX_SUBCOMMAND && output == "-";
    file_id id;
    if (!dash && (output.empty() || !file_identify(output, &id)))
        return d;
    for (std::FILE* f : {out, err}) {
        file_id s;
        const int fd = descriptor_of(f);
        const bool same = dash ? f == out : file_identify_fd(fd, &s) && s == id;
        if (fd >= 0 && same) {
            std::fflush(f);
            d.to.stream = fd;
            d.report = f == out ? err : out;
            if (file_is_terminal(fd) && !rq.force)
                d.to.refused = FILE_SAVE_TERMINAL;
            return d;
        }
    }
    return d;
}
#endif

// The classic run: one file, its report on standard output, and why it
// failed in one more line on standard error.
int run_classic(std::FILE* out, std::FILE* err, const request& rq, std::vector<std::string>* saved)
{
    const std::string& filename = rq.files.front();
    const destination d = destination_for(rq, rq.output, out, err);
    report_banner(d.report);
    const run_result r = run_file(rq, filename, d.to);
    if (run_saved(r))
        saved->push_back(r.output);
    report_run(d.report, rq, filename, r);
    if (r.status != VELL_OK)
        report_error(err, failure_line(rq, filename, r));
    if (r.status == VELL_NOT_TOKENIZED)
        report_error(err, "'vell92p protect " + filename + "' tokenizes a program stored as text, then protects it");
    return r.status;
}

// folder and name joined by one separator.
std::string joined(const std::string& folder, const std::string& name)
{
    if (folder.empty() || std::strchr(folder_separators, folder.back()) != nullptr)
        return folder + name;
    return folder + "/" + name;
}

// Where the result of input goes: -o, -d, --in-place, or beside it as
// NAME-locked.EXT (unprotect: NAME-unlocked.EXT, from NAME-locked.EXT too).
std::string output_for(const request& rq, const std::string& input)
{
    if (rq.in_place)
        return input;
    const std::string::size_type slash = input.find_last_of(folder_separators);
    const std::string folder = slash == std::string::npos ? std::string() : input.substr(0, slash + 1);
    const std::string base = input.substr(folder.size());
    if (!rq.output.empty())
        return rq.output != "-" && file_is_folder(rq.output) ? joined(rq.output, base) : rq.output;
    if (!rq.output_dir.empty())
        return joined(rq.output_dir, base);
    const std::string::size_type dot = base.find_last_of('.');
    std::string stem = dot == std::string::npos || dot == 0 ? base : base.substr(0, dot);
    const std::string ext = base.substr(stem.size());
    const std::string locked = "-locked";
    if (rq.unprotect && stem.size() > locked.size() && stem.compare(stem.size() - locked.size(), locked.size(), locked) == 0)
        stem.erase(stem.size() - locked.size());
    return folder + stem + (rq.unprotect ? "-unlocked" : "-locked") + ext;
}

// The files a run has written: none is written twice, nor read again once
// written, whatever names lead to it.  Each is kept as a key of its device
// and inode.  (The page runs one file at a time, each under one name: it
// has none to compare.)
#ifdef VELL92P_MEMORY_FILES_ONLY
struct written_files {
    bool has(const std::string&) const { return false; }
    void add(const std::string&) {}
};
#else
struct written_files {
    std::vector<std::string> keys;

    static std::string key_of(const std::string& name)
    {
        file_id id;
        if (!file_identify(name, &id) || !id.regular)
            return std::string();
        char key[2 * sizeof id.dev];
        std::memcpy(key, &id.dev, sizeof id.dev);
        std::memcpy(key + sizeof id.dev, &id.ino, sizeof id.ino);
        return std::string(key, sizeof key);
    }
    bool has(const std::string& name) const
    {
        const std::string key = key_of(name);
        return !key.empty() && std::find(keys.begin(), keys.end(), key) != keys.end();
    }
    void add(const std::string& name)
    {
        const std::string key = key_of(name);
        if (!key.empty())
            keys.push_back(key);
    }
};
#endif

// One file of several: its own output, report and status.
int run_one(std::FILE* out, std::FILE* err, const request& rq, const std::string& input, written_files* written,
            std::vector<std::string>* saved)
{
    const std::string output = output_for(rq, input);
    const destination d = destination_for(rq, output, out, err);
    run_output to = d.to;
    to.may_replace = rq.force || rq.in_place;
    if (to.refused == FILE_SAVE_OK && (written->has(input) || (to.stream < 0 && written->has(output))))
        to.refused = FILE_SAVE_TWICE;
    const run_result r = run_file(rq, input, to);
    if (run_saved(r)) {
        saved->push_back(r.output);
        if (to.stream < 0)
            written->add(output);
    }
    report_lines(d.report, err, rq, input, r);
    return r.status;
}

// protect and unprotect: each file on its own; the status of the first
// that failed.  A report that cannot be written ends the run.
int run_files(std::FILE* out, std::FILE* err, request rq, std::vector<std::string>* saved)
{
    std::string why;
    if (!passcode_resolve(&rq, &why)) {
        report_no_passcode(err, why);
        return VELL_USAGE;
    }
    int status = VELL_OK;
    written_files written;
    for (const std::string& input : rq.files) {
        const int s = run_one(out, err, rq, input, &written, saved);
        if (status == VELL_OK)
            status = s;
        if (std::ferror(out))
            break;
    }
    return status;
}

#ifndef VELL92P_NO_LISTING
// list: each file's programs and functions.
int run_list(std::FILE* out, std::FILE* err, const request& rq)
{
    return report_list_files(out, err, rq);
}

int run_tokenize(std::FILE* out, std::FILE* err, const request& rq)
{
    return report_tokenize_files(out, err, rq);
}
#else
// The web page's module: its source view has a module of its own, which
// holds the tokenizer too.
int run_tokenize(std::FILE*, std::FILE* err, const request&)
{
    report_error(err, "this build tokenizes no text (the web page's module): the page's source view's module does");
    return VELL_USAGE;
}

int run_list(std::FILE*, std::FILE* err, const request&)
{
    report_error(err, "this build lists no programs (the web page's module): open the page's source view");
    return VELL_USAGE;
}
#endif

} // namespace

namespace {

// What the run was doing, for the message that ends it when memory runs out.
const char* out_of_memory = "out of memory";

// The run as the request says; saved: what it saved, in order.
int run_request(const request& rq, std::FILE* out, std::FILE* err, std::vector<std::string>* saved)
{
    switch (rq.action) {
    case ACT_VERSION:
        report_version(out);
        return VELL_OK;
    case ACT_HELP:
        if (rq.syntax == SYNTAX_CLASSIC)
            report_banner(out);
        report_help(out);
        return VELL_OK;
    case ACT_INFO:
        if (rq.json && !info_json_built()) {
            report_no_json(err);
            return VELL_USAGE;
        }
        return run_info(out, err, rq);
    case ACT_LIST:
        return run_list(out, err, rq);
    case ACT_TOKENIZE:
        return run_tokenize(out, err, rq);
    case ACT_INFO_USAGE:
        report_info_usage(out);
        return VELL_HELP;
    case ACT_USAGE:
        report_banner(out);
        report_usage(out);
        return VELL_HELP;
    case ACT_ERROR:
        report_usage_error(err, rq);
        return VELL_USAGE;
    default:
        break;
    }
    return rq.syntax == SYNTAX_CLASSIC ? run_classic(out, err, rq, saved) : run_files(out, err, rq, saved);
}

// Whether all that was written to standard output went out, the final
// flush included; where not, it is told, with what was saved all the same,
// and the run ends with status 7 (or the status of a file that failed
// before).
int check_output(std::FILE* out, std::FILE* err, const request& rq, int status,
                 const std::vector<std::string>& saved)
{
    errno = 0;
    const bool failed = std::fflush(out) != 0 || std::ferror(out) != 0;
    if (!failed)
        return status;
    const bool saves = rq.action == ACT_RUN;
    report_output_failed(err, errno, saves ? &saved : nullptr);
    return status == VELL_OK || status == VELL_HELP || status == VELL_STILL_LOCKED ? VELL_SAVE_FAILED : status;
}

int run_command_line(int argc, char** argv, std::FILE* out, std::FILE* err)
{
    const request rq = parse_command_line(argc, argv);
    out_of_memory = rq.action == ACT_RUN    ? "out of memory; nothing more was saved"
                    : rq.action == ACT_LIST ? "out of memory; nothing more was listed"
                    : rq.action == ACT_INFO ? "out of memory; nothing more was read"
                                            : "out of memory";
    for (const std::string& w : rq.warnings)
        report_error(err, w);
    std::vector<std::string> saved;
    const int status = run_request(rq, out, err, &saved);
    return check_output(out, err, rq, status, saved);
}

} // namespace

int vell92p_main(int argc, char** argv, std::FILE* out, std::FILE* err)
{
    // The few allocations that are not checked where they are made (the
    // containers') end the run here, with a message, not with an abort.
    out_of_memory = "out of memory";
    try {
        return run_command_line(argc, argv, out, err);
    } catch (const std::bad_alloc&) {
        std::fflush(out);
        report_error(err, out_of_memory);
        return VELL_SPLICE_FAILED;
    }
}

#ifndef VELL92P_NO_MAIN
#ifdef _WIN32
namespace {

std::string narrow(const wchar_t* w)
{
    const int n = WideCharToMultiByte(CP_UTF8, 0, w, -1, nullptr, 0, nullptr, nullptr);
    std::string a(n > 0 ? static_cast<std::size_t>(n) : 1, '\0');
    if (n > 0)
        WideCharToMultiByte(CP_UTF8, 0, w, -1, &a[0], n, nullptr, nullptr);
    a.resize(std::strlen(a.c_str()));
    return a;
}

// cmd.exe hands a wildcard over as it was typed: the subcommands' files are
// expanded here, in name order, as a Unix shell would; a pattern that
// matches nothing stays as it is.
void expand(const wchar_t* pattern, std::vector<std::string>* args)
{
    const std::wstring p(pattern);
    const std::wstring::size_type slash = p.find_last_of(L"/\\:");
    const std::wstring folder = slash == std::wstring::npos ? std::wstring() : p.substr(0, slash + 1);
    std::vector<std::string> found;
    WIN32_FIND_DATAW data;
    HANDLE h = FindFirstFileW(pattern, &data);
    if (h != INVALID_HANDLE_VALUE) {
        do {
            if ((data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0)
                found.push_back(narrow((folder + data.cFileName).c_str()));
        } while (FindNextFileW(h, &data));
        FindClose(h);
    }
    std::sort(found.begin(), found.end());
    if (found.empty())
        found.push_back(narrow(pattern));
    args->insert(args->end(), found.begin(), found.end());
}

} // namespace

// Windows hands over the command line in UTF-16; the tool works in UTF-8
// throughout, and the file module turns names back into UTF-16.  The console
// shows the names in the messages rightly only while it expects UTF-8.
int wmain(int argc, wchar_t** wargv)
{
    std::vector<std::string> args;
    const bool subcommand = argc > 1 && is_subcommand(narrow(wargv[1]).c_str());
    bool options_end = false;
    for (int i = 0; i < argc; i++) {
        const bool wild = std::wcspbrk(wargv[i], L"*?") != nullptr;
        if (subcommand && i > 1 && wild && (options_end || wargv[i][0] != L'-'))
            expand(wargv[i], &args);
        else
            args.push_back(narrow(wargv[i]));
        options_end = options_end || (i > 1 && std::wcscmp(wargv[i], L"--") == 0);
    }
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(&a[0]);
    argv.push_back(nullptr);
    const UINT code_page = GetConsoleOutputCP();
    SetConsoleOutputCP(CP_UTF8);
    const int status = vell92p_main(static_cast<int>(args.size()), argv.data(), stdout, stderr);
    std::fflush(stdout);
    SetConsoleOutputCP(code_page);
    return status;
}
#else
int main(int argc, char** argv)
{
    // A standard stream the caller closed gets /dev/null, opened the wrong
    // way round, in its place: using it still fails as on a closed
    // descriptor, and no file the run opens takes its number.
    for (int fd = 0; fd <= 2; fd++)
        if (fcntl(fd, F_GETFD) < 0 && errno == EBADF)
            open("/dev/null", fd == 0 ? O_WRONLY : O_RDONLY);
    return vell92p_main(argc, argv, stdout, stderr);
}
#endif
#endif
