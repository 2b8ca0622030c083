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

// A passcode given as UTF-8 text ("given", "in FILE", ...: from says where)
// into rq->passcode, as the calculator's characters, 1 to 8 of them.
// Protect, which sets it, takes only those, and no control character;
// unprotect and list take any text, and try its UTF-8 bytes too (see
// request::passcode_alt).  False, with *why set, where it cannot be used.
bool passcode_take(request* rq, const std::string& text, const std::string& from, std::string* why);

#endif
