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

// For names and bytes that come from the command line or from a file: what a terminal would act on
// is escaped before it is printed.
std::string shown(const std::string& text)
{
    return escape_controls(text);
}

// folder\name, for a terminal.
std::string label(const char folder[8], const char name[8])
{
    return name_for_terminal(folder, 8) + "\\" + name_for_terminal(name, 8);
}

// r.model is null until run_load has identified the file, and stays null for a foreign one; the
// messages then need a name all the same.
std::string model_of(const run_result& r)
{
    return r.model != nullptr ? r.model : "TI-92+";
}

// A sentence of a reason as a clause: its full stop gone, and, where it
// begins with a word of its own (not a file name), its first letter small.
std::string clause(std::string s, bool lower_first = false)
{
    // With lower_first, "Size is wrong." becomes "size is wrong". One full stop at most is
    // dropped, and an empty string comes back empty.
    if (!s.empty() && s.back() == '.')
        s.pop_back();
    if (lower_first && !s.empty() && s[0] >= 'A' && s[0] <= 'Z')
        s[0] = static_cast<char>(s[0] - 'A' + 'a');
    return s;
}

// The wording is the subcommands' even where the run was asked for in the classic syntax; the
// group rename line below goes by rq.syntax instead.
std::string sub(int id, std::initializer_list<message_word> args = {})
{
    return message(id, SYNTAX_SUBCOMMAND, args);
}

// What stopped one variable, after its label.
std::string variable_failure(const var_outcome& o, const run_result& r)
{
    // A program stored as text that protect could not tokenize says why.
    if (o.step == STEP_REFUSED && o.refusal == TEXT_FORM && !o.tokenize_error.empty())
        return sub(MSG_TEXT_NOT_TOKENIZED, {o.tokenize_error});
    return variable_message(variable_message_key(o.step, o.refusal, o.type), SYNTAX_SUBCOMMAND, model_of(r));
}

// Why a group in which nothing could be changed was left as it was.
std::string group_failure(const run_result& r)
{
    // step_all set this status when nothing changed: VELL_BAD_PASSCODE if a program stayed locked,
    // else the answer of unchanged_group_status, whose VELL_NOT_PROGRAM falls to the default.
    switch (r.status) {
    case VELL_NOT_TOKENIZED:
        return sub(MSG_NONE_TOKENIZED);
    case VELL_NO_TOP:
        return sub(MSG_NONE_TOP);
    case VELL_SPLICE_FAILED:
        return sub(MSG_NONE_ROOM);
    case VELL_NOT_PROTECTED:
        return sub(MSG_NONE_PROTECTED);
    case VELL_BAD_PASSCODE:
        return sub(MSG_NONE_OPENED);
    default:
        return sub(MSG_NONE_CAN, {model_of(r)});
    }
}

std::string save_failure(const run_result& r)
{
    // Without an output name there is no path to put in the other sentences, so this case goes
    // first.
    if (r.output.empty())
        return sub(MSG_WAS_NOT_SAVED, {sub(MSG_NOT_SAVED_NO_OUTPUT)});
    if (r.save == VAR_SAVE_EXISTS)
        return sub(MSG_FILE_LEFT, {sub(MSG_EXISTS, {shown(r.output)})});
    std::string why = save_message(r.save, r.save_err, SYNTAX_SUBCOMMAND);
    // save_copy came with the save's error through run_settle, and is named for this outcome
    // alone.
    if (r.save == VAR_SAVE_DAMAGED)
        why += sub(MSG_INCOMPLETE, {shown(r.save_copy)});
    return sub(MSG_SAVE_FAILED, {shown(r.output), why});
}

// Why the file could not be read or run at all; empty where it could.
std::string file_failure(const request& rq, const std::string& f, const run_result& r)
{
    // f was escaped by failure_line and must not be escaped again; the signature and the missing
    // name are still raw, so they pass through shown here.
    switch (r.load) {
    case FILE_NOT_READ: {
        const std::string reason = load_reason(f, r.why);
        return reason.empty() ? f + ": " + sub(MSG_NO_SUCH_FILE) : clause(reason);
    }
    case FILE_BROKEN:
        return sub(MSG_BROKEN, {f, clause(layout_reason(r.parse), true)});
    case FILE_FOREIGN:
        return sub(MSG_FOREIGN, {f, shown(r.signature)});
    case FILE_NO_SUCH_VARIABLE:
        return sub(MSG_NO_SUCH_VARIABLE, {f, shown(r.missing)});
    default:
        break;
    }
    // The file itself loaded, so the switch lets this through. r.variables counts every variable
    // of the file, not just those chosen.
    if (r.status == VELL_GROUP_RENAME)
        return message(MSG_GROUP_RENAME_LINE, rq.syntax, {f, std::to_string(r.variables)});
    return std::string();
}

} // namespace

void report_info_error(std::FILE* err, const std::string& why)
{
    report_error(err, shown(clause(why)));
}

