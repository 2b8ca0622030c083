#include "report.h"

#include <cerrno>
#include <cstring>

#include "charset.h"
#include "classify.h"
#include "config.h"
#include "lock.h"
#include "reasons.h"
#include "ti92p.h"
#include "ti9x.h"
#include "vell92p.h"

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

// A file name or a name from a file as the report prints it: bytes that a
// terminal acts on are shown escaped, every other byte as it is.
std::string shown(const std::string& text)
{
    return escape_controls(text);
}

std::string field(const char f[8])
{
    return escape_controls(std::string(f, strnlen(f, 8)));
}

const char* mode_word(const request& rq)
{
    return rq.unprotect ? "un" : "";
}

// The line after a fixed message that says why, where there is more to say.
void explain(std::FILE* out, const std::string& reason)
{
    if (!reason.empty())
        report_printf(out, "%s\n", reason.c_str());
}

// The line after "could not be saved to ...!".
void explain_save_failure(std::FILE* out, const std::string& output, const run_result& r)
{
    if (output.empty())
        std::fputs("No output file was named: name it with /O file.\n", out);
    else if (r.save == TI9X_SAVE_TOO_LARGE)
        std::fputs("Reason: a variable would hold more data than its 16-bit size field can state.\n", out);
    else if (r.save == TI9X_SAVE_FILE_TOO_LARGE)
        std::fputs("Reason: the file would pass the 8 MiB (8388608 bytes) that link software reads.\n", out);
    else if (r.save == FILE_SAVE_TWICE)
        std::fputs("Reason: this run has written that file already.\n", out);
    else if (r.save == FILE_SAVE_TERMINAL)
        std::fputs("Reason: it is a terminal, which takes no binary data.\n", out);
    else if (r.save_err == ENXIO)
        std::fputs("Reason: it is a FIFO that nothing reads.\n", out);
    else
        report_printf(out, "Reason: %s.\n", std::strerror(r.save_err));
    if (r.save == FILE_SAVE_DAMAGED)
        report_printf(out, "It was left incomplete; the whole new file is in %s.\n", shown(r.save_copy).c_str());
}

// The line after "missing Prgm/Func at the top!" that says what was found.
void explain_no_top(std::FILE* out, long top, uint8_t type)
{
    const char* what = type == TYPE_FUNCTION ? "function" : "program";
    if (top < 0)
        report_printf(out, "The end of the %s is not laid out as a tokenized %s ends: no parameter list closed "
                          "by its end tag was found.\n", what, what);
    else if (type == TYPE_FUNCTION)
        std::fputs("It has no Func command below its top: a one-line function cannot be protected; write it in "
                   "the Func ... EndFunc form.\n", out);
    else if (type == TYPE_PROGRAM)
        std::fputs("It has no Prgm command below its top.\n", out);
    else
        std::fputs("It has no Prgm or Func command below its top.\n", out);
}

void not_program(std::FILE* out, const std::string& filename)
{
    report_printf(out, "%s is not a TI-92+ program or function!\n", shown(filename).c_str());
}

void not_tokenized(std::FILE* out, const std::string& filename)
{
    report_printf(out, "%s is not a tokenized program or function!\n", shown(filename).c_str());
    std::fputs("To make it tokenized, run it on the calculator and then resend it.\n", out);
}

// A change that could not be made to the variable o of the file.
void single_failure(std::FILE* out, const request& rq, const std::string& filename, const var_outcome& o)
{
    const std::string file = shown(filename), folder = field(o.folder), name = field(o.name);
    const char *f = file.c_str(), *fo = folder.c_str(), *n = name.c_str();
    switch (o.step) {
    case STEP_NO_BLOCK:
        report_printf(out, "%s (%s\\%s) is not a protected variable!\n", f, fo, n);
        break;
    case STEP_BAD_PASSCODE:
        std::fputs("Incorrect PassCode, unprotect aborted!\n", out);
        break;
    case STEP_NO_ROOM:
        report_printf(out,
                     "%s (%s\\%s) cannot be protected: its top is the start of its data, and the lock "
                     "block would go in before the program's first byte!\n",
                     f, fo, n);
        break;
    case STEP_TOO_LARGE:
        report_printf(out,
                     "%s (%s\\%s) is too large to protect: with the 96-byte lock block it would "
                     "exceed the 65534 data bytes a variable can hold!\n",
                     f, fo, n);
        break;
    default:
        report_printf(out, "%s (%s\\%s) could not be %sprotected: out of memory!\n", f, fo, n, mode_word(rq));
        break;
    }
}

