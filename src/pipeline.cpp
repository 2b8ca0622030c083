#include "pipeline.h"

#include <string>
#include <vector>

#include "destination.h"
#include "file_io.h"
#include "info.h"
#include "messages.h"
#include "output_name.h"
#include "passcode.h"
#include "report.h"
#include "run.h"
#include "status.h"
#include "ti9x.h"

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
    report_write(out, info_json_start().c_str());
    bool first = true;
    for (const std::string& name : rq.files) {
        const info_file f = info_read(name, rq);
        if (!f.readable) {
            status = unreadable_status(f);
            info_failed(err, rq, f);
        }
        report_write(out, info_json_file(f, first).c_str());
        for (std::size_t i = 0; i < f.variables.size(); i++)
            report_write(out, info_json_variable(f, i).c_str());
        report_write(out, info_json_file_end(f).c_str());
        first = false;
        if (std::ferror(out))
            return status;
    }
    report_write(out, info_json_end().c_str());
    return status;
}

// The classic run: one file, its report on standard output, and why it
// failed in one more line on standard error.
int lock_classic(std::FILE* out, std::FILE* err, const request& rq, std::vector<std::string>* saved)
{
    const std::string& filename = rq.files.front();
    stream_ids streams;
    const destination d = destination_for(rq, rq.output, out, err, &streams);
    report_banner(d.report);
    const run_result r = run_file(rq, filename, d.to);
    if (run_saved(r))
        saved->push_back(r.output);
    report_run(d.report, rq, filename, r);
    if (r.status != VELL_OK)
        report_error(err, failure_line(rq, filename, r));
    if (r.status == VELL_NOT_TOKENIZED)
        report_error(err, message(MSG_TOKENIZE_HINT, SYNTAX_CLASSIC, {filename}));
    return r.status;
}

// The files of a protect or unprotect run, each with its own output,
// report and status.  Where several files replace files that exist, their
// saves are held for a batch, and so are the reports from the first held one
// on: a report tells a file saved only once it is in place, and the reports
// keep the files' order.
struct lock_files {
    std::FILE* out;
    std::FILE* err;
    const request& rq;
    std::vector<std::string>* saved;
    struct waiting {
        std::FILE* report;
        std::string input;
        std::string output; // empty for a stream
        run_result r;
    };
    std::vector<waiting> reports;
    std::size_t held = 0;
    int status = VELL_OK;
    written_files written;
    stream_ids streams;

    // The held saves put in place, and every waiting report told.
    void release()
    {
        std::vector<file_batch_done> done;
        if (held > 0)
            file_batch_commit(&done);
        std::size_t next = 0;
        for (waiting& w : reports) {
            if (run_pending(w.r) && next < done.size()) {
                run_settle(&w.r, var_save_result(done[next].status), done[next].why);
                if (run_saved(w.r))
                    written.add_saved(w.r.saved_id, w.output);
                next++;
            }
            if (run_saved(w.r))
                saved->push_back(w.r.output);
            report_lines(w.report, err, rq, w.input, w.r);
            if (status == VELL_OK)
                status = w.r.status;
        }
        written.settle();
        reports.clear();
        held = 0;
    }

    void one(const std::string& input)
    {
        const std::string output = output_name(rq, input);
        const destination d = destination_for(rq, output, out, err, &streams);
        const std::string there = written_files::key_of(d.id);
        run_output to = d.to;
        to.may_replace = rq.force || rq.in_place;
        if (to.refused == VAR_SAVE_OK && to.stream < 0 && written.has(there))
            to.refused = VAR_SAVE_TWICE;
        // The input is looked up as it is loaded, not by its name first.
        to.written = [](const file_id& read, const void* by) {
            return static_cast<const written_files*>(by)->has(written_files::key_of(read));
        };
        to.written_by = &written;
        if (to.stream >= 0 && !reports.empty()) { // what waits goes out before this file's bytes
            release();
            std::fflush(out);
            std::fflush(err);
        }
        reports.push_back(waiting{d.report, input, std::string(), run_file(rq, input, to)});
        waiting& w = reports.back();
        const run_result& r = w.r;
        if (to.stream < 0)
            w.output = r.output; // a text's result is saved under a name of its own
        if (run_saved(r) && to.stream < 0)
            written.add_saved(r.saved_id, w.output);
        if (run_pending(r)) {
            written.hold(w.output == output ? there : written_files::key_of(w.output));
            held++;
        }
        if (held == 0 || file_batch_full())
            release();
    }
};

// Anything a batch still holds when the run ends early is given up.
struct batch_scope {
    explicit batch_scope(bool many) : on(many)
    {
        if (on)
            file_batch_begin();
    }
    ~batch_scope()
    {
        if (on)
            file_batch_end();
    }
    bool on;
};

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
    const batch_scope batch(rq.files.size() > 1);
    lock_files run{out, err, rq, saved, {}, 0, VELL_OK, written_files(), stream_ids()};
    for (const std::string& input : rq.files) {
        run.one(input);
        if (run.reports.empty() && std::ferror(out))
            break;
    }
    run.release();
    return run.status;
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
    report_write(out, info_text_header(w).c_str());
    for (const info_rows& r : rows) {
        report_write(out, info_text_lines(r, w).c_str());
        if (std::ferror(out))
            return status;
    }
    report_write(out, errors.c_str());
    return status;
}
