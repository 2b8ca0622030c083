// Where the result of a protect or unprotect of one input file goes, as the
// command line and the web page both name it.
#ifndef VELL92P_OUTPUT_NAME_H
#define VELL92P_OUTPUT_NAME_H

#include <string>

#include "cmdline.h"

// -o, -d, --in-place, or beside the input as NAME-locked.EXT (unprotect:
// NAME-unlocked.EXT, from NAME-locked.EXT too).
std::string output_name(const request& rq, const std::string& input);

// The name beside the input alone (no -o, -d or --in-place).
std::string output_beside(const std::string& input, bool unprotect);

// folder and name joined by one separator (none added where folder ends in
// one).
std::string output_joined(const std::string& folder, const std::string& name);

#endif
