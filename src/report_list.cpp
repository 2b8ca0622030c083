// What list made of each file: the listings on standard output, and on
// standard error what was skipped or refused, and why.
#include <cstring>

#include "charset.h"
#include "listing.h"
#include "messages.h"
#include "report.h"
#include "terminal.h"
#include "ti9x.h"
#include "status.h"

namespace {

// folder\name, for a terminal.
std::string label(const list_var& v)
{
    return name_for_terminal(v.folder, 8) + "\\" + name_for_terminal(v.name, 8);
}

} // namespace

// What a variable that is not a program or function is, in a sentence.
std::string list_skip_reason(uint8_t type)
{
    const char* t = ti9x_type_name(type);
    // No name and the name "other" tell the reader equally little, so both get the general phrase.
    if (t == nullptr || std::strcmp(t, "other") == 0)
        return message(MSG_LIST_OTHER_TYPE, SYNTAX_SUBCOMMAND);
    std::string what = t;
    // "data" becomes "data variable" here and "a data variable" below, where the first letter
    // alone picks the article.
    if (what == "data" || what == "text")
        what += " variable";
    return (std::strchr("aeiou", what[0]) != nullptr ? "an " : "a ") + what;
}

namespace {

std::string header(const list_var& v, bool color)
{
    // The reset follows the label at once, so the color does not run on into the listing.
    return color ? listing_header_color() + label(v) + listing_color_reset() : label(v);
}

} // namespace

void report_list(std::FILE* out, std::FILE* err, const request& rq, const std::string& filename,
                 const list_result& r, bool headers, bool passcode_had, bool* started)
{
    // Tested before the load result, so that a refused text shows its line and caret instead of
    // failure_line's single sentence.
    if (!r.file.text_error.empty()) {
        report_text_refused(err, r.file.text_error, r.file.text_hint);
        return;
    }
    if (r.file.load != FILE_LOADED) {
        report_error(err, failure_line(rq, filename, r.file));
        return;
    }
    for (const list_var& v : r.vars) {
        const std::string where = escape_controls(filename) + ": " + label(v);
        switch (v.what) {
        case LV_LISTED:
            // *started outlives this call, so the empty line also parts listings of different
            // files: the first header has none before it, later ones do. Without headers, or for
            // graphlink, neither is printed.
            if (headers && !rq.graphlink)
                report_printf(out, "%s%s\n", *started ? "\n" : "", header(v, rq.color == COLOR_ALWAYS).c_str());
            // Written by its size, not as a C string, so a zero byte in the text would not cut it
            // short.
            report_write(out, v.text.data(), v.text.size());
            *started = true;
            break;
        case LV_NOT_PROGRAM: {
            // Quiet silences skipped variables only; the refusals in the cases below are reported
            // regardless.
            if (!rq.quiet)
                report_error(err, message(MSG_LIST_SKIPPED, SYNTAX_SUBCOMMAND, {where, list_skip_reason(v.type)}));
            break;
        }
        case LV_PROTECTED:
            // The second part depends on whether a passcode was tried and did not open the
            // program, or there was none to try.
            report_error(err, message(MSG_LIST_PROTECTED, SYNTAX_SUBCOMMAND,
                                      {where, message(passcode_had ? MSG_LIST_NOT_OPENED : MSG_LIST_NEEDS_PASSCODE,
                                                      SYNTAX_SUBCOMMAND)}));
            break;
        case LV_UNLISTABLE:
            report_error(err, message(MSG_LIST_UNREADABLE, SYNTAX_SUBCOMMAND,
                                      {where, listing_problem(v.problem), std::to_string(v.at)}));
            break;
        default:
            report_error(err, message(MSG_LIST_NO_MEMORY, SYNTAX_SUBCOMMAND, {where}));
            break;
        }
    }
    // Not held back by quiet, so a file with nothing to list still gets a line when its skipped
    // variables went unmentioned.
    if (r.listed == 0 && r.file.status == VELL_NOT_PROGRAM)
        report_error(err, message(MSG_LIST_NOTHING, SYNTAX_SUBCOMMAND, {escape_controls(filename)}));
}
