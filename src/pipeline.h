// The loop over the files of a request, one per subcommand, in the shape of
// every file: load it (one loader, one rule for foreign signatures), choose
// its variables (--only), classify and step each one, save where the step
// changes it, and report.  The passcode is resolved here, once, and only
// when a step needs it.  Each function returns the status of the first
// file that failed.
//
// A new subcommand adds its step (a room of its own, on a loaded file and
// its chosen variables) and one function here, and is dispatched to from
// the driver (vell92p.cpp).
#ifndef VELL92P_PIPELINE_H
#define VELL92P_PIPELINE_H

#include <cstdio>
#include <string>
#include <vector>

#include "cmdline.h"

// protect and unprotect: each file to its own output (the classic syntax:
// its one file, and its report as it has always been); saved: the files
// saved, in order.  A report that cannot be written ends the loop (once the
// saves held for a batch are in place and told).
int pipeline_lock(std::FILE* out, std::FILE* err, request rq, std::vector<std::string>* saved);

// info: a table (every file read once) or a JSON document.
int pipeline_info(std::FILE* out, std::FILE* err, const request& rq);

// list: each program's source; the passcode asked for when a protected
// program is first met.
int pipeline_list(std::FILE* out, std::FILE* err, request rq);

// tokenize: each program's text written as a variable file, or refused with
// its place; saved: the files saved, in order.
int pipeline_tokenize(std::FILE* out, std::FILE* err, const request& rq, std::vector<std::string>* saved);

#endif
