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

std::string classic(int id, std::initializer_list<message_word> args = {})
{
    return message(id, SYNTAX_CLASSIC, args);
}

// The line after a fixed message that says why, where there is more to say.
void explain(std::FILE* out, const std::string& reason)
{
    if (!reason.empty())
        report_line(out, reason);
}

// The line after "could not be saved to ...!".
void explain_save_failure(std::FILE* out, const std::string& output, const run_result& r)
{
    if (output.empty()) {
        report_line(out, classic(MSG_NO_OUTPUT));
        return;
    }
    report_line(out, classic(MSG_REASON, {save_message(r.save, r.save_err, SYNTAX_CLASSIC)}));
    if (r.save == VAR_SAVE_DAMAGED)
        report_line(out, classic(MSG_INCOMPLETE, {shown(r.save_copy)}));
}

// The line after "missing Prgm/Func at the top!" that says what was found.
void explain_no_top(std::FILE* out, long top, uint8_t type)
{
    const char* what = type == TYPE_FUNCTION ? "function" : "program";
    if (top < 0)
        report_line(out, classic(MSG_END_NOT_LAID_OUT, {what, what}));
    else if (type == TYPE_FUNCTION)
        report_line(out, classic(MSG_NO_FUNC_BELOW));
    else if (type == TYPE_PROGRAM)
        report_line(out, classic(MSG_NO_PRGM_BELOW));
    else
        report_line(out, classic(MSG_NO_PRGM_OR_FUNC_BELOW));
}

void not_program(std::FILE* out, const std::string& filename)
{
    report_line(out, classic(MSG_NOT_PROGRAM, {shown(filename)}) + "!");
}

void not_tokenized(std::FILE* out, const std::string& filename)
{
    report_line(out, classic(MSG_NOT_TOKENIZED, {shown(filename)}));
}

// A change that could not be made to the variable o of the file.
void single_failure(std::FILE* out, const request& rq, const std::string& filename, const var_outcome& o)
{
    const std::string file = shown(filename), folder = field(o.folder), name = field(o.name);
    switch (o.step) {
    case STEP_NO_BLOCK:
        report_line(out, classic(MSG_NOT_A_PROTECTED, {file, folder, name}));
        break;
    case STEP_BAD_PASSCODE:
        report_line(out, classic(MSG_BAD_PASSCODE));
        break;
    case STEP_NO_ROOM:
        report_line(out, classic(MSG_CANNOT_PROTECT, {file, folder, name, classic(MSG_NO_ROOM)}));
        break;
    case STEP_TOO_LARGE:
        report_line(out, classic(MSG_CANNOT_PROTECT_SIZE, {file, folder, name, classic(MSG_TOO_LARGE)}));
        break;
    default:
        report_line(out, classic(MSG_OUT_OF_MEMORY, {file, folder, name, mode_word(rq)}));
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
        report_line(out, classic(MSG_MISSING_TOP, {shown(rq.output), field(o.new_folder), field(o.new_name)}));
        explain_no_top(out, o.top, o.type);
        break;
    }
}

std::string quoted_name(const char folder[8], const char name[8])
{
    return "'" + field(folder) + "\\" + field(name) + "'";
}

std::string quoted_name(const var_outcome& o)
{
    return quoted_name(o.folder, o.name);
}