// A refusal of the variable o of a file of one variable.
void single_refusal(std::FILE* out, const request& rq, const std::string& filename, const var_outcome& o)
{
    switch (o.refusal) {
    case NOT_PROGRAM:
        not_program(out, filename);
        break;
    case TEXT_FORM:
        not_tokenized(out, filename);
        break;
    default:
        std::fputs("\n", out);
        report_printf(out, "Program/Function %s (%s\\%s') is missing Prgm/Func at the top!\n",
                     shown(rq.output).c_str(), field(o.new_folder).c_str(), field(o.new_name).c_str());
        explain_no_top(out, o.top, o.type);
        break;
    }
}

// A file of one variable, as the tool has always reported it.
void report_single(std::FILE* out, const request& rq, const std::string& filename, const run_result& r)
{
    const var_outcome& o = r.outcomes.front();
    const bool got_past_form = !(o.step == STEP_REFUSED && (o.refusal == NOT_PROGRAM || o.refusal == TEXT_FORM));
    // A damaged file is not passed on as sound without a word.
    if (got_past_form && !o.checksum_ok)
        report_printf(out,
                     "Warning: the checksum stored in %s does not match its data; the file may be damaged "
                     "(a saved file carries the right checksum).\n",
                     shown(filename).c_str());
    if (o.step == STEP_REFUSED) {
        single_refusal(out, rq, filename, o);
    } else if (o.step != STEP_CHANGED) {
        single_failure(out, rq, filename, o);
    } else if (r.save != VAR_SAVE_OK) {
        std::fputs("\n", out);
        report_printf(out, "The %sprotected variable '%s\\%s' could not be saved to %s!\n", mode_word(rq),
                     field(o.folder).c_str(), field(o.name).c_str(), shown(rq.output).c_str());
        explain_save_failure(out, rq.output, r);
    } else {
        report_printf(out, "The TI-92+ variable called '%s\\%s' has been %sprotected.\n", field(o.folder).c_str(),
                     field(o.name).c_str(), mode_word(rq));
        report_printf(out, "It is now called '%s\\%s' and was saved to %s\n", field(o.new_folder).c_str(),
                     field(o.new_name).c_str(), shown(rq.output).c_str());
    }
}

std::string quoted_name(const var_outcome& o)
{
    return "'" + field(o.folder) + "\\" + field(o.name) + "'";
}

// Why a variable of a group was left as it was.
const char* why_left(const var_outcome& o)
{
    switch (o.step) {
    case STEP_NO_BLOCK:
        return "not protected";
    case STEP_BAD_PASSCODE:
        return "its lock block carries another passcode";
    case STEP_TOO_LARGE:
        return "too large: with the 96-byte lock block it would exceed the 65534 data bytes a variable can hold";
    case STEP_NO_ROOM:
        return "its top is the start of its data, and the lock block would go in before the program's first byte";
    case STEP_NO_MEMORY:
        return "out of memory";
    default:
        break;
    }
    switch (o.refusal) {
    case NOT_PROGRAM:
        return "not a program or function";
    case TEXT_FORM:
        return "in text form (run it on the calculator and then resend it)";
    case NOT_LAID_OUT:
        return "no Prgm/Func at its top (its end is not laid out as a tokenized program's end)";
    default:
        return o.type == TYPE_FUNCTION ? "no Func command at its top (a one-line function)" : "no Prgm command at its top";
    }
}

