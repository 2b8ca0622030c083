// The banner, the help screens of both syntaxes and the version.
#include "config.h"
#include "report.h"

namespace {

const char* const usage_lines[] = {
    "USAGE: vell92p.exe FileName [options]\n",
    "\n",
    "   FileName is the name of the file to lock. It must be the name of a\n",
    "   tokenized TI-92+ program or function. This program also accepts the\n",
    "   name of TI-92 and TI-89 programs and functions, but is not guaranteed\n",
    "   to work on variables of these types.\n",
    "\n",
    "   Options:\n",
    "\n",
    "      /U            Unprotect\n",
    "      /P            Protect (Default)\n",
    "\n",
    "      /O file       Set Output filename\n",
    "      /V var        Set output Variable name\n",
    "      /F fold       Set Folder for output variable\n",
    "      /C pass       Set passCode\n",
    "\n",
    "      /?            Show this help screen.\n",
    "      /H            Show this help screen.\n",
    "\n",
    "   Read vell92p.txt for more detailed information.\n",
};

const char* const help_lines[] = {
    "Usage:\n",
    "  vell92p protect   [options] FILE...   put a lock block into every program and function\n",
    "  vell92p unprotect [options] FILE...   take the newest lock block out again\n",
    "  vell92p info [--json] FILE...         tell what each file holds, changing nothing\n",
    "  vell92p list [options] FILE...        show each program's and function's source\n",
    "  vell92p tokenize [options] FILE...    a program's text to a variable file\n",
    "\n",
    "Where each result goes (one of these; without any, a new file beside the input,\n",
    "NAME-locked.EXT for protect and NAME-unlocked.EXT for unprotect, NAME.9xp and the\n",
    "like for tokenize, named by the text or the file):\n",
    "  -o, --output FILE        the one input's result (given once; - is standard output)\n",
    "  -d, --output-dir DIR     each result in DIR, under its input's name\n",
    "      --in-place           each input replaced, safely\n",
    "  -f, --force              replace a file that already exists\n",
    "\n",
    "The passcode, 1 to 8 of the calculator's characters (as UTF-8), letter case\n",
    "counting; the first of:\n",
    "  -c, --passcode PASS\n",
    "      --passcode-file FILE its first line (a pipe or FIFO too)\n",
    "  the environment variable VELL92P_PASSCODE\n",
    "  a prompt on the terminal, without echo (protect asks twice)\n",
    "      --default-passcode   the built-in passcode, only when asked for by name\n",
    "\n",
    "  --name NAME, --folder FOLDER   the variable's new name and folder (one variable)\n",
    "  --only VAR                     only this variable of a group (name or folder\\name);\n",
    "                                 give it again for more\n",
    "  -q, --quiet                    no report lines; errors still go to standard error\n",
    "      --graphlink                list: in the link software's export text (CRLF, \\name\\)\n",
    "      --color[=WHEN]             list: colours, WHEN auto (on a terminal, not with\n",
    "                                 NO_COLOR or TERM=dumb), always (--color) or never\n",
    "      --model 89|92p|92          tokenize: the calculator the file is for (TI-92 Plus)\n",
    "  -h, --help                     this help\n",
    "      --version                  the version\n",
    "\n",
    "Files: single variables (.9xp .89p .92p .9xf .89f ...) and groups (.89g .9xg .92g).\n",
    "Exit status: 0 done; 1 help shown; 2 not readable, or not a program or function;\n",
    "3 stored as text; 4 no Prgm/Func at its top; 5 not protected; 6 the passcode does\n",
    "not match; 7 cannot be saved (or written twice, or binary data to a terminal\n",
    "without -f), or standard output cannot be written; 8 no room for the lock block\n",
    "(or out of memory); 9 a new name for several variables; 10 a command line that\n",
    "cannot be run; 11 saved, but some programs stay locked (their blocks carry another\n",
    "passcode); 12 a program that cannot be listed; 13 a text that does not tokenize\n",
    "(its line and column are named). With several files, the status of the first that\n",
    "failed. protect, info and list take a program's text too (UTF-8 as list prints\n",
    "it, or the link software's export): protect tokenizes it first, and a variable\n",
    "stored as text too.\n",
    "\n",
    "The classic syntax, as it has always been, and --info [--json] FILE... and\n",
    "--list [--graphlink] [--color[=WHEN]] FILE... too:\n",
    "\n",
};

} // namespace

void report_banner(std::FILE* out)
{
    std::fputs("\nVellguard 92+\n by Tarnwick Software at www.tarnwick.example\n", out);
}

void report_usage(std::FILE* out)
{
    for (const char* line : usage_lines)
        std::fputs(line, out);
}

void report_version(std::FILE* out)
{
    std::fputs("vell92p " VELL92P_VERSION "\n", out);
}

void report_info_usage(std::FILE* out)
{
    std::fputs("USAGE: vell92p --info [--json] FileName...\n", out);
}

void report_help(std::FILE* out)
{
    for (const char* line : help_lines)
        std::fputs(line, out);
    report_usage(out);
}