void report_no_json(std::FILE* err)
{
    report_error(err, sub(MSG_NO_JSON));
}

void report_no_passcode(std::FILE* err, const std::string& why)
{
    report_error(err, shown(why));
    report_error(err, sub(MSG_PASSCODE_HINT));
}

void report_output_failed(std::FILE* err, int errnum, const std::vector<std::string>* saved)
{
    std::string text = sub(MSG_OUTPUT_FAILED);
    // A reason of 0 means none is known, and the sentence then stands without one.
    if (errnum != 0)
        text += sub(MSG_OUTPUT_REASON, {error_text(errnum)});
    // Null and empty differ: null is a run that saves nothing by nature and adds no words, empty
    // is one that could have saved but did not.
    if (saved != nullptr && saved->empty())
        text += sub(MSG_NOTHING_SAVED);
    // With two files saved, the first is added with MSG_OUTPUT_SAVED and the second with
    // MSG_OUTPUT_SAVED_MORE. The null test in the condition guards saved->size().
    for (std::size_t i = 0; saved != nullptr && i < saved->size(); i++)
        text += sub(i == 0 ? MSG_OUTPUT_SAVED : MSG_OUTPUT_SAVED_MORE, {shown((*saved)[i])});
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
    // Comes before the outcomes are looked at, since a file that failed to load has none.
    const std::string whole = file_failure(rq, f, r);
    if (!whole.empty())
        return whole;
    // Here the result was saved; what failed is the programs in the group that another passcode
    // keeps locked, so they are counted, not named.
    if (r.status == VELL_STILL_LOCKED)
        return r.still_locked == 1 ? sub(MSG_STAYS_LOCKED, {f}) : sub(MSG_STAY_LOCKED, {f, std::to_string(r.still_locked)});
    // A file of one variable fails for that variable's own reason. In a group a refusal does not
    // end the run, so only the variable that ran out of memory is named.
    for (const var_outcome& o : r.outcomes)
        if (o.step != STEP_CHANGED && (!r.group || o.step == STEP_NO_MEMORY))
            return f + ": " + label(o.folder, o.name) + " " + variable_failure(o, r);
    if (r.changed == 0)
        return f + ": " + group_failure(r);
    // What is left is a run that changed something and still failed, which puts the failure in the
    // save.
    return f + " " + save_failure(r);
}

void report_lines(std::FILE* out, std::FILE* err, const request& rq, const std::string& filename,
                  const run_result& r)
{
    const std::string word = rq.unprotect ? "unprotected" : "protected";
    const std::string done = r.from_text ? sub(MSG_DONE_TOKENIZED, {word}) : word;
    // VELL_STILL_LOCKED counts as saved: the programs that could be changed were written.
    const bool saved = r.status == VELL_OK || r.status == VELL_STILL_LOCKED;
    if (!rq.quiet && saved && !r.group) {
        // front() is there to take: a saved run changed at least one variable, so outcomes is not
        // empty.
        const var_outcome& o = r.outcomes.front();
        // All 8 bytes are compared, as the fields are of fixed width and a full one has no
        // terminator.
        const bool renamed = std::memcmp(o.folder, o.new_folder, 8) != 0 || std::memcmp(o.name, o.new_name, 8) != 0;
        report_line(out, sub(MSG_DONE, {shown(filename), label(o.folder, o.name),
                                        o.tokenized ? sub(MSG_DONE_TOKENIZED, {word}) : done,
                                        renamed ? sub(MSG_DONE_NOW, {label(o.new_folder, o.new_name)}) : "",
                                        shown(r.output)}));
    } else if (!rq.quiet && r.group && !r.outcomes.empty()) {
        // The summary needs a saved file, but the lines per variable below are printed even when
        // the save failed.
        if (saved)
            report_line(out, sub(MSG_DONE_GROUP, {shown(filename), std::to_string(r.changed),
                                                  std::to_string(r.variables), word, shown(r.output)}));
        for (const var_outcome& o : r.outcomes) {
            // This outcome ended step_all, so it is the last one, and failure_line names it on
            // standard error.
            if (o.step == STEP_NO_MEMORY)
                break;
            std::string what = o.step != STEP_CHANGED ? sub(MSG_VARIABLE_LEFT, {variable_failure(o, r)})
                               : o.tokenized          ? sub(MSG_DONE_TOKENIZED, {word})
                                                      : done;
            // Protect left this variable alone although classify found a lock block in it, so the
            // line says that too.
            if (o.step != STEP_CHANGED && !rq.unprotect && o.lock_blocks > 0)
                what += sub(MSG_CARRIES_BLOCK);
            report_line(out, sub(MSG_VARIABLE_LINE, {label(o.folder, o.name), what}));
        }
    }
    // A refused text has its own place and hint to show, so it takes the place of the one-line
    // failure; the two are never both printed.
    if (!r.text_error.empty())
        report_text_refused(err, r.text_error, r.text_hint);
    else if (r.status != VELL_OK)
        report_error(err, failure_line(rq, filename, r));
}
