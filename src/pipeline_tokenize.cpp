// tokenize's loop over the files, apart from the other subcommands' so that
// a build that tokenizes nothing (the web page's module) links no tokenizer.
#include "pipeline.h"
#include "report.h"
#include "status.h"
#include "tokenize_file.h"

int pipeline_tokenize(std::FILE* out, std::FILE* err, const request& rq)
{
    int status = VELL_OK;
    for (const std::string& input : rq.files) {
        const tokenize_outcome t = tokenize_file(rq, input);
        if (status == VELL_OK)
            status = t.status;
        report_tokenize(out, err, rq, input, t);
    }
    return status;
}
