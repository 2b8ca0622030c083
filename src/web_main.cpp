// The entry point of the web page: the page puts the chosen file into the
// in-memory file system and calls web_run with the command line, one
// argument a line; the tool runs exactly as on the command line, and its
// report, captured whole, is read back with web_report.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "vell92p.h"

namespace {

std::string report;

} // namespace

extern "C" {

int web_run(const char* lines)
{
    std::vector<std::string> args = {"vell92p"};
    std::string arg;
    for (const char* p = lines; *p != '\0'; p++) {
        if (*p == '\n') {
            args.push_back(arg);
            arg.clear();
        } else {
            arg += *p;
        }
    }
    if (!arg.empty())
        args.push_back(arg);
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(&a[0]);
    argv.push_back(nullptr);

    char* text = nullptr;
    std::size_t len = 0;
    std::FILE* out = open_memstream(&text, &len);
    if (out == nullptr) {
        report = "The report could not be captured: out of memory.\n";
        return VELL_SPLICE_FAILED;
    }
    const int status = vell92p_main(static_cast<int>(args.size()), argv.data(), out);
    std::fclose(out);
    report.assign(text, len);
    std::free(text);
    return status;
}

const char* web_report()
{
    return report.c_str();
}

} // extern "C"
