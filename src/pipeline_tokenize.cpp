// tokenize's loop over the files, apart from the other subcommands' so that
// a build that tokenizes nothing (the web page's module) links no tokenizer.
// Each result is saved by protect's rules: an output that is a standard
// stream is written where it stands, the report then going to the other
// stream; no file is written twice in a run, nor over the text it is made
// from, whatever names lead to them.
#include "destination.h"
#include "messages.h"
#include "pipeline.h"
#include "report.h"
#include "status.h"
#include "tokenize_file.h"

namespace {

struct tokenize_run {
    std::FILE* out;
    std::FILE* err;
    const request& rq;
    std::vector<std::string>* saved;
    written_files written;
    stream_ids streams;

    // Why nothing may be saved where d leads (VAR_SAVE_*), judged before a
    // byte is written: never over the text (standard input's file, for
    // "-"), by any name or through a stream open on it.
    int refusal(const destination& d, const std::string& input, file_id read) const
    {
        if (input == "-" && !file_identify_fd(0, &read))
            read = file_id();
        if (d.id.regular && read.regular && d.id == read)
            return VAR_SAVE_REPLACES_TEXT;
        if (d.to.refused != VAR_SAVE_OK || d.to.stream >= 0)
            return d.to.refused;
        return written.has(written_files::key_of(d.id)) ? VAR_SAVE_TWICE : VAR_SAVE_OK;
    }

    // t's file saved where its output leads; the report's stream returned.
    std::FILE* save(const std::string& input, const file_id& read, const ti9x_file& file, tokenize_outcome* t)
    {
        const destination d = destination_for(rq, t->output, out, err, &streams);
        int saved_as = refusal(d, input, read);
        if (saved_as == VAR_SAVE_REPLACES_TEXT) {
            t->status = VELL_SAVE_FAILED;
            t->error = input + ": " + message(MSG_REPLACES_TEXT, SYNTAX_SUBCOMMAND);
            t->hint = message(MSG_HINT_GIVE_OUTPUT, SYNTAX_SUBCOMMAND);
            return d.report;
        }
        file_save_error why;
        if (saved_as == VAR_SAVE_OK)
            saved_as = var_save(file, t->output, &why, rq.force, d.to.stream);
        if (saved_as == VAR_SAVE_OK) {
            if (d.to.stream < 0)
                written.add_saved(why.id, t->output);
            saved->push_back(t->output);
            return d.report;
        }
        t->status = saved_as == VAR_SAVE_TOO_LARGE || saved_as == VAR_SAVE_FILE_TOO_LARGE ? VELL_SPLICE_FAILED
                                                                                          : VELL_SAVE_FAILED;
        t->error = input + " " +
                   (saved_as == VAR_SAVE_EXISTS
                        ? message(MSG_WAS_NOT_SAVED, SYNTAX_SUBCOMMAND, {message(MSG_EXISTS, SYNTAX_SUBCOMMAND, {t->output})})
                        : message(MSG_SAVE_FAILED, SYNTAX_SUBCOMMAND,
                                  {t->output, save_message(saved_as, why.err, SYNTAX_SUBCOMMAND)}));
        return d.report;
    }

    int one(const std::string& input)
    {
        ti9x_file file;
        file_id read;
        tokenize_outcome t = tokenize_file(rq, input, &file, &read);
        std::FILE* report = out;
        if (t.status == VELL_OK)
            report = save(input, read, file, &t);
        report_tokenize(report, err, rq, input, t);
        return t.status;
    }
};

} // namespace

int pipeline_tokenize(std::FILE* out, std::FILE* err, const request& rq, std::vector<std::string>* saved)
{
    int status = VELL_OK;
    tokenize_run run{out, err, rq, saved, written_files(), stream_ids()};
    for (const std::string& input : rq.files) {
        const int s = run.one(input);
        if (status == VELL_OK)
            status = s;
    }
    return status;
}
