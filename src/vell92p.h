// The run driver of the lock tool, callable with any output stream so that the
// tests can run it in-process; the program's main passes stdout.
#ifndef VELL92P_VELL92P_H
#define VELL92P_VELL92P_H

#include <cstdio>

#include "status.h"

// Runs the command line; the report goes to out, errors and warnings to err.
int vell92p_main(int argc, char** argv, std::FILE* out, std::FILE* err);

#endif
