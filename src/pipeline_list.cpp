// list's loop over the files, apart from the other subcommands' so that a
// build that lists nothing (the web page's module) links no listing.
#include <string>
#include <vector>

#include "list.h"
#include "passcode.h"
#include "pipeline.h"
#include "report.h"
#include "run.h"
#include "status.h"
#include "terminal.h"
#include "ti9x.h"
#include "tokenize_file.h"

namespace {

// list on one loaded file; the passcode resolved the first time a protected
// program needs it (*tried), and kept for the files after it (*had).
list_result list_one_file(std::FILE* err, request* rq, const std::string& name, bool* tried, bool* had)
{
    list_result r;
    ti9x_file file;
    std::vector<std::size_t> chosen;
    // A program's text is listed as it reads once tokenized.
    tokenize_outcome t;
    int text = TEXT_NOT_TEXT;
    if (!run_open(*rq, name, &file, &r.file, &t, &text) || !run_choose(file, *rq, &chosen, &r.file))
        return r;
    list_chosen(*rq, file, chosen, *had ? rq->passcode : nullptr, *tried && !*had, &r);
    if (!r.needs_passcode || *tried)
        return r;
    *tried = true;
    std::string why;
    *had = passcode_resolve(rq, &why);
    if (!*had)
        report_no_passcode(err, why);
    list_chosen(*rq, file, chosen, *had ? rq->passcode : nullptr, !*had, &r);
    return r;
}

} // namespace

int pipeline_list(std::FILE* out, std::FILE* err, request rq)
{
    bool had = false, tried = false, started = false;
    // Decided once, here, for every file: the listing's style and headers follow it.
    rq.color = !rq.graphlink && color_wanted(rq.color, out) ? COLOR_ALWAYS : COLOR_NEVER;
    int status = VELL_OK;
    for (const std::string& name : rq.files) {
        const list_result r = list_one_file(err, &rq, name, &tried, &had);
        report_list(out, err, rq, name, r, rq.files.size() > 1 || r.file.group, had, &started);
        if (status == VELL_OK)
            status = r.file.status;
        if (std::ferror(out))
            break;
    }
    return status;
}
