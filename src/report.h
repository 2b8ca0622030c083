// Every fixed message of the tool, printed from here: the banner, the help
// screen, and what came of a run, for a file of one variable and for a group.
#ifndef VELL92P_REPORT_H
#define VELL92P_REPORT_H

#include <cstdio>
#include <string>

#include "cmdline.h"
#include "run.h"

void report_banner(std::FILE* out);
void report_usage(std::FILE* out);
void report_version(std::FILE* out);
void report_info_usage(std::FILE* out);

// What came of the run on filename, as the classic syntax has always said it.
void report_run(std::FILE* out, const request& rq, const std::string& filename, const run_result& r);

#endif