// One line for each variable of a group (and a warning before it where its
// checksum does not match), up to but not including the one at end.
void group_lines(std::FILE* out, const request& rq, const run_result& r, std::size_t end)
{
    for (std::size_t i = 0; i < end; i++) {
        const var_outcome& o = r.outcomes[i];
        const std::string name = quoted_name(o);
        if (!o.checksum_ok)
            report_printf(out, "Warning: the checksum stored for %s does not match its data; it may be damaged.\n",
                         name.c_str());
        // A program left unprotected that already carries a block keeps it,
        // and needs that block's passcode to come back.
        const char* carries = !rq.unprotect && o.lock_blocks > 0 ? " (it already carries a lock block)" : "";
        if (o.step == STEP_CHANGED)
            report_printf(out, "The TI-92+ variable called %s has been %sprotected.\n", name.c_str(), mode_word(rq));
        else
            report_printf(out, "The TI-92+ variable called %s was left as it was: %s%s.\n", name.c_str(), why_left(o),
                         carries);
    }
}

// A group in which nothing could be changed: why, after its lines.
void group_unchanged(std::FILE* out, const std::string& filename, const run_result& r)
{
    const std::string file = shown(filename);
    const char* f = file.c_str();
    switch (r.status) {
    case VELL_NOT_PROTECTED:
        report_printf(out, "%s is a group none of whose programs or functions is protected!\n", f);
        break;
    case VELL_NOT_TOKENIZED:
        not_tokenized(out, filename);
        break;
    case VELL_NO_TOP:
        report_printf(out, "No program or function of %s has Prgm/Func at its top!\n", f);
        break;
    case VELL_SPLICE_FAILED:
        report_printf(out, "No program or function of %s has room for the 96-byte lock block!\n", f);
        break;
    default:
        not_program(out, filename);
        report_printf(out, "None of the %zu variables of the group can be protected.\n", r.variables);
        break;
    }
}

void report_group(std::FILE* out, const request& rq, const std::string& filename, const run_result& r)
{
    const var_outcome& last = r.outcomes.back();
    if (r.changed == 0 && r.still_locked > 0) {
        std::size_t first = 0;
        while (r.outcomes[first].step != STEP_BAD_PASSCODE)
            first++;
        std::fputs("Incorrect PassCode, unprotect aborted!\n", out);
        report_printf(out, "It does not match the lock block of %s in %s; nothing was saved.\n",
                     quoted_name(r.outcomes[first]).c_str(), shown(filename).c_str());
    } else if (last.step == STEP_NO_MEMORY) {
        group_lines(out, rq, r, r.outcomes.size() - 1);
        single_failure(out, rq, filename, last);
        std::fputs("Nothing was saved.\n", out);
    } else if (r.changed == 0) {
        group_lines(out, rq, r, r.outcomes.size());
        group_unchanged(out, filename, r);
    } else if (r.save != VAR_SAVE_OK) {
        std::fputs("\n", out);
        report_printf(out, "The %sprotected group %s could not be saved to %s!\n", mode_word(rq),
                     shown(filename).c_str(), shown(rq.output).c_str());
        explain_save_failure(out, rq.output, r);
    } else {
        group_lines(out, rq, r, r.outcomes.size());
        report_printf(out, "The group of %zu variables, %zu of them %sprotected now, was saved to %s\n", r.variables,
                     r.changed, mode_word(rq), shown(rq.output).c_str());
        if (r.still_locked > 0)
            report_printf(out, "%zu of them stay locked: their lock blocks carry another passcode.\n", r.still_locked);
    }
}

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

void report_run(std::FILE* out, const request& rq, const std::string& filename, const run_result& r)
{
    switch (r.load) {
    case FILE_NOT_READ:
        report_printf(out, "%s does not exist!\n", shown(filename).c_str());
        explain(out, load_reason(shown(filename), r.why));
        return;
    case FILE_BROKEN:
        not_program(out, filename);
        explain(out, layout_reason(r.parse));
        return;
    case FILE_FOREIGN:
        not_program(out, filename);
        return;
    default:
        break;
    }
    if (r.status == VELL_GROUP_RENAME)
        report_printf(out,
                     "%s is a group of %zu variables: /V and /F name one variable and one folder, so they cannot "
                     "be used with it. Nothing was saved.\n",
                     shown(filename).c_str(), r.variables);
    else if (r.group)
        report_group(out, rq, filename, r);
    else
        report_single(out, rq, filename, r);
}
