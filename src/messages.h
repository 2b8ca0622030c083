// The tool's sentences, keyed by outcome, each written once: where the
// classic syntax and the subcommands say a thing in words of their own, both
// stand side by side in one row.  The code that decides picks a key; the
// report code only puts names into them.
//
// The classic syntax's report on standard output has rows of its own (their
// subcommand side is empty).  The one-line failure on standard error, which
// both syntaxes print, and every other line of the subcommands, takes the
// subcommand side, unless its row gives the classic syntax words of its own.
#ifndef VELL92P_MESSAGES_H
#define VELL92P_MESSAGES_H

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <string>

#include "cmdline.h"

enum {
    // Clauses that say why, in either syntax.
    MSG_TOO_LARGE = 0,  // protect: the block would pass what a variable holds
    MSG_NO_ROOM,        // protect: the top is the data's first byte
    MSG_FIELD_FULL,     // save: more data than the size field states
    MSG_FILE_TOO_LARGE, // save: more than link software reads
    MSG_FIFO,           // save: a FIFO that nothing reads
    MSG_WRITTEN_TWICE,  // save: the run has written that file already
    MSG_TERMINAL,       // save: a terminal, which takes no binary data
    MSG_REPLACES_TEXT,  // save: the output is the text the result is made from
    MSG_STREAM_IS_INPUT, // save: a stream open on a file the run reads
    MSG_STDOUT_IS_INPUT,
    MSG_NOT_PROGRAM,    // file: not a program or function
    MSG_FOREIGN,        // file, signature: another calculator's
    MSG_NO_SUCH_FILE,   // classic: file, its report's line; subcommands: after the file's name and a colon
    MSG_NO_SUCH_VARIABLE, // file, variable: --only names one the file does not hold
    MSG_BAD_PASSCODE,   // unprotect: the passcode does not open the block (classic: a line of its own)
    MSG_INCOMPLETE,     // copy: the output was left damaged, the whole result kept in copy
    MSG_CARRIES_BLOCK,  // after why a program was left unprotected
    MSG_GROUP_RENAME_LINE, // file, count: a new name for a group, in the one-line failure
    MSG_NOTHING_SAVED,  // after a report that saved nothing
    // The classic syntax's report.
    MSG_GROUP_RENAME,   // file, count
    MSG_BANNER,
    MSG_HELP,           // the help screen (subcommands: the screen that comes before the classic one)
    MSG_INFO_USAGE,
    MSG_CHECKSUM,       // file
    MSG_GROUP_CHECKSUM, // 'folder\name'
    MSG_CHANGED,        // 'folder\name', "un" or ""
    MSG_NOW_CALLED,     // folder, name, output
    MSG_LEFT_AS_IT_WAS, // 'folder\name', why, what it carries
    MSG_NOT_SAVED,      // "un" or "", "variable 'folder\name'" or "group file", output
    MSG_NO_OUTPUT,
    MSG_REASON,         // the clause that says why
    MSG_NOT_TOKENIZED,  // file
    MSG_NOT_A_PROTECTED, // file, folder, name
    MSG_CANNOT_PROTECT, // file, folder, name, why
    MSG_CANNOT_PROTECT_SIZE, // file, folder, name, why
    MSG_OUT_OF_MEMORY,  // file, folder, name, "un" or ""
    MSG_MISSING_TOP,    // output, new folder, new name
    MSG_END_NOT_LAID_OUT, // "program" or "function", twice
    MSG_NO_FUNC_BELOW,
    MSG_NO_PRGM_BELOW,
    MSG_NO_PRGM_OR_FUNC_BELOW,
    MSG_GROUP_NOT_OPENED, // 'folder\name', file
    MSG_GROUP_NONE_PROTECTED, // file
    MSG_GROUP_NONE_TOP, // file
    MSG_GROUP_NONE_ROOM, // file
    MSG_GROUP_NONE_CAN, // count
    MSG_GROUP_SAVED,    // count, changed, "un" or "", output
    MSG_GROUP_STAY_LOCKED, // count
    MSG_TOKENIZE_HINT,  // file: protect tokenizes what the classic syntax refuses
    // The subcommands' lines, and the one-line failure.
    MSG_DONE,           // file, folder\name, what was done, a new name's clause, output
    MSG_DONE_NOW,       // new folder\name
    MSG_DONE_TOKENIZED, // "protected" or "unprotected"
    MSG_DONE_GROUP,     // file, changed, count, "protected" or "unprotected", output
    MSG_VARIABLE_LINE,  // folder\name, what came of it
    MSG_VARIABLE_LEFT,  // why, after "it"
    MSG_TEXT_NOT_TOKENIZED, // why its text did not tokenize
    MSG_NONE_TOKENIZED,
    MSG_NONE_TOP,
    MSG_NONE_ROOM,
    MSG_NONE_PROTECTED,
    MSG_NONE_OPENED,
    MSG_NONE_CAN,       // model
    MSG_NOT_SAVED_NO_OUTPUT, // after "was not saved: "
    MSG_EXISTS,         // output, that a save will not replace
    MSG_FILE_LEFT,      // why, after the file's name
    MSG_SAVE_FAILED,    // output, why
    MSG_BROKEN,         // file, why
    MSG_STAYS_LOCKED,   // file
    MSG_STAY_LOCKED,    // file, count
    MSG_NO_JSON,
    MSG_PASSCODE_HINT,
    MSG_OUTPUT_FAILED,  // the system's reason, or "", then what was saved
    MSG_OUTPUT_REASON,  // the system's reason
    MSG_OUTPUT_SAVED,   // the first file saved
    MSG_OUTPUT_SAVED_MORE, // each one after it
    // list.
    MSG_LIST_SKIPPED,   // file: folder\name, what it is
    MSG_LIST_OTHER_TYPE,
    MSG_LIST_PROTECTED, // file: folder\name, why
    MSG_LIST_NOT_OPENED,
    MSG_LIST_NEEDS_PASSCODE,
    MSG_LIST_UNREADABLE, // file: folder\name, the problem, the byte
    MSG_LIST_NO_MEMORY, // file: folder\name
    MSG_LIST_NOTHING,   // file
    // tokenize.
    MSG_TOKENIZED,      // file, folder\name, model, "program" or "function", where the names came from, output
    MSG_TOKENIZED_GROUP, // file, count, model, where the names came from, output
    // A command line that cannot be run (the subcommands' words; the classic
    // --info and --list are spelled subcommands), and the hint after it.
    MSG_USAGE_NO_FILE,
    MSG_USAGE_EMPTY_OUTPUT,
    MSG_USAGE_OUTPUT_TWICE, // the first output, the second
    MSG_USAGE_MODEL,    // the value given
    MSG_USAGE_COLOR,    // the value given
    MSG_USAGE_UNKNOWN,  // the option, with its dashes
    MSG_USAGE_NEEDS_VALUE, // the option, with its dashes
    MSG_USAGE_NO_VALUE, // the option, with its dashes
    MSG_USAGE_WRITES_NO_FILE, // the subcommand
    MSG_USAGE_TOKENIZE_TAKES_NO, // the option
    MSG_USAGE_GOES_WITH, // the option, the subcommand
    MSG_USAGE_PLACES,
    MSG_USAGE_ONE_OUTPUT, // how many files
    MSG_HINT_SEE_HELP,
    MSG_HINT_NAME_OUTPUT,
    MSG_HINT_OUTPUT_ONCE,
    MSG_HINT_PASSCODE,
    MSG_HINT_NAME,
    MSG_HINT_MODEL,
    MSG_HINT_COMMAND,   // the subcommand
    MSG_HINT_INFO,
    MSG_HINT_INFO_JSON,
    MSG_HINT_LIST,      // classic: --list without a file; subcommands: list with an output
    MSG_HINT_LIST_GRAPHLINK,
    MSG_HINT_LIST_COLOR,
    MSG_HINT_TOKENIZE,
    MSG_HINT_SEVERAL,
    MSG_HINT_GIVE_OUTPUT,
    // The classic syntax's warnings of what it ignored or cut short.
    MSG_WARN_NAME_CUT,  // the switch, the name kept
    MSG_WARN_AS_GIVEN,  // why the name cannot be held
    MSG_WARN_NAME_BYTES, // the name, the switch
    MSG_WARN_NAME_CAPITALS, // the name, the switch
    MSG_WARN_PASSCODE_LONG,
    MSG_WARN_PASSCODE_BYTES,
    MSG_WARN_MODE_TWICE, // the argument
    MSG_WARN_SWITCH_TWICE, // the argument, the switch
    MSG_WARN_NO_SWITCH, // the argument
    MSG_WARN_DASH,      // the argument
    MSG_WARN_STRAY,     // the argument
    // A name the calculator cannot hold (NAME_* of names.h), and why.
    MSG_NAME_REFUSED,   // the name, where it was given, why
    MSG_NAME_EMPTY,
    MSG_NAME_TOO_LONG,
    MSG_NAME_DIGIT_FIRST,
    MSG_NAME_BAD_CHARACTER,
    MSG_NAME_RESERVED,
    // The passcode: where it came from, and why it cannot be had or used.
    MSG_PASS_GIVEN,
    MSG_PASS_TYPED,
    MSG_PASS_IN,        // a file's name, or the environment variable's
    MSG_PASS_EMPTY,     // where it came from
    MSG_PASS_NOT_UTF8,  // where it came from
    MSG_PASS_CONTROL,   // where it came from, the character escaped
    MSG_PASS_NOT_CHARSET, // where it came from, the character
    MSG_PASS_TOO_LONG,  // where it came from, its length
    MSG_PASS_FILE_UNREADABLE, // the file, then the reason's clause or ""
    MSG_PASS_NO_SUCH_FILE,
    MSG_PASS_FOLDER,
    MSG_PASS_TOO_LONG_FILE,
    MSG_PASS_NONE,
    MSG_PASS_TERMINAL,
    MSG_PASS_DIFFER,
    MSG_PASS_PROMPT,
    MSG_PASS_AGAIN,
    // Why a file could not be read (FILE_READ_* of file_io.h).
    MSG_LOAD_FOLDER,    // file
    MSG_LOAD_SPECIAL,   // file
    MSG_LOAD_DENIED,    // file, the system's reason
    MSG_LOAD_TOO_SHORT, // file, its length
    MSG_LOAD_TOO_LONG,  // file, its length
    MSG_LOAD_STREAM_TOO_LONG,
    // What is wrong with a file's layout (TI9X_* of ti9x.h).
    MSG_LAYOUT_TOO_SHORT,
    MSG_LAYOUT_NO_ENTRIES,
    MSG_LAYOUT_TABLE_PAST_END,
    MSG_LAYOUT_BLOCK_PAST_END,
    MSG_LAYOUT_OVERLAP,
    MSG_LAYOUT_SIZE_MISMATCH,
    MSG_LAYOUT_END_PAST_FILE,
    MSG_LAYOUT_NO_VARIABLES,
    // info's own.
    MSG_INFO_NOT_TOKENIZED, // where in the text, why: a text's SOURCE
    MSG_INFO_PLACE,     // line, column
    MSG_INFO_GROUP_OF,  // count
    MSG_INFO_TEXT_OF,   // count
    MSG_INFO_TEXT_OF_ONE,
    MSG_INFO_UNREADABLE_AT, // byte
    MSG_INFO_WITH_PASSCODE,
    MSG_INFO_LISTABLE,
    // The driver's.
    MSG_NO_MEMORY,      // a clause
    MSG_NO_MEMORY_SAVING, // the clause above
    MSG_NO_MEMORY_LISTING, // the clause above
    MSG_NO_MEMORY_READING, // the clause above
    MSG_WAS_NOT_SAVED,  // why, after the file's name
    MSG_NO_TOKENIZER,
    MSG_NO_LISTING,
    // The page's modules'.
    MSG_NOT_CAPTURED,   // the report could not be captured
    MSG_ONLY_LISTS,     // the source view's module was asked for more than list
    // A program's text, and standard input, read by any subcommand.
    MSG_TEXT_ENCODING,  // file, the encoding its byte-order mark names
    MSG_KIND_AGAINST_OUTPUT, // file, "program" or "function", output, the other word
    MSG_KIND_HINT,      // the extension that fits, "program" or "function"
    MSG_NAMED_TWICE,    // folder\name, the line of the program that has it already
    MSG_FILE_NAME_HINT,
    MSG_ONE_NAME,       // file, count: --name for a group text
    MSG_ONE_NAME_HINT,
    MSG_FOLDER_CLASH,   // file, folder, line, line, folder\name: --folder puts two names together
    MSG_FOLDER_CLASH_HINT,
    MSG_STDIN_TWICE,
    MSG_STDIN_PASSCODE, // the passcode file
    MSG_STDIN_PASSCODE_HINT,
    MSG_STDIN_IN_PLACE,
    MSG_STDIN_NO_FILE_NAME, // the variable's name
    MSG_STDIN_OUTPUT_HINT,
    MSG_HINT_STDIN_ONCE,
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

// Why a save failed (VAR_SAVE_* of ti9x.h, err the system's reason), as a
// clause in the syntax's words.
std::string save_message(int save, int err, int syntax);

// A name refused (NAME_* of names.h), in a sentence that names where it
// was given ("--name", "/V").
std::string name_refused(const std::string& name, const std::string& from, int check);

// A word put into a sentence: the bytes of a string or of a C string, as
// they are, without a copy.
struct message_word {
    const char* text;
    std::size_t size;
    message_word(const std::string& s) : text(s.data()), size(s.size()) {}
    message_word(const char* s) : text(s), size(std::strlen(s)) {}
};

// The row's text in the syntax's words (SYNTAX_CLASSIC or SYNTAX_SUBCOMMAND),
// each %s of it filled with the next of args, in order.
std::string message(int id, int syntax, std::initializer_list<message_word> args = {});

#endif
