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
#include "destination.h"
#include "file_io.h"
#include "info.h"
#include "messages.h"
#include "pipeline.h"
#include "report.h"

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

#ifndef VELL92P_NO_LISTING
// list: each file's programs and functions.
int run_list(std::FILE* out, std::FILE* err, const request& rq)
{
    return pipeline_list(out, err, rq);
}

int run_tokenize(std::FILE* out, std::FILE* err, const request& rq, std::vector<std::string>* saved)
{
    return pipeline_tokenize(out, err, rq, saved);
}
#else
// The web page's module: its source view has a module of its own, which
// holds the tokenizer too.
int run_tokenize(std::FILE*, std::FILE* err, const request&, std::vector<std::string>*)
{
    report_error(err, message(MSG_NO_TOKENIZER, SYNTAX_SUBCOMMAND));
    return VELL_USAGE;
}

int run_list(std::FILE*, std::FILE* err, const request&)
{
    report_error(err, message(MSG_NO_LISTING, SYNTAX_SUBCOMMAND));
    return VELL_USAGE;
}
#endif

} // namespace

namespace {

#if defined(__cpp_exceptions)
// What the run was doing, for the message that ends it when memory runs out
// (made before, while there is memory for it).
std::string out_of_memory;

// The message for the run the request asks for.
std::string out_of_memory_for(const request* rq)
{
    const std::string clause = message(MSG_NO_MEMORY, SYNTAX_SUBCOMMAND);
    const int action = rq != nullptr ? rq->action : ACT_ERROR;
    if (action != ACT_RUN && action != ACT_LIST && action != ACT_INFO)
        return clause;
    const int id = action == ACT_RUN ? MSG_NO_MEMORY_SAVING : action == ACT_LIST ? MSG_NO_MEMORY_LISTING : MSG_NO_MEMORY_READING;
    return message(id, SYNTAX_SUBCOMMAND, {clause});
}
#endif

// The run as the request says; saved: what it saved, in order.
// A listing or a table bound for a file the run reads (list x.9xp >> x.9xp)
// is refused before a byte of it is written.
bool output_is_input(const request& rq, std::FILE* out, std::FILE* err)
{
    if (!stream_reads_input(rq, out))
        return false;
    report_error(err, message(MSG_STDOUT_IS_INPUT, SYNTAX_SUBCOMMAND));
    return true;
}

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
        if (output_is_input(rq, out, err))
            return VELL_SAVE_FAILED;
        return pipeline_info(out, err, rq);
    case ACT_LIST:
        if (output_is_input(rq, out, err))
            return VELL_SAVE_FAILED;
        return run_list(out, err, rq);
    case ACT_TOKENIZE:
        return run_tokenize(out, err, rq, saved);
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
    return pipeline_lock(out, err, rq, saved);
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
    const bool saves = rq.action == ACT_RUN || rq.action == ACT_TOKENIZE;
    const int why = errno != 0 ? errno : report_write_error();
    report_output_failed(err, why, saves ? &saved : nullptr);
    return status == VELL_OK || status == VELL_HELP || status == VELL_STILL_LOCKED ? VELL_SAVE_FAILED : status;
}

int run_command_line(int argc, char** argv, std::FILE* out, std::FILE* err)
{
    const request rq = parse_command_line(argc, argv);
#if defined(__cpp_exceptions)
    out_of_memory = out_of_memory_for(&rq);
#endif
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
#if defined(__cpp_exceptions)
    out_of_memory = out_of_memory_for(nullptr);
    try {
        return run_command_line(argc, argv, out, err);
    } catch (const std::bad_alloc&) {
        std::fflush(out);
        report_error(err, out_of_memory);
        return VELL_SPLICE_FAILED;
    }
#else
    // Built without exceptions (the web page's modules, whose runtime
    // catches none), such an allocation ends the call where it fails.
    return run_command_line(argc, argv, out, err);
#endif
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
