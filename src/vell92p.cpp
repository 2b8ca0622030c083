// vell92p: protects a tokenized TI-BASIC program or function in a TI-92 Plus
// variable file with a passcode, or unprotects it, and can rename the variable
// and its folder on the way.
//
// Protecting inserts a fixed 96-byte run of calculator tokens, the lock block,
// just below the program's top; eight bytes of it carry the passcode, scrambled.
// Unprotecting checks the block and the passcode and takes the block out again,
// which gives back the program byte for byte.
#include "vell92p.h"

#include <string>
#include <vector>

#include "cmdline.h"
#include "info.h"
#include "report.h"
#include "run.h"

#if defined(_WIN32) && !defined(VELL92P_NO_MAIN)
#include <cstring>
#include <windows.h>
#endif

namespace {

// --info: what each file holds; nothing is written.
int run_info(std::FILE* out, const request& rq)
{
    std::vector<info_file> files;
    int status = VELL_OK;
    for (const std::string& name : rq.files) {
        files.push_back(info_read(name));
        if (!files.back().readable)
            status = VELL_NOT_PROGRAM;
    }
    const std::string text = rq.json ? info_json(files) : info_text(files);
    std::fputs(text.c_str(), out);
    return status;
}

} // namespace

int vell92p_main(int argc, char** argv, std::FILE* out)
{
    const request rq = parse_classic(argc, argv);
    switch (rq.action) {
    case ACT_VERSION:
        report_version(out);
        return VELL_OK;
    case ACT_HELP:
        report_banner(out);
        report_usage(out);
        return VELL_OK;
    case ACT_INFO:
        return run_info(out, rq);
    case ACT_INFO_USAGE:
        report_info_usage(out);
        return VELL_HELP;
    case ACT_USAGE:
        report_banner(out);
        report_usage(out);
        return VELL_HELP;
    default:
        break;
    }
    report_banner(out);
    const std::string& filename = rq.files.front();
    const run_result r = run_file(rq, filename);
    report_run(out, rq, filename, r);
    return r.status;
}

#ifndef VELL92P_NO_MAIN
#ifdef _WIN32
// Windows hands over the command line in UTF-16; the tool works in UTF-8
// throughout, and the file module turns names back into UTF-16.  The console
// shows the names in the messages rightly only while it expects UTF-8.
int wmain(int argc, wchar_t** wargv)
{
    std::vector<std::string> args;
    for (int i = 0; i < argc; i++) {
        const int n = WideCharToMultiByte(CP_UTF8, 0, wargv[i], -1, nullptr, 0, nullptr, nullptr);
        std::string a(n > 0 ? static_cast<std::size_t>(n) : 1, '\0');
        if (n > 0)
            WideCharToMultiByte(CP_UTF8, 0, wargv[i], -1, &a[0], n, nullptr, nullptr);
        a.resize(std::strlen(a.c_str()));
        args.push_back(a);
    }
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(&a[0]);
    argv.push_back(nullptr);
    const UINT code_page = GetConsoleOutputCP();
    SetConsoleOutputCP(CP_UTF8);
    const int status = vell92p_main(argc, argv.data(), stdout);
    std::fflush(stdout);
    SetConsoleOutputCP(code_page);
    return status;
}
#else
int main(int argc, char** argv)
{
    return vell92p_main(argc, argv, stdout);
}
#endif
#endif
