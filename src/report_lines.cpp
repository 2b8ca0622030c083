// The one-line reports: the subcommands' report lines, and the line on
// standard error that says why a run failed, in either syntax.
#include <cerrno>
#include <cstdarg>
#include <cstring>

#include "charset.h"
#include "classify.h"
#include "lock.h"
#include "reasons.h"
#include "report.h"
#include "ti9x.h"
#include "vell92p.h"

namespace {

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

std::string shown(const std::string& text)
{
    return escape_controls(text);
}

// folder\name, for a terminal.
std::string label(const char folder[8], const char name[8])
{
    return name_for_terminal(folder, 8) + "\\" + name_for_terminal(name, 8);
}

std::string model_of(const run_result& r)
{
    return r.model != nullptr ? r.model : "TI-92+";
}

// A sentence of a reason as a clause: its full stop gone, and, where it
// begins with a word of its own (not a file name), its first letter small.
std::string clause(std::string s, bool lower_first = false)
{
    if (!s.empty() && s.back() == '.')
        s.pop_back();
    if (lower_first && !s.empty() && s[0] >= 'A' && s[0] <= 'Z')
        s[0] = static_cast<char>(s[0] - 'A' + 'a');
    return s;
}

// What stopped one variable, after its label.
std::string variable_failure(const var_outcome& o, const run_result& r)
{
    switch (o.step) {
    case STEP_NO_BLOCK:
        return "is not protected";
    case STEP_BAD_PASSCODE:
        return "stays locked: the passcode does not match its lock block";
    case STEP_TOO_LARGE:
        return "is too large to protect: with the 96-byte lock block it would pass the 65534 data bytes a "
               "variable can hold";
    case STEP_NO_ROOM:
        return "cannot be protected: its top is the start of its data, which leaves no room for the lock block";
    case STEP_NO_MEMORY:
        return "could not be changed: out of memory; nothing was saved";
    default:
        break;
    }
    switch (o.refusal) {
    case NOT_PROGRAM:
        return "is not a " + model_of(r) + " program or function";
    case TEXT_FORM:
        if (!o.tokenize_error.empty())
            return "is stored as text, and " + o.tokenize_error;
        return "is stored as text: run it once on the calculator and send it again";
    case NOT_LAID_OUT:
        return "has no Prgm/Func at its top: its end is not laid out as a tokenized program's end";
    default:
        return o.type == TYPE_FUNCTION
                   ? "has no Func command below its top: a one-line function cannot be protected (write it as "
                     "Func ... EndFunc)"
                   : "has no Prgm command below its top";
    }
}

// Why a group in which nothing could be changed was left as it was.
std::string group_failure(const run_result& r)
{
    switch (r.status) {
    case VELL_NOT_TOKENIZED:
        return "none of its programs is tokenized: run them once on the calculator and send them again";
    case VELL_NO_TOP:
        return "none of its programs and functions has Prgm/Func at its top";
    case VELL_SPLICE_FAILED:
        return "none of its programs and functions has room for the 96-byte lock block";
    case VELL_NOT_PROTECTED:
        return "none of its programs and functions is protected";
    case VELL_BAD_PASSCODE:
        return "the passcode opens none of its lock blocks";
    default:
        return "it holds no " + model_of(r) + " program or function that can be protected";
    }
}

std::string save_failure(const run_result& r)
{
    std::string why;
    if (r.output.empty())
        return "was not saved: no output file was named (name it with /O file)";
    if (r.save == VAR_SAVE_EXISTS)
        return "was left as it was: " + shown(r.output) + " exists (give -f to replace it)";
    if (r.save == TI9X_SAVE_TOO_LARGE)
        why = "a variable would hold more data than its 16-bit size field can state";
    else if (r.save == TI9X_SAVE_FILE_TOO_LARGE)
        why = "the file would pass the 8 MiB (8388608 bytes) that link software reads";
    else if (r.save == FILE_SAVE_TWICE)
        why = "this run has written that file already";
    else if (r.save == FILE_SAVE_TERMINAL)
        why = "it is a terminal, which takes no binary data (give -f to write it there)";
    else if (r.save_err == ENXIO)
        why = "it is a FIFO that nothing reads";
    else
        why = std::strerror(r.save_err);
    if (r.save == FILE_SAVE_DAMAGED)
        why += "; it was left incomplete, and the whole new file is in " + shown(r.save_copy);
    return "could not be saved to " + shown(r.output) + ": " + why;
}

// Why the file could not be read or run at all; empty where it could.
std::string file_failure(const request& rq, const std::string& f, const run_result& r)
{
    switch (r.load) {
    case FILE_NOT_READ: {
        const std::string reason = load_reason(f, r.why);
        return reason.empty() ? f + ": no such file" : clause(reason);
    }
    case FILE_BROKEN:
        return f + " is not a variable file of these calculators: " + clause(layout_reason(r.parse), true);
    case FILE_FOREIGN:
        return f + " is not a TI-89, TI-92 Plus or TI-92 file: its signature is another calculator's";
    case FILE_NO_SUCH_VARIABLE:
        return f + " holds no variable called " + shown(r.missing);
    default:
        break;
    }
    if (r.status == VELL_GROUP_RENAME)
        return f + " holds " + std::to_string(r.variables) + " variables: " +
               (rq.syntax == SYNTAX_CLASSIC ? "/V and /F name one variable and one folder"
                                            : "--name and --folder name one: choose it with --only");
    return std::string();
}

} // namespace

