#include "report.h"

#include <cerrno>
#include <cstring>

#include "charset.h"
#include "classify.h"
#include "lock.h"
#include "messages.h"
#include "reasons.h"
#include "ti92p.h"
#include "ti9x.h"
#include "status.h"

namespace {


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
    else if (r.save == VAR_SAVE_TOO_LARGE)
        report_printf(out, "Reason: %s.\n", message(MSG_FIELD_FULL, SYNTAX_CLASSIC));
    else if (r.save == VAR_SAVE_FILE_TOO_LARGE)
        report_printf(out, "Reason: %s.\n", message(MSG_FILE_TOO_LARGE, SYNTAX_CLASSIC));
    else if (r.save == VAR_SAVE_TWICE)
        report_printf(out, "Reason: %s.\n", message(MSG_WRITTEN_TWICE, SYNTAX_CLASSIC));
    else if (r.save == VAR_SAVE_TERMINAL)
        report_printf(out, "Reason: %s.\n", message(MSG_TERMINAL, SYNTAX_CLASSIC));
    else if (r.save_err == ENXIO)
        report_printf(out, "Reason: %s.\n", message(MSG_FIFO, SYNTAX_CLASSIC));
    else
        report_printf(out, "Reason: %s.\n", std::strerror(r.save_err));
    if (r.save == VAR_SAVE_DAMAGED)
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
    report_printf(out, "%s%s!\n", shown(filename).c_str(), message(MSG_NOT_PROGRAM, SYNTAX_CLASSIC));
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
        report_printf(out, "%s\n", message(MSG_BAD_PASSCODE, SYNTAX_CLASSIC));
        break;
    case STEP_NO_ROOM:
        report_printf(out, "%s (%s\\%s) cannot be protected: %s!\n", f, fo, n, message(MSG_NO_ROOM, SYNTAX_CLASSIC));
        break;
    case STEP_TOO_LARGE:
        report_printf(out, "%s (%s\\%s) is too large to protect: %s!\n", f, fo, n,
                      message(MSG_TOO_LARGE, SYNTAX_CLASSIC));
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
    case NO_FORM:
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
    const bool got_past_form = !(o.step == STEP_REFUSED && (o.refusal == NOT_PROGRAM || o.refusal == TEXT_FORM ||
                                                      o.refusal == NO_FORM));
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
std::string why_left(const var_outcome& o)
{
    return variable_message(variable_message_key(o.step, o.refusal, o.type), SYNTAX_CLASSIC, std::string());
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
            report_printf(out, "The TI-92+ variable called %s was left as it was: %s%s.\n", name.c_str(),
                          why_left(o).c_str(), carries);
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
        report_printf(out, "%s\n", message(MSG_BAD_PASSCODE, SYNTAX_CLASSIC));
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
