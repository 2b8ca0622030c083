// What tokenize made of a file: a report line on standard output (and a
// line for each program of a group), or on standard error why not, with the
// line of the text and a caret under the place.
#include "charset.h"
#include "messages.h"
#include "report.h"
#include "status.h"
#include "tokenize_file.h"

void report_text_refused(std::FILE* err, const std::string& error, const std::string& hint)
{
    // The sentence names the file and what was read from it: bytes a
    // terminal acts on are shown escaped.  The text's line and the caret
    // under it stand as they are, so that they line up.
    const std::string::size_type eol = error.find('\n');
    report_error(err, escape_controls(error.substr(0, eol)));
    if (eol != std::string::npos)
        report_line(err, error.substr(eol + 1));
    if (!hint.empty())
        report_error(err, escape_controls(hint));
}

void report_tokenize(std::FILE* out, std::FILE* err, const request& rq, const std::string& input,
                     const tokenize_outcome& t)
{
    if (t.status != VELL_OK) {
        report_text_refused(err, t.error, t.hint);
        return;
    }
    if (rq.quiet)
        return;
    const std::string file = escape_controls(input), output = escape_controls(t.output);
    if (t.variables.size() == 1) {
        report_line(out, message(MSG_TOKENIZED, SYNTAX_SUBCOMMAND,
                                 {file, t.variables[0], t.model, t.functions[0] ? "function" : "program", t.took,
                                  output}));
        return;
    }
    report_line(out, message(MSG_TOKENIZED_GROUP, SYNTAX_SUBCOMMAND,
                             {file, std::to_string(t.variables.size()), t.model, t.took, output}));
    for (std::size_t i = 0; i < t.variables.size(); i++)
        report_line(out, message(MSG_VARIABLE_LINE, SYNTAX_SUBCOMMAND,
                                 {t.variables[i], t.functions[i] ? "function" : "program"}));
}
