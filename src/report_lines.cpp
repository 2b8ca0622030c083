// The one-line reports: the subcommands' report lines, and the line on
// standard error that says why a run failed, in either syntax.
#include <cerrno>
#include <cstring>

#include "charset.h"
#include "classify.h"
#include "lock.h"
#include "messages.h"
#include "reasons.h"
#include "report.h"
#include "ti9x.h"
#include "status.h"

namespace {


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
    // A program stored as text that protect could not tokenize says why.
    if (o.step == STEP_REFUSED && o.refusal == TEXT_FORM && !o.tokenize_error.empty())
        return "is stored as text, and " + o.tokenize_error;
    return variable_message(variable_message_key(o.step, o.refusal, o.type), SYNTAX_SUBCOMMAND, model_of(r));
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
    if (r.save == VAR_SAVE_TOO_LARGE)
        why = message(MSG_FIELD_FULL, SYNTAX_SUBCOMMAND);
    else if (r.save == VAR_SAVE_FILE_TOO_LARGE)
        why = message(MSG_FILE_TOO_LARGE, SYNTAX_SUBCOMMAND);
    else if (r.save == VAR_SAVE_TWICE)
        why = message(MSG_WRITTEN_TWICE, SYNTAX_SUBCOMMAND);
    else if (r.save == VAR_SAVE_TERMINAL)
        why = message(MSG_TERMINAL, SYNTAX_SUBCOMMAND);
    else if (r.save_err == ENXIO)
        why = message(MSG_FIFO, SYNTAX_SUBCOMMAND);
    else
        why = std::strerror(r.save_err);
    if (r.save == VAR_SAVE_DAMAGED)
        why += "; it was left incomplete, and the whole new file is in " + shown(r.save_copy);
    return "could not be saved to " + shown(r.output) + ": " + why;
}

// Why the file could not be read or run at all; empty where it could.
std::string file_failure(const request& rq, const std::string& f, const run_result& r)
{
    switch (r.load) {
    case FILE_NOT_READ: {
        const std::string reason = load_reason(f, r.why);
        return reason.empty() ? f + ": " + message(MSG_NO_SUCH_FILE, rq.syntax) : clause(reason);
    }
    case FILE_BROKEN:
        return f + " is not a variable file of these calculators: " + clause(layout_reason(r.parse), true);
    case FILE_FOREIGN:
        return message_foreign(f, shown(r.signature));
    case FILE_NO_SUCH_VARIABLE:
        return f + message(MSG_NO_SUCH_VARIABLE, rq.syntax) + shown(r.missing);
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
