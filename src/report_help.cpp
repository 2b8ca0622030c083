// The banner, the help screens of both syntaxes and the version.
#include "config.h"
#include "messages.h"
#include "report.h"

// Sends the fixed screens to report_write whole and unformatted, so a % in them needs no doubling;
// report_help prints the subcommands' screen first, then the classic one through report_usage.
void report_banner(std::FILE* out)
{
    report_write(out, message(MSG_BANNER, SYNTAX_CLASSIC).c_str());
}

void report_usage(std::FILE* out)
{
    report_write(out, message(MSG_HELP, SYNTAX_CLASSIC).c_str());
}

void report_version(std::FILE* out)
{
    report_write(out, "vell92p " VELL92P_VERSION "\n");
}

void report_info_usage(std::FILE* out)
{
    report_write(out, message(MSG_INFO_USAGE, SYNTAX_CLASSIC).c_str());
}

void report_help(std::FILE* out)
{
    report_write(out, message(MSG_HELP, SYNTAX_SUBCOMMAND).c_str());
    report_usage(out);
}
