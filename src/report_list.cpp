// What list made of each file: the listings on standard output, and on
// standard error what was skipped or refused, and why.
#include <cstring>

#include "charset.h"
#include "listing.h"
#include "passcode.h"
#include "report.h"
#include "terminal.h"
#include "ti9x.h"
#include "vell92p.h"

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
    if (t == nullptr || std::strcmp(t, "other") == 0)
        return "of another type";
    std::string what = t;
    if (what == "data" || what == "text")
        what += " variable";
    return (std::strchr("aeiou", what[0]) != nullptr ? "an " : "a ") + what;
}

namespace {

std::string header(const list_var& v, bool color)
{
    return color ? listing_header_color() + label(v) + listing_color_reset() : label(v);
}

} // namespace

void report_list(std::FILE* out, std::FILE* err, const request& rq, const std::string& filename,
                 const list_result& r, bool headers, bool passcode_had, bool* started)
{
    if (r.file.load != FILE_LOADED) {
        report_error(err, failure_line(rq, filename, r.file));
        return;
    }
    for (const list_var& v : r.vars) {
        const std::string where = escape_controls(filename) + ": " + label(v);
        switch (v.what) {
        case LV_LISTED:
            if (headers && !rq.graphlink)
                report_printf(out, "%s%s\n", *started ? "\n" : "", header(v, rq.color == COLOR_ALWAYS).c_str());
            std::fwrite(v.text.data(), 1, v.text.size(), out);
            *started = true;
            break;
        case LV_NOT_PROGRAM: {
            if (!rq.quiet)
                report_error(err, where + " is " + list_skip_reason(v.type) + ", not a program or function: skipped");
            break;
        }
        case LV_PROTECTED:
            report_error(err, where + " is protected: " +
                                  (passcode_had ? "the passcode does not open its lock block"
                                                : "it is listed only with its passcode"));
            break;
        case LV_UNLISTABLE:
            report_error(err, where + " cannot be listed: " + listing_problem(v.problem) + " (byte " +
                                  std::to_string(v.at) + " of its data)");
            break;
        default:
            report_error(err, where + " could not be listed: out of memory");
            break;
        }
    }
    if (r.listed == 0 && r.file.status == VELL_NOT_PROGRAM)
        report_error(err, escape_controls(filename) + " holds no program or function to list");
}

int report_list_files(std::FILE* out, std::FILE* err, request rq)
{
    bool had = false, tried = false, started = false;
    // Decided once, here, for every file: the listing's style and headers follow it.
    rq.color = !rq.graphlink && color_wanted(rq.color, out) ? COLOR_ALWAYS : COLOR_NEVER;
    int status = VELL_OK;
    for (const std::string& name : rq.files) {
        list_result r = list_file(rq, name, had ? rq.passcode : nullptr);
        if (r.needs_passcode && !tried) {
            tried = true;
            std::string why;
            had = passcode_resolve(&rq, &why);
            if (had)
                r = list_file(rq, name, rq.passcode);
            else
                report_no_passcode(err, why);
        }
        report_list(out, err, rq, name, r, rq.files.size() > 1 || r.file.group, had, &started);
        if (status == VELL_OK)
            status = r.file.status;
        if (std::ferror(out))
            break;
    }
    return status;
}
