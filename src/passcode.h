// The passcode of the subcommands' syntax, from where the command line says:
// given, the first line of a file, the environment, or a prompt on the
// terminal without echo.  Reads and asks nothing in the classic syntax.
#ifndef VELL92P_PASSCODE_H
#define VELL92P_PASSCODE_H

#include <string>

#include "cmdline.h"

// Fills rq->passcode; false, with *why set, where no passcode can be had
// or the one given cannot be used.
bool passcode_resolve(request* rq, std::string* why);

#endif