void report_printf(std::FILE* out, const char* format, ...)
{
    std::string text;
    std::va_list ap;
    va_start(ap, format);
    for (const char* p = format; *p != '\0'; p++) {
        if (*p != '%') {
            text += *p;
        } else if (p[1] == 's') {
            text += va_arg(ap, const char*);
            p++;
        } else if (p[1] == 'z' && p[2] == 'u') {
            text += std::to_string(va_arg(ap, std::size_t));
            p += 2;
        } else if (p[1] == 'd') {
            text += std::to_string(va_arg(ap, int));
            p++;
        } else if (p[1] == '%') {
            text += '%';
            p++;
        } else {
            text += *p;
        }
    }
    va_end(ap);
    std::fputs(text.c_str(), out);
}

void report_help(std::FILE* out)
{
    for (const char* line : help_lines)
        std::fputs(line, out);
    report_usage(out);
}

void report_error(std::FILE* err, const std::string& text)
{
    report_printf(err, "vell92p: %s\n", text.c_str());
}

void report_info_error(std::FILE* err, const std::string& why)
{
    report_error(err, shown(clause(why)));
}

void report_no_json(std::FILE* err)
{
    report_error(err, "this build writes no JSON (the web page's module): ask for the text");
}

void report_no_passcode(std::FILE* err, const std::string& why)
{
    report_error(err, shown(why));
    report_error(err, "give -c PASS, --passcode-file FILE, VELL92P_PASSCODE, or --default-passcode");
}

void report_output_failed(std::FILE* err, int errnum, const std::vector<std::string>* saved)
{
    std::string text = "standard output could not be written";
    if (errnum != 0)
        text += std::string(": ") + std::strerror(errnum);
    if (saved != nullptr && saved->empty())
        text += "; nothing was saved";
    for (std::size_t i = 0; saved != nullptr && i < saved->size(); i++)
        text += (i == 0 ? "; saved all the same: " : ", ") + shown((*saved)[i]);
    report_error(err, text);
}

void report_usage_error(std::FILE* err, const request& rq)
{
    report_error(err, shown(rq.error));
    report_error(err, shown(rq.hint));
}

std::string failure_line(const request& rq, const std::string& filename, const run_result& r)
{
    const std::string f = shown(filename);
    if (r.status == VELL_OK)
        return std::string();
    if (!r.text_error.empty())
        return r.text_error;
    const std::string whole = file_failure(rq, f, r);
    if (!whole.empty())
        return whole;
    if (r.status == VELL_STILL_LOCKED)
        return f + ": " + std::to_string(r.still_locked) +
               (r.still_locked == 1 ? " program stays locked: its block carries" : " programs stay locked: their blocks carry") +
               " another passcode";
    for (const var_outcome& o : r.outcomes)
        if (o.step != STEP_CHANGED && (!r.group || o.step == STEP_NO_MEMORY))
            return f + ": " + label(o.folder, o.name) + " " + variable_failure(o, r);
    if (r.changed == 0)
        return f + ": " + group_failure(r);
    return f + " " + save_failure(r);
}

void report_lines(std::FILE* out, std::FILE* err, const request& rq, const std::string& filename,
                  const run_result& r)
{
    const std::string& output = r.output;
    const char* word = rq.unprotect ? "unprotected" : "protected";
    const bool saved = r.status == VELL_OK || r.status == VELL_STILL_LOCKED;
    if (!rq.quiet && saved && !r.group) {
        const var_outcome& o = r.outcomes.front();
        std::string line = shown(filename) + ": " + label(o.folder, o.name) + " " + (o.tokenized || r.from_text ? "tokenized and " : "") + word;
        if (std::memcmp(o.folder, o.new_folder, 8) != 0 || std::memcmp(o.name, o.new_name, 8) != 0)
            line += ", now " + label(o.new_folder, o.new_name);
        report_printf(out, "%s, saved to %s\n", line.c_str(), shown(output).c_str());
    } else if (!rq.quiet && r.group && !r.outcomes.empty()) {
        if (saved)
            report_printf(out, "%s: %zu of %zu variables %s, saved to %s\n", shown(filename).c_str(), r.changed,
                         r.variables, word, shown(output).c_str());
        for (const var_outcome& o : r.outcomes) {
            if (o.step == STEP_NO_MEMORY)
                break;
            std::string what = o.step == STEP_CHANGED ? std::string(o.tokenized || r.from_text ? "tokenized and " : "") + word
                                                      : "left as it was: it " + variable_failure(o, r);
            if (o.step != STEP_CHANGED && !rq.unprotect && o.lock_blocks > 0)
                what += " (it already carries a lock block)";
            report_printf(out, "  %s: %s\n", label(o.folder, o.name).c_str(), what.c_str());
        }
    }
    if (r.status != VELL_OK)
        report_error(err, failure_line(rq, filename, r));
}