// A file of one variable, as the tool has always reported it.
void report_single(std::FILE* out, const request& rq, const std::string& filename, const run_result& r)
{
    const var_outcome& o = r.outcomes.front();
    const bool got_past_form = !(o.step == STEP_REFUSED && (o.refusal == NOT_PROGRAM || o.refusal == TEXT_FORM ||
                                                      o.refusal == NO_FORM));
    // A damaged file is not passed on as sound without a word.
    if (got_past_form && !o.checksum_ok)
        report_line(out, classic(MSG_CHECKSUM, {shown(filename)}));
    if (o.step == STEP_REFUSED) {
        single_refusal(out, rq, filename, o);
    } else if (o.step != STEP_CHANGED) {
        single_failure(out, rq, filename, o);
    } else if (r.save != VAR_SAVE_OK) {
        report_line(out, classic(MSG_NOT_SAVED, {mode_word(rq), "variable " + quoted_name(o), shown(rq.output)}));
        explain_save_failure(out, rq.output, r);
    } else {
        report_line(out, classic(MSG_CHANGED, {quoted_name(o), mode_word(rq)}));
        report_line(out, classic(MSG_NOW_CALLED, {field(o.new_folder), field(o.new_name), shown(rq.output)}));
    }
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
            report_line(out, classic(MSG_GROUP_CHECKSUM, {name}));
        // A program left unprotected that already carries a block keeps it,
        // and needs that block's passcode to come back.
        const std::string carries = !rq.unprotect && o.lock_blocks > 0 ? classic(MSG_CARRIES_BLOCK) : "";
        if (o.step == STEP_CHANGED)
            report_line(out, classic(MSG_CHANGED, {name, mode_word(rq)}));
        else
            report_line(out, classic(MSG_LEFT_AS_IT_WAS, {name, why_left(o), carries}));
    }
}

// A group in which nothing could be changed: why, after its lines.
void group_unchanged(std::FILE* out, const std::string& filename, const run_result& r)
{
    const std::string file = shown(filename);
    switch (r.status) {
    case VELL_NOT_PROTECTED:
        report_line(out, classic(MSG_GROUP_NONE_PROTECTED, {file}));
        break;
    case VELL_NOT_TOKENIZED:
        not_tokenized(out, filename);
        break;
    case VELL_NO_TOP:
        report_line(out, classic(MSG_GROUP_NONE_TOP, {file}));
        break;
    case VELL_SPLICE_FAILED:
        report_line(out, classic(MSG_GROUP_NONE_ROOM, {file}));
        break;
    default:
        not_program(out, filename);
        report_line(out, classic(MSG_GROUP_NONE_CAN, {std::to_string(r.variables)}));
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
        report_line(out, classic(MSG_BAD_PASSCODE));
        report_line(out, classic(MSG_GROUP_NOT_OPENED, {quoted_name(r.outcomes[first]), shown(filename)}));
    } else if (last.step == STEP_NO_MEMORY) {
        group_lines(out, rq, r, r.outcomes.size() - 1);
        single_failure(out, rq, filename, last);
        report_line(out, classic(MSG_NOTHING_SAVED));
    } else if (r.changed == 0) {
        group_lines(out, rq, r, r.outcomes.size());
        group_unchanged(out, filename, r);
    } else if (r.save != VAR_SAVE_OK) {
        report_line(out, classic(MSG_NOT_SAVED, {mode_word(rq), "group " + shown(filename), shown(rq.output)}));
        explain_save_failure(out, rq.output, r);
    } else {
        group_lines(out, rq, r, r.outcomes.size());
        report_line(out, classic(MSG_GROUP_SAVED, {std::to_string(r.variables), std::to_string(r.changed), mode_word(rq),
                                           shown(rq.output)}));
        if (r.still_locked > 0)
            report_line(out, classic(MSG_GROUP_STAY_LOCKED, {std::to_string(r.still_locked)}));
    }
}

} // namespace

void report_run(std::FILE* out, const request& rq, const std::string& filename, const run_result& r)
{
    switch (r.load) {
    case FILE_NOT_READ:
        report_line(out, classic(MSG_NO_SUCH_FILE, {shown(filename)}));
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
        report_line(out, classic(MSG_GROUP_RENAME, {shown(filename), std::to_string(r.variables)}) + " " +
                             classic(MSG_NOTHING_SAVED));
    else if (r.group)
        report_group(out, rq, filename, r);
    else
        report_single(out, rq, filename, r);
}
