// What tokenize made of a file: a report line on standard output (and a
// line for each program of a group), or on standard error why not, with the
// line of the text and a caret under the place.
#include "report.h"
#include "status.h"
#include "tokenize_file.h"

void report_tokenize(std::FILE* out, std::FILE* err, const request& rq, const std::string& input,
                     const tokenize_outcome& t)
{
    if (t.status != VELL_OK) {
        const std::string::size_type eol = t.error.find('\n');
        report_error(err, t.error.substr(0, eol));
        if (eol != std::string::npos)
            report_printf(err, "%s\n", t.error.substr(eol + 1).c_str());
        if (!t.hint.empty())
            report_error(err, t.hint);
        return;
    }
    if (rq.quiet)
        return;
    if (t.variables.size() == 1) {
        report_printf(out, "%s: %s tokenized as a %s %s (%s), saved to %s\n", input.c_str(), t.variables[0].c_str(),
                      t.model.c_str(), t.functions[0] ? "function" : "program", t.took.c_str(), t.output.c_str());
        return;
    }
    report_printf(out, "%s: %zu programs tokenized into a %s group (%s), saved to %s\n", input.c_str(),
                  t.variables.size(), t.model.c_str(), t.took.c_str(), t.output.c_str());
    for (std::size_t i = 0; i < t.variables.size(); i++)
        report_printf(out, "  %s: %s\n", t.variables[i].c_str(), t.functions[i] ? "function" : "program");
}
