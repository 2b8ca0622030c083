// The tool's sentences, keyed by outcome, each written once: where the
// classic syntax and the subcommands say a thing in words of their own, both
// stand side by side in one row.  The report code only puts names into them.
#ifndef VELL92P_MESSAGES_H
#define VELL92P_MESSAGES_H

#include <string>

#include "cmdline.h"

enum {
    MSG_TOO_LARGE = 0, // protect: the block would pass what a variable holds
    MSG_NO_ROOM,       // protect: the top is the data's first byte
    MSG_FIELD_FULL,    // save: more data than the size field states
    MSG_FILE_TOO_LARGE, // save: more than link software reads
    MSG_FIFO,          // save: a FIFO that nothing reads
    MSG_NOT_PROGRAM,   // a file that is not a program or function, after its name
    MSG_FOREIGN,       // a signature of another calculator, after the file's name
    MSG_NO_SUCH_FILE,  // after the file's name and a colon
    MSG_NO_SUCH_VARIABLE, // --only: after the file's name, before the variable's
    MSG_BAD_PASSCODE,  // unprotect: the passcode does not open the block (classic: a line of its own)
    MSG_COUNT
};

// The row's text in the syntax's words (SYNTAX_CLASSIC or SYNTAX_SUBCOMMAND).
const char* message(int id, int syntax);

// A file another calculator's signature names: the sentence, naming both,
// without its full stop.
std::string message_foreign(const std::string& file, const std::string& signature);

#endif
