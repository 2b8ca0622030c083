// The tool's sentences, keyed by outcome, each written once: where the
// classic syntax and the subcommands say a thing in words of their own, both
// stand side by side in one row.  The report code only puts names into them.
#ifndef VELL92P_MESSAGES_H
#define VELL92P_MESSAGES_H

#include <cstdint>
#include <string>

#include "cmdline.h"

enum {
    MSG_TOO_LARGE = 0, // protect: the block would pass what a variable holds
    MSG_NO_ROOM,       // protect: the top is the data's first byte
    MSG_FIELD_FULL,    // save: more data than the size field states
    MSG_FILE_TOO_LARGE, // save: more than link software reads
    MSG_FIFO,          // save: a FIFO that nothing reads
    MSG_WRITTEN_TWICE, // save: the run has written that file already
    MSG_TERMINAL,      // save: a terminal, which takes no binary data
    MSG_NOT_PROGRAM,   // a file that is not a program or function, after its name
    MSG_FOREIGN,       // a signature of another calculator, after the file's name
    MSG_NO_SUCH_FILE,  // after the file's name and a colon
    MSG_NO_SUCH_VARIABLE, // --only: after the file's name, before the variable's
    MSG_BAD_PASSCODE,  // unprotect: the passcode does not open the block (classic: a line of its own)
    MSG_COUNT
};

// What stopped one variable, keyed by its outcome: the classic syntax's
// words in a group's line ("was left as it was: ..."), the subcommands'
// after the variable's name.
enum {
    VAR_MSG_NO_BLOCK = 0,
    VAR_MSG_BAD_PASSCODE,
    VAR_MSG_TOO_LARGE,
    VAR_MSG_NO_ROOM,
    VAR_MSG_NO_MEMORY,
    VAR_MSG_NOT_PROGRAM, // the subcommands' names the model: %s
    VAR_MSG_TEXT_FORM,
    VAR_MSG_NO_FORM,
    VAR_MSG_NOT_LAID_OUT,
    VAR_MSG_NO_FUNC,
    VAR_MSG_NO_PRGM,
    VAR_MSG_COUNT
};

// The key of a variable's outcome: its step (STEP_* of run.h), else why it
// was refused (classify.h), and for a missing command its type.
int variable_message_key(int step, int refusal, uint8_t type);

// The text for the key in the syntax's words, the model put in where it
// names one.
std::string variable_message(int key, int syntax, const std::string& model);

// The row's text in the syntax's words (SYNTAX_CLASSIC or SYNTAX_SUBCOMMAND).
const char* message(int id, int syntax);

// A file another calculator's signature names: the sentence, naming both,
// without its full stop.
std::string message_foreign(const std::string& file, const std::string& signature);

#endif
