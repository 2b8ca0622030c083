// Every fixed message of the tool, printed from here: the banner, the help
// screen, and what came of a run, for a file of one variable and for a group.
#ifndef VELL92P_REPORT_H
#define VELL92P_REPORT_H

#include <cstdio>
#include <string>
#include <vector>

#include "cmdline.h"
#include "list.h"
#include "run.h"

// fprintf for the messages: %s, %zu, %d and %% only (the C library's whole
// printf, floats and all, would be most of the web page's module).
void report_printf(std::FILE* out, const char* format, ...)
#if defined(__MINGW32__)
    __attribute__((format(gnu_printf, 2, 3))) // the formats as C99 has them, not as Windows' C library
#elif defined(__GNUC__)
    __attribute__((format(printf, 2, 3)))
#endif
    ;

void report_banner(std::FILE* out);
void report_usage(std::FILE* out);
void report_version(std::FILE* out);
void report_info_usage(std::FILE* out);

// What came of the run on filename, as the classic syntax has always said it.
void report_run(std::FILE* out, const request& rq, const std::string& filename, const run_result& r);

// The help screen of both syntaxes.
void report_help(std::FILE* out);

// A line: the text and a new line.
void report_line(std::FILE* out, const std::string& text);
// Writes to standard output (or any stream) with its error kept: the
// reason of the first write that failed, 0 while none has.
void report_write(std::FILE* out, const char* text);
void report_write(std::FILE* out, const char* bytes, std::size_t n);
int report_write_error();

// A line on standard error: "vell92p: " and the text.
void report_error(std::FILE* err, const std::string& text);

// Why info could not read a file (the reason names it).
void report_info_error(std::FILE* err, const std::string& why);

// JSON asked for of a build without it (the web page's module).
void report_no_json(std::FILE* err);

// No passcode to be had.
void report_no_passcode(std::FILE* err, const std::string& why);

// Standard output could not be written (errnum: the system's reason, 0 for
// none known); saved: what the run saved all the same, null for a run that
// saves nothing.
void report_output_failed(std::FILE* err, int errnum, const std::vector<std::string>* saved);

// A command line that cannot be run: what is wrong, and the hint.
void report_usage_error(std::FILE* err, const request& rq);

// Why the run on filename did not end with status 0, in one line (without
// the "vell92p: "); empty where it did.
std::string failure_line(const request& rq, const std::string& filename, const run_result& r);

// What came of the run on filename in the subcommands' syntax: a line on
// standard output for the file (and one for each variable of a group)
// unless quiet, and why it failed on standard error.
void report_lines(std::FILE* out, std::FILE* err, const request& rq, const std::string& filename,
                  const run_result& r);

// What a skipped variable is ("a string", "an assembly program", "of another
// type"), for "X is ..., not a program or function".
std::string list_skip_reason(uint8_t type);
// A program's text that was refused: why, on standard error (the file's
// name and what came from it escaped for a terminal), the line of the text
// and a caret under the place where there is one, and the hint.
void report_text_refused(std::FILE* err, const std::string& error, const std::string& hint);

// What tokenize made of input: its report lines, or why it was refused,
// with its place.
struct tokenize_outcome;
void report_tokenize(std::FILE* out, std::FILE* err, const request& rq, const std::string& input,
                     const tokenize_outcome& t);

// What list made of filename: each listing on standard output (under its
// folder\name line where headers), and on standard error each variable that
// was skipped or refused, and why.  passcode_had: a passcode was there to
// try on protected programs.  *started: a listing was printed before this
// one in the run (an empty line parts them).
void report_list(std::FILE* out, std::FILE* err, const request& rq, const std::string& filename,
                 const list_result& r, bool headers, bool passcode_had, bool* started);

#endif
