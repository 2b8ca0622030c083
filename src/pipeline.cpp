#include "pipeline.h"

#include <string>
#include <vector>

#include "destination.h"
#include "info.h"
#include "output_name.h"
#include "passcode.h"
#include "report.h"
#include "run.h"
#include "status.h"

namespace {

// A file info cannot read is told on standard error too, in the
// subcommands' syntax.
void info_failed(std::FILE* err, const request& rq, const info_file& f)
{
    if (rq.syntax == SYNTAX_SUBCOMMAND)
        report_info_error(err, info_error_line(f));
}

// The status of info where f could not be read: for want of memory 8, else
// 2.
int unreadable_status(const info_file& f)
{
    return f.no_memory ? VELL_SPLICE_FAILED : VELL_NOT_PROGRAM;
}

// info as JSON, written file by file as each is read.
int info_json(std::FILE* out, std::FILE* err, const request& rq)
{
    int status = VELL_OK;
    std::fputs(info_json_start().c_str(), out);
    bool first = true;
    for (const std::string& name : rq.files) {
        const info_file f = info_read(name, rq);
        if (!f.readable) {
            status = unreadable_status(f);
            info_failed(err, rq, f);
        }
        std::fputs(info_json_file(f, first).c_str(), out);
        for (std::size_t i = 0; i < f.variables.size(); i++)
            std::fputs(info_json_variable(f, i).c_str(), out);
        std::fputs(info_json_file_end(f).c_str(), out);
        first = false;
        if (std::ferror(out))
            return status;
    }
    std::fputs(info_json_end().c_str(), out);
    return status;
}

// The classic run: one file, its report on standard output, and why it
// failed in one more line on standard error.
int lock_classic(std::FILE* out, std::FILE* err, const request& rq, std::vector<std::string>* saved)
{
    const std::string& filename = rq.files.front();
    const destination d = destination_for(rq, rq.output, out, err);
    report_banner(d.report);
    const run_result r = run_file(rq, filename, d.to);
    if (run_saved(r))
        saved->push_back(r.output);
    report_run(d.report, rq, filename, r);
    if (r.status != VELL_OK)
        report_error(err, failure_line(rq, filename, r));
    if (r.status == VELL_NOT_TOKENIZED)
        report_error(err, "'vell92p protect " + filename + "' tokenizes a program stored as text, then protects it");
    return r.status;
}

// One file of several: its own output, report and status.
int lock_one(std::FILE* out, std::FILE* err, const request& rq, const std::string& input, written_files* written,
             std::vector<std::string>* saved)
{
    const std::string output = output_name(rq, input);
    const destination d = destination_for(rq, output, out, err);
    run_output to = d.to;
    to.may_replace = rq.force || rq.in_place;
    if (to.refused == VAR_SAVE_OK && (written->has(input) || (to.stream < 0 && written->has(output))))
        to.refused = VAR_SAVE_TWICE;
    const run_result r = run_file(rq, input, to);
    if (run_saved(r)) {
        saved->push_back(r.output);
        if (to.stream < 0)
            written->add(output);
    }
    report_lines(d.report, err, rq, input, r);
    return r.status;
}

} // namespace

int pipeline_lock(std::FILE* out, std::FILE* err, request rq, std::vector<std::string>* saved)
{
    if (rq.syntax == SYNTAX_CLASSIC)
        return lock_classic(out, err, rq, saved);
    std::string why;
    if (!passcode_resolve(&rq, &why)) {
        report_no_passcode(err, why);
        return VELL_USAGE;
    }
    int status = VELL_OK;
    written_files written;
    for (const std::string& input : rq.files) {
        const int s = lock_one(out, err, rq, input, &written, saved);
        if (status == VELL_OK)
            status = s;
        if (std::ferror(out))
            break;
    }
    return status;
}

int pipeline_info(std::FILE* out, std::FILE* err, const request& rq)
{
    if (rq.json)
        return info_json(out, err, rq);
    info_widths w = info_text_widths();
    std::vector<info_rows> rows;
    int status = VELL_OK;
    std::string errors;
    for (const std::string& name : rq.files) {
        const info_file f = info_read(name, rq);
        rows.push_back(info_text_rows(f));
        info_text_measure(rows.back(), &w);
        if (!f.readable) {
            status = unreadable_status(f);
            errors += info_text_error(f);
            info_failed(err, rq, f);
        }
    }
    std::fputs(info_text_header(w).c_str(), out);
    for (const info_rows& r : rows) {
        std::fputs(info_text_lines(r, w).c_str(), out);
        if (std::ferror(out))
            return status;
    }
    std::fputs(errors.c_str(), out);
    return status;
}
