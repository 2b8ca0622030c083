// The banner, the help screens of both syntaxes and the version.
#include "config.h"
#include "messages.h"
#include "report.h"

void report_banner(std::FILE* out)
{
    std::fputs(message(MSG_BANNER, SYNTAX_CLASSIC).c_str(), out);
}

void report_usage(std::FILE* out)
{
    std::fputs(message(MSG_HELP, SYNTAX_CLASSIC).c_str(), out);
}

void report_version(std::FILE* out)
{
    std::fputs("vell92p " VELL92P_VERSION "\n", out);
}

void report_info_usage(std::FILE* out)
{
    std::fputs(message(MSG_INFO_USAGE, SYNTAX_CLASSIC).c_str(), out);
}

void report_help(std::FILE* out)
{
    std::fputs(message(MSG_HELP, SYNTAX_SUBCOMMAND).c_str(), out);
    report_usage(out);
}
