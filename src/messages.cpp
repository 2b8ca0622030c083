/*
 * Holds the wording of the program's messages and builds finished sentences from it. While
 * compiling, the rows of the message table are packed into one character pool. At run time
 * words_of finds a row there by its key and picks the classic or the subcommand wording, and
 * message() fills in its %s places. A second, smaller table words what happened to one variable:
 * variable_message_key chooses the outcome and variable_message words it, sometimes ending with a
 * sentence from the first table. save_message and name_refused turn result codes into keys and go
 * through message() too. Keys serve as plain indexes throughout, so both tables must stand in the
 * order of their enums, which is checked while compiling.
 */
#include "messages.h"

#include <cerrno>
#include <cstring>

#include "classify.h"
#include "names.h"
#include "lock.h"
#include "reasons.h"
#include "run.h"
#include "ti9x.h"

namespace {

// A row: the classic syntax's words, and the subcommands'; null where a
// syntax says it in the other's words, or never says it.
struct message_row {
    // The row's key, which must equal the row's index in the table: lookups go by position, and
    // this field is read only by in_key_order while compiling.
    int id;
    const char* classic;
    const char* subcommand;
};

#ifdef VELL92P_NO_HELP
// The web page's module, whose page never shows them, leaves the help
// screens to the command line and to the source view's module.
constexpr char classic_usage[] = "This build has no help screen (the web page's module): see 'vell92p --help'.\n";
// Must not become a null pointer: a null would make MSG_HELP a row with one text, and the
// subcommands would then get the classic words instead.
constexpr char subcommand_help[] = "";
#else
// The classic half of MSG_HELP. It is copied into the pool with the other rows, so its length
// counts towards the 16-bit limit on row starts asserted below.
constexpr char classic_usage[] =
    "USAGE: vell92p.exe FileName [options]\n"
    "\n"
    "   FileName is the name of the file to lock. It must be the name of a\n"
    "   tokenized TI-92+ program or function. This program also accepts the\n"
    "   name of TI-92 and TI-89 programs and functions, but is not guaranteed\n"
    "   to work on variables of these types.\n"
    "\n"
    "   Options:\n"
    "\n"
    "      /U            Unprotect\n"
    "      /P            Protect (Default)\n"
    "\n"
    "      /O file       Set Output filename\n"
    "      /V var        Set output Variable name\n"
    "      /F fold       Set Folder for output variable\n"
    "      /C pass       Set passCode\n"
    "\n"
    "      /?            Show this help screen.\n"
    "      /H            Show this help screen.\n"
    "\n"
    "   Read vell92p.txt for more detailed information.\n";

// The subcommand half of MSG_HELP. Its closing sentence announces the classic syntax, so it reads
// as complete only with that usage text after it. The exit statuses, defaults and extensions it
// names are plain words that nothing here ties to the code, so a change to any of them has to be
// repeated in this text.
constexpr char subcommand_help[] =
    "Usage:\n"
    "  vell92p protect   [options] FILE...   put a lock block into every program and function\n"
    "  vell92p unprotect [options] FILE...   take the newest lock block out again\n"
    "  vell92p info [--json] FILE...         tell what each file holds, changing nothing\n"
    "  vell92p list [options] FILE...        show each program's and function's source\n"
    "  vell92p tokenize [options] FILE...    a program's text to a variable file\n"
    "\n"
    "Where each result goes (one of these; without any, a new file beside the input,\n"
    "NAME-locked.EXT for protect and NAME-unlocked.EXT for unprotect, NAME.9xp and the\n"
    "like for tokenize, named by the text or the file):\n"
    "  -o, --output FILE        the one input's result (given once; - is standard output)\n"
    "  -d, --output-dir DIR     each result in DIR, under its input's name\n"
    "      --in-place           each input replaced, safely (a text's result beside it)\n"
    "  -f, --force              replace a file that already exists\n"
    "\n"
    "The passcode, 1 to 8 of the calculator's characters (as UTF-8), letter case\n"
    "counting; the first of:\n"
    "  -c, --passcode PASS\n"
    "      --passcode-file FILE its first line (a pipe or FIFO too)\n"
    "  the environment variable VELL92P_PASSCODE\n"
    "  a prompt on the terminal, without echo (protect asks twice)\n"
    "      --default-passcode   the built-in passcode, only when asked for by name\n"
    "\n"
    "  --name NAME, --folder FOLDER   the variable's new name and folder (one variable;\n"
    "                                 tokenize: --folder for every program of a group)\n"
    "  --only VAR                     only this variable of a group (name or folder\\name);\n"
    "                                 give it again for more\n"
    "  -q, --quiet                    no report lines; errors still go to standard error\n"
    "      --graphlink                list: in the link software's export text (CRLF, \\name\\)\n"
    "      --color[=WHEN]             list: colours, WHEN auto (on a terminal, not with\n"
    "                                 NO_COLOR or TERM=dumb), always (--color) or never\n"
    "      --model 89|92p|92          tokenize: the calculator the file is for (TI-92 Plus)\n"
    "  -h, --help                     this help\n"
    "      --version                  the version\n"
    "\n"
    "Files: single variables (.9xp .89p .92p .9xf .89f ...) and groups (.89g .9xg .92g).\n"
    "Exit status: 0 done; 1 help shown; 2 not readable, or not a program or function;\n"
    "3 not tokenized (stored as text, or a body in neither form); 4 no Prgm/Func at\n"
    "its top; 5 not protected; 6 the passcode does not match; 7 cannot be saved (or\n"
    "written twice or onto an input, or to a terminal without -f), or standard output\n"
    "cannot be written; 8 no room for the lock block (or out of memory); 9 a new name\n"
    "for several variables; 10 a command line that cannot be run; 11 saved, but some\n"
    "programs stay locked (their blocks carry another passcode); 12 a program that\n"
    "cannot be listed; 13 a text that does not tokenize (its line and column are\n"
    "named). With several files, the status of the first that failed. protect, info\n"
    "and list take a program's text too (UTF-8 as list prints it, or the link\n"
    "software's export; UTF-16 is refused): protect tokenizes it first, and a\n"
    "variable stored as text too; info tells where a text stops. - is standard\n"
    "input (a text or a variable file), once a run; protect - writes NAME-locked.EXT\n"
    "here, unprotect - NAME-unlocked.EXT.\n"
    "\n"
    "The classic syntax, as it has always been, and --info [--json] FILE... and\n"
    "--list [--graphlink] [--color[=WHEN]] FILE... too:\n"
    "\n";
#endif

#ifdef VELL92P_NO_LISTING
// The web page's module reads no program's text, nor standard input: what
// is said of them is left to the source view's module.
#define TEXT_INPUT(words) ""
#else
// The macro changes only a row's words, never whether the row exists, so the keys, the row count
// and the order check are the same in both builds.
#define TEXT_INPUT(words) words
#endif

// One row per message key, at the index equal to the key: a new message needs its enum entry and
// its row at the same place. At least one of the two texts must be given. The %s places are filled
// by position, so where both syntaxes have words, both must take the caller's arguments in the
// same order. One of them may use fewer: MSG_NO_SUCH_FILE names the file in the classic words and
// drops that argument in the subcommands'.
constexpr message_row rows[] = {
    {MSG_TOO_LARGE, "with the 96-byte lock block it would exceed the 65534 data bytes a variable can hold",
     "with the 96-byte lock block it would pass the 65534 data bytes a variable can hold"},
    {MSG_NO_ROOM, "its top is the start of its data, and the lock block would go in before the program's first byte",
     "its top is the start of its data, which leaves no room for the lock block"},
    {MSG_FIELD_FULL, nullptr, "a variable would hold more data than its 16-bit size field can state"},
    {MSG_FILE_TOO_LARGE, nullptr, "the file would pass the 8 MiB (8388608 bytes) that link software reads"},
    {MSG_FIFO, nullptr, "it is a FIFO that nothing reads"},
    {MSG_WRITTEN_TWICE, nullptr, "this run has written that file already"},
    {MSG_TERMINAL, "it is a terminal, which takes no binary data",
     "it is a terminal, which takes no binary data (give -f to write it there)"},
    {MSG_REPLACES_TEXT, nullptr, "the result would replace the text it is made from"},
    {MSG_STREAM_IS_INPUT, nullptr, "the result would go over a file this run reads"},
    {MSG_STDOUT_IS_INPUT, nullptr, "standard output is a file this run reads: nothing was written to it"},
    {MSG_NOT_PROGRAM, nullptr, "%s is not a TI-92+ program or function"},
    {MSG_FOREIGN, nullptr, "%s is not a TI-89, TI-92 Plus or TI-92 file: its signature, %s, is another calculator's"},
    {MSG_NO_SUCH_FILE, "%s does not exist!", "no such file"},
    {MSG_NO_SUCH_VARIABLE, nullptr, "%s holds no variable called %s"},
    {MSG_BAD_PASSCODE, "Incorrect PassCode, unprotect aborted!", "the passcode does not match its lock block"},
    {MSG_INCOMPLETE, "It was left incomplete; the whole new file is in %s.",
     "; it was left incomplete, and the whole new file is in %s"},
    {MSG_CARRIES_BLOCK, nullptr, " (it already carries a lock block)"},
    {MSG_GROUP_RENAME_LINE, "%s holds %s variables: /V and /F name one variable and one folder",
     "%s holds %s variables: --name and --folder name one: choose it with --only"},
    {MSG_NOTHING_SAVED, "Nothing was saved.", "; nothing was saved"},

    {MSG_GROUP_RENAME,
     "%s is a group of %s variables: /V and /F name one variable and one folder, so they cannot be used with it.",
     nullptr},
    {MSG_BANNER, "\nVellguard 92+\n by Tarnwick Software at www.tarnwick.example\n", nullptr},
    {MSG_HELP, classic_usage, subcommand_help},
    {MSG_INFO_USAGE, "USAGE: vell92p --info [--json] FileName...\n", nullptr},
    {MSG_CHECKSUM,
     "Warning: the checksum stored in %s does not match its data; the file may be damaged (a saved file carries "
     "the right checksum).",
     nullptr},
    {MSG_GROUP_CHECKSUM, "Warning: the checksum stored for %s does not match its data; it may be damaged.", nullptr},
    {MSG_CHANGED, "The TI-92+ variable called %s has been %sprotected.", nullptr},
    {MSG_NOW_CALLED, "It is now called '%s\\%s' and was saved to %s", nullptr},
    {MSG_LEFT_AS_IT_WAS, "The TI-92+ variable called %s was left as it was: %s%s.", nullptr},
    {MSG_NOT_SAVED, "\nThe %sprotected %s could not be saved to %s!", nullptr},
    {MSG_NO_OUTPUT, "No output file was named: name it with /O file.", nullptr},
    {MSG_REASON, "Reason: %s.", nullptr},
    {MSG_NOT_TOKENIZED,
     "%s is not a tokenized program or function!\nTo make it tokenized, run it on the calculator and then resend it.",
     nullptr},
    {MSG_NOT_A_PROTECTED, "%s (%s\\%s) is not a protected variable!", nullptr},
    {MSG_CANNOT_PROTECT, "%s (%s\\%s) cannot be protected: %s!", nullptr},
    {MSG_CANNOT_PROTECT_SIZE, "%s (%s\\%s) is too large to protect: %s!", nullptr},
    {MSG_OUT_OF_MEMORY, "%s (%s\\%s) could not be %sprotected: out of memory!", nullptr},
    {MSG_MISSING_TOP, "\nProgram/Function %s (%s\\%s') is missing Prgm/Func at the top!", nullptr},
    {MSG_END_NOT_LAID_OUT,
     "The end of the %s is not laid out as a tokenized %s ends: no parameter list closed by its end tag was found.",
     nullptr},
    {MSG_NO_FUNC_BELOW,
     "It has no Func command below its top: a one-line function cannot be protected; write it in the Func ... "
     "EndFunc form.",
     nullptr},
    {MSG_NO_PRGM_BELOW, "It has no Prgm command below its top.", nullptr},
    {MSG_NO_PRGM_OR_FUNC_BELOW, "It has no Prgm or Func command below its top.", nullptr},
    {MSG_GROUP_NOT_OPENED, "It does not match the lock block of %s in %s; nothing was saved.", nullptr},
    {MSG_GROUP_NONE_PROTECTED, "%s is a group none of whose programs or functions is protected!", nullptr},
    {MSG_GROUP_NONE_TOP, "No program or function of %s has Prgm/Func at its top!", nullptr},
    {MSG_GROUP_NONE_ROOM, "No program or function of %s has room for the 96-byte lock block!", nullptr},
    {MSG_GROUP_NONE_CAN, "None of the %s variables of the group can be protected.", nullptr},
    {MSG_GROUP_SAVED, "The group of %s variables, %s of them %sprotected now, was saved to %s", nullptr},
    {MSG_GROUP_STAY_LOCKED, "%s of them stay locked: their lock blocks carry another passcode.", nullptr},
    {MSG_TOKENIZE_HINT, "'vell92p protect %s' tokenizes a program stored as text, then protects it", nullptr},

    {MSG_DONE, nullptr, "%s: %s %s%s, saved to %s"},
    {MSG_DONE_NOW, nullptr, ", now %s"},
    {MSG_DONE_TOKENIZED, nullptr, "tokenized and %s"},
    {MSG_DONE_GROUP, nullptr, "%s: %s of %s variables %s, saved to %s"},
    {MSG_VARIABLE_LINE, nullptr, "  %s: %s"},
    {MSG_VARIABLE_LEFT, nullptr, "left as it was: it %s"},
    {MSG_TEXT_NOT_TOKENIZED, nullptr, "is stored as text, and %s"},
    {MSG_NONE_TOKENIZED, nullptr, "none of its programs is tokenized: run them once on the calculator and send them again"},
    {MSG_NONE_TOP, nullptr, "none of its programs and functions has Prgm/Func at its top"},
    {MSG_NONE_ROOM, nullptr, "none of its programs and functions has room for the 96-byte lock block"},
    {MSG_NONE_PROTECTED, nullptr, "none of its programs and functions is protected"},
    {MSG_NONE_OPENED, nullptr, "the passcode opens none of its lock blocks"},
    {MSG_NONE_CAN, nullptr, "it holds no %s program or function that can be protected"},
    {MSG_NOT_SAVED_NO_OUTPUT, nullptr, "no output file was named (name it with /O file)"},
    {MSG_EXISTS, nullptr, "%s exists (give -f to replace it)"},
    {MSG_FILE_LEFT, nullptr, "was left as it was: %s"},
    {MSG_SAVE_FAILED, nullptr, "could not be saved to %s: %s"},
    {MSG_BROKEN, nullptr, "%s is not a variable file of these calculators: %s"},
    {MSG_STAYS_LOCKED, nullptr, "%s: 1 program stays locked: its block carries another passcode"},
    {MSG_STAY_LOCKED, nullptr, "%s: %s programs stay locked: their blocks carry another passcode"},
    {MSG_NO_JSON, nullptr, "this build writes no JSON (the web page's module): ask for the text"},
    {MSG_PASSCODE_HINT, nullptr, "give -c PASS, --passcode-file FILE, VELL92P_PASSCODE, or --default-passcode"},
    {MSG_OUTPUT_FAILED, nullptr, "standard output could not be written"},
    {MSG_OUTPUT_REASON, nullptr, ": %s"},
    {MSG_OUTPUT_SAVED, nullptr, "; saved all the same: %s"},
    {MSG_OUTPUT_SAVED_MORE, nullptr, ", %s"},

    {MSG_LIST_SKIPPED, nullptr, "%s is %s, not a program or function: skipped"},
    {MSG_LIST_OTHER_TYPE, nullptr, "of another type"},
    {MSG_LIST_PROTECTED, nullptr, "%s is protected: %s"},
    {MSG_LIST_NOT_OPENED, nullptr, "the passcode does not open its lock block"},
    {MSG_LIST_NEEDS_PASSCODE, nullptr, "it is listed only with its passcode"},
    {MSG_LIST_UNREADABLE, nullptr, "%s cannot be listed: %s (byte %s of its data)"},
    {MSG_LIST_NO_MEMORY, nullptr, "%s could not be listed: out of memory"},
    {MSG_LIST_NOTHING, nullptr, "%s holds no program or function to list"},

    {MSG_TOKENIZED, nullptr, "%s: %s tokenized as a %s %s (%s), saved to %s"},
    {MSG_TOKENIZED_GROUP, nullptr, "%s: %s programs tokenized into a %s group (%s), saved to %s"},

    {MSG_USAGE_NO_FILE, nullptr, "no file given"},
    {MSG_USAGE_EMPTY_OUTPUT, nullptr, "an empty output name was given (-o)"},
    {MSG_USAGE_OUTPUT_TWICE, nullptr, "-o was given twice: '%s' and '%s'"},
    {MSG_USAGE_MODEL, nullptr, "'%s' (--model) is not a calculator this tool writes for"},
    {MSG_USAGE_COLOR, nullptr, "'--color=%s': the colour is auto, always or never"},
    {MSG_USAGE_UNKNOWN, nullptr, "unknown option '%s'"},
    {MSG_USAGE_NEEDS_VALUE, nullptr, "option '%s' needs a value"},
    {MSG_USAGE_NO_VALUE, nullptr, "option '%s' takes no value"},
    {MSG_USAGE_WRITES_NO_FILE, nullptr, "%s writes no file: it takes no output or names"},
    {MSG_USAGE_TOKENIZE_TAKES_NO, nullptr, "tokenize writes a new file: it takes no %s"},
    {MSG_USAGE_GOES_WITH, nullptr, "%s goes with %s"},
    {MSG_USAGE_PLACES, nullptr, "-o, -d and --in-place each say where the result goes: give one"},
    {MSG_USAGE_ONE_OUTPUT, nullptr, "-o names one output, but %s files were given"},
    {MSG_HINT_SEE_HELP, nullptr, "see 'vell92p --help'"},
    {MSG_HINT_NAME_OUTPUT, nullptr, "name the output file, or leave -o out"},
    {MSG_HINT_OUTPUT_ONCE, nullptr, "give -o once"},
    {MSG_HINT_PASSCODE, nullptr, "give a passcode of 1 to 8 characters"},
    {MSG_HINT_NAME, nullptr, "a name is 1 to 8 letters, digits or _, not beginning with a digit"},
    {MSG_HINT_MODEL, nullptr, "give --model 89, --model 92p (the TI-92 Plus) or --model 92"},
    {MSG_HINT_COMMAND, nullptr, "vell92p %s [options] FILE..."},
    {MSG_HINT_INFO, nullptr, "vell92p info [--json] FILE..."},
    {MSG_HINT_INFO_JSON, nullptr, "vell92p info --json FILE..."},
    {MSG_HINT_LIST, "vell92p --list [--graphlink] [--color[=WHEN]] FILE...",
     "vell92p list [--graphlink] [--only VAR] FILE..."},
    {MSG_HINT_LIST_GRAPHLINK, nullptr, "vell92p list --graphlink FILE..."},
    {MSG_HINT_LIST_COLOR, nullptr, "vell92p list --color=always FILE..."},
    {MSG_HINT_TOKENIZE, nullptr,
     "vell92p tokenize [-o FILE | -d DIR] [-f] [--name NAME] [--folder FOLDER] [--model 89|92p|92] FILE..."},
    {MSG_HINT_SEVERAL, nullptr, "give -d DIR for several files, or --in-place"},
    {MSG_HINT_GIVE_OUTPUT, nullptr, "give -o FILE"},

    {MSG_WARN_NAME_CUT, "the name given with %s is cut to its first 8 characters: '%s'", nullptr},
    {MSG_WARN_AS_GIVEN, "%s; it is written as given", nullptr},
    {MSG_WARN_NAME_BYTES,
     "'%s' (%s) is written as its bytes, which the calculator shows as other characters (--name stores the "
     "calculator's own)",
     nullptr},
    {MSG_WARN_NAME_CAPITALS, "'%s' (%s) holds capitals, which the calculator stores in lower case; it is written as given",
     nullptr},
    {MSG_WARN_PASSCODE_LONG, "the passcode given with /C is longer than 8 characters: only its first 8 count", nullptr},
    {MSG_WARN_PASSCODE_BYTES,
     "the passcode given with /C is not plain ASCII: it is stored as its bytes, which the calculator shows as other "
     "characters ('vell92p protect -c' stores the calculator's own)",
     nullptr},
    {MSG_WARN_MODE_TWICE, "'%s' was ignored: the first of /U and /P counts", nullptr},
    {MSG_WARN_SWITCH_TWICE, "'%s' was ignored: the first %s counts", nullptr},
    {MSG_WARN_NO_SWITCH, "'%s' was ignored: there is no such switch", nullptr},
    {MSG_WARN_DASH,
     "'%s' was ignored: these switches begin with / (/O file), and options like -o go with 'vell92p protect' or "
     "'vell92p unprotect'",
     nullptr},
    {MSG_WARN_STRAY, "'%s' was ignored: it follows no switch (a passcode goes after /C, the output file after /O)",
     nullptr},

    {MSG_NAME_REFUSED, nullptr, "'%s' (%s) is not a name the calculator can hold: %s"},
    {MSG_NAME_EMPTY, nullptr, "it is empty"},
    {MSG_NAME_TOO_LONG, nullptr, "it is longer than 8 characters"},
    {MSG_NAME_DIGIT_FIRST, nullptr, "it begins with a digit"},
    {MSG_NAME_BAD_CHARACTER, nullptr,
     "it holds a character the calculator does not allow in names (letters, digits and _ only)"},
    {MSG_NAME_RESERVED, nullptr, "the calculator keeps that name for itself"},

    {MSG_PASS_GIVEN, nullptr, "given"},
    {MSG_PASS_TYPED, nullptr, "typed"},
    {MSG_PASS_IN, nullptr, "in %s"},
    {MSG_PASS_EMPTY, nullptr, "the passcode %s is empty"},
    {MSG_PASS_NOT_UTF8, nullptr, "the passcode %s is not UTF-8 text"},
    {MSG_PASS_CONTROL, nullptr, "the passcode %s holds a control character (%s), which cannot be typed on the calculator"},
    {MSG_PASS_NOT_CHARSET, nullptr, "the passcode %s holds '%s', a character the calculator has not"},
    {MSG_PASS_TOO_LONG, nullptr, "the passcode %s is %s characters long; it can be at most 8"},
    {MSG_PASS_FILE_UNREADABLE, nullptr, "the passcode file %s cannot be read%s"},
    {MSG_PASS_NO_SUCH_FILE, nullptr, "there is no such file"},
    {MSG_PASS_FOLDER, nullptr, "it is a folder"},
    {MSG_PASS_TOO_LONG_FILE, nullptr, "it is too long"},
    {MSG_PASS_NONE, nullptr, "no passcode given, and no terminal to ask for one on"},
    {MSG_PASS_TERMINAL, nullptr, "the passcode could not be read from the terminal"},
    {MSG_PASS_DIFFER, nullptr, "the two passcodes typed differ"},
    {MSG_PASS_PROMPT, nullptr, "Passcode: "},
    {MSG_PASS_AGAIN, nullptr, "Again: "},

    {MSG_LOAD_FOLDER, "%s is a folder, not a file.", nullptr},
    {MSG_LOAD_SPECIAL, "%s is not a regular file (a device or a FIFO), so it has no length to go by.", nullptr},
    {MSG_LOAD_DENIED, "%s cannot be read: %s.", nullptr},
    {MSG_LOAD_TOO_SHORT, "%s holds %s bytes: too few for a variable file.", nullptr},
    {MSG_LOAD_TOO_LONG, "%s holds %s bytes: too many for a variable file.", nullptr},
    {MSG_LOAD_STREAM_TOO_LONG, "%s holds more than %s bytes: too many for a variable file.", nullptr},

    {MSG_LAYOUT_TOO_SHORT, "It is too short for a header and its entry table.", nullptr},
    {MSG_LAYOUT_NO_ENTRIES, "Its entry table is empty.", nullptr},
    {MSG_LAYOUT_TABLE_PAST_END, "Its entry table runs past the end of the file.", nullptr},
    {MSG_LAYOUT_BLOCK_PAST_END, "A variable's block runs past the end of the file.", nullptr},
    {MSG_LAYOUT_OVERLAP, "Two variables' blocks overlap.", nullptr},
    {MSG_LAYOUT_SIZE_MISMATCH,
     "A variable's size disagrees with its entries: its block does not end where the next block or the stated end "
     "of the file begins.",
     nullptr},
    {MSG_LAYOUT_END_PAST_FILE, "Its stated file size lies past the end of the file.", nullptr},
    {MSG_LAYOUT_NO_VARIABLES, "It holds folder entries but no variable.", nullptr},

    {MSG_INFO_NOT_TOKENIZED, nullptr, "does not tokenize: %s: %s"},
    {MSG_INFO_PLACE, nullptr, "line %s, column %s"},
    {MSG_INFO_GROUP_OF, nullptr, "group of %s"},
    {MSG_INFO_TEXT_OF, nullptr, "text of %s lines"},
    {MSG_INFO_TEXT_OF_ONE, nullptr, "text of 1 line"},
    {MSG_INFO_UNREADABLE_AT, nullptr, "unreadable at byte %s"},
    {MSG_INFO_WITH_PASSCODE, nullptr, "with passcode"},
    {MSG_INFO_LISTABLE, nullptr, "listable"},

    {MSG_NO_MEMORY, nullptr, "out of memory"},
    {MSG_NO_MEMORY_SAVING, nullptr, "%s; nothing more was saved"},
    {MSG_NO_MEMORY_LISTING, nullptr, "%s; nothing more was listed"},
    {MSG_NO_MEMORY_READING, nullptr, "%s; nothing more was read"},
    {MSG_WAS_NOT_SAVED, nullptr, "was not saved: %s"},
    {MSG_NO_TOKENIZER, nullptr, "this build tokenizes no text (the web page's module): the page's source view's module does"},
    {MSG_NO_LISTING, nullptr, "this build lists no programs (the web page's module): open the page's source view"},
    {MSG_NOT_CAPTURED, nullptr, "The report could not be captured: out of memory. Nothing was run."},
    {MSG_ONLY_LISTS, nullptr, "this module only lists: vell92p list [--graphlink] [--passcode=PASS] -- FILE..."},

    {MSG_TEXT_ENCODING, nullptr, TEXT_INPUT("%s is a text in %s: save it as UTF-8")},
    {MSG_KIND_AGAINST_OUTPUT, nullptr, TEXT_INPUT("%s holds a %s, but %s names a %s's file")},
    {MSG_KIND_HINT, nullptr, TEXT_INPUT("give -o with .%s, a %s's extension")},
    {MSG_NAMED_TWICE, nullptr, TEXT_INPUT("%s is named twice: the program at line %s has that name already")},
    {MSG_FILE_NAME_HINT, nullptr, TEXT_INPUT("give the program's name and folder with --name NAME and --folder FOLDER")},
    {MSG_ONE_NAME, nullptr, TEXT_INPUT("%s holds %s programs, and --name names one")},
    {MSG_ONE_NAME_HINT, nullptr, TEXT_INPUT("leave --name out: each program takes the name its text gives it")},
    {MSG_FOLDER_CLASH, nullptr, TEXT_INPUT("%s: --folder %s would give the programs at lines %s and %s one name, %s")},
    {MSG_FOLDER_CLASH_HINT, nullptr, TEXT_INPUT("leave --folder out: each program keeps the folder its text gives it")},
    {MSG_STDIN_TWICE, nullptr, TEXT_INPUT("- (standard input) was given twice: it can be read once")},
    {MSG_STDIN_PASSCODE, nullptr, TEXT_INPUT("the passcode file %s is standard input, which - reads as a file")},
    {MSG_STDIN_PASSCODE_HINT, nullptr,
     TEXT_INPUT("give the passcode with -c PASS or VELL92P_PASSCODE, or the file by its name")},
    {MSG_STDIN_IN_PLACE, nullptr, TEXT_INPUT("standard input (-) cannot be replaced in place")},
    {MSG_STDIN_NO_FILE_NAME, nullptr, TEXT_INPUT("-: the variable's name, %s, cannot name a file")},
    {MSG_STDIN_OUTPUT_HINT, nullptr, TEXT_INPUT("give -o FILE or -o -")},
    {MSG_HINT_STDIN_ONCE, nullptr, TEXT_INPUT("give - once")},
};

// Whether a table's n rows stand in the order of their keys, one for each.
template <class Row, std::size_t N>
constexpr bool in_key_order(const Row (&table)[N], int n)
{
    // The count is compared first, which also keeps the loop below within the table. A missing row
    // and a surplus row both fail here.
    if (static_cast<int>(N) != n)
        return false;
    // Each id has to equal its index, so a gap, a duplicate or a swap is found at the first row
    // out of place: with rows 3 and 4 exchanged, the check fails at i = 3.
    for (int i = 0; i < n; i++)
        if (table[i].id != i)
            return false;
    return true;
}

// Needed because words_of never compares ids: with a row out of place the program would still
// build and run, but say another message's words.
static_assert(in_key_order(rows, MSG_COUNT), "a row for every message, in the order of their keys");

// What the program carries of the rows, made while compiling (the keys
// above only check the rows' order): their words one row after another,
// each row ended by a NUL, and in a row whose subcommand words differ, the
// classic syntax's first, then SPLIT and the subcommands'.  A row is found
// by counting the NULs before it: a few thousand bytes, once a sentence.
constexpr char SPLIT = '\x01';

// A strlen that can run while compiling, which std::strlen is not guaranteed to do. The text must
// not be null; a null reaching it in a constant expression stops the build.
constexpr std::size_t text_length(const char* text)
{
    std::size_t n = 0;
    while (text[n] != '\0')
        n++;
    return n;
}

// Decides the layout of a row in the pool. pool_length and pool_of_rows both ask it, and they have
// to agree, or the array's size would not fit what is written into it. It looks at the pointers
// alone: two texts with equal words still count as two.
constexpr bool has_two_texts(const message_row& r)
{
    return r.classic != nullptr && r.subcommand != nullptr;
}

// The text that opens the row in the pool: the classic one where there is one, else the
// subcommands'. This is how a syntax without words of its own comes to use the other's. A row with
// both texts null would yield null here and fail to compile in text_length.
constexpr const char* first_text(const message_row& r)
{
    return r.classic != nullptr ? r.classic : r.subcommand;
}

// Counts exactly the bytes that pool_of_rows writes, so any change to a row's layout must be made
// in both.
constexpr std::size_t pool_length()
{
    std::size_t n = 0;
    // Each text costs its length and one ending byte. A row with one text of 5 characters takes 6
    // bytes; a row with texts of 5 and 3 characters takes 5 + 1 + 3 + 1 = 10, its two ending bytes
    // being SPLIT and NUL.
    for (const message_row& r : rows)
        n += text_length(first_text(r)) + 1 + (has_two_texts(r) ? text_length(r.subcommand) + 1 : 0);
    return n;
}

// Whether no row's words hold a NUL's or SPLIT's place.
constexpr bool split_free()
{
    // Goes through both columns of each row and passes over a null one by the test in the loop's
    // condition. Only the table's own words matter here: arguments are put in after the row has
    // been split, so they may hold this byte.
    for (const message_row& r : rows)
        for (const char* t : {r.classic, r.subcommand})
            for (std::size_t i = 0; t != nullptr && t[i] != '\0'; i++)
                if (t[i] == SPLIT)
                    return false;
    return true;
}

// Without this, a stray split byte in a row would cut it in the wrong place: the classic syntax
// would lose the end of its sentence and the subcommands would get only that end.
static_assert(split_free(), "no row's words hold the byte that splits a row");

// Wraps the array in a struct so that a constexpr function can return it by value, which a bare
// array does not allow.
struct message_pool {
    char text[pool_length()];
};

// Copies the text into the pool at n, then the byte that ends it; n is
// moved past them.
constexpr void pooled(message_pool* p, std::size_t* n, const char* text, char end)
{
    // Copies up to the text's own NUL but not the NUL itself, since the byte that ends the text
    // here depends on what follows it in the row.
    for (std::size_t i = 0; text[i] != '\0'; i++)
        p->text[(*n)++] = text[i];
    p->text[(*n)++] = end;
}

// Lays the rows out in table order. That order is all that links a key to its words afterwards, as
// the ids are not stored in the pool.
constexpr message_pool pool_of_rows()
{
    // The braces zero the array: before C++20 a constexpr function may not leave a variable
    // uninitialized.
    message_pool p{};
    std::size_t n = 0;
    for (const message_row& r : rows) {
        // The ending byte tells the reader what comes next: SPLIT says that the subcommands' words
        // follow in the same row, NUL says that the row is over.
        pooled(&p, &n, first_text(r), has_two_texts(r) ? SPLIT : '\0');
        if (has_two_texts(r))
            pooled(&p, &n, r.subcommand, '\0');
    }
    return p;
}

// Being constexpr, the pool is filled while compiling, and a write past the end of its array would
// be a compile error, so a pool_length that counts too little cannot go unnoticed.
constexpr message_pool pool = pool_of_rows();

// row_starts narrows each offset to uint16_t. In a longer pool the offsets past 65535 would wrap
// around and point into earlier rows.
static_assert(sizeof pool.text <= 0xFFFF, "a row's start fits in 16 bits");

// Where each row begins in the pool, found in one pass the first time a
// message is asked for (a run may ask for one per variable).
const uint16_t* row_starts()
{
    // Kept across calls, so the pool is walked once and later lookups are a plain array access.
    static uint16_t starts[MSG_COUNT];
    static bool found = false;
    if (!found) {
        std::size_t at = 0;
        for (int i = 0; i < MSG_COUNT; i++) {
            // The cast loses nothing, as the assertion above bounds the pool's length. Rows of 5
            // and 3 characters at the front of the pool would give the starts 0, 6 and 10.
            starts[i] = static_cast<uint16_t>(at);
            // strlen counts SPLIT like any other character, so one step passes a row's two texts
            // together; the 1 added is for the row's NUL.
            at += std::strlen(pool.text + at) + 1;
        }
        // Set only once the whole table is filled, so later calls skip the walk and return
        // finished offsets.
        found = true;
    }
    return starts;
}

// The row's words in the syntax's: where they begin, and how long they are.
std::size_t words_of(int id, int syntax, const char** text)
{
    // The id is used unchecked as an index, so it must be from 0 to MSG_COUNT - 1.
    const char* p = pool.text + row_starts()[id];
    const char* const split = std::strchr(p, SPLIT); // (it stops at the row's NUL)
    // A row without a split has one text, which serves both syntaxes. In a row with two, the
    // classic syntax takes the part before the split, and any other syntax value gets the part
    // after it.
    if (split == nullptr || syntax == SYNTAX_CLASSIC) {
        *text = p;
        // The length has to be returned along with the pointer because the classic half of a split
        // row ends in SPLIT, not NUL: used as a C string it would run on into the subcommands'
        // words.
        return split != nullptr ? static_cast<std::size_t>(split - p) : std::strlen(p);
    }
    *text = split + 1;
    return std::strlen(split + 1);
}

// Named once because two outcomes share it: a variable stored as text and one in neither form read
// the same in the classic syntax.
const char classic_not_tokenized[] = "in text form (run it on the calculator and then resend it)";

// One outcome for one variable, worded for both syntaxes. Unlike in message_row, neither text may
// be null, since variable_message builds a std::string straight from it; an outcome whose words
// come wholly from the clause has an empty string instead.
struct variable_row {
    // Must equal the row's index, as in the message table, because variable_message indexes the
    // rows by key.
    int id;
    const char* classic;
    const char* subcommand;
    // None is written as -1 and not 0, because 0 is a real key: that of MSG_TOO_LARGE, the first
    // row of the table above.
    int classic_clause; // a message of the table above that follows, or -1
    int subcommand_clause;
};

// Each syntax has its own clause because the two may split a sentence differently. For
// VAR_MSG_BAD_PASSCODE the classic words are complete, while the subcommands say "stays locked: "
// and take the rest from MSG_BAD_PASSCODE. A clause is joined on directly, so the words before it
// must carry their own colon and space, and the clause itself may hold no %s, as it is asked for
// without arguments.
constexpr variable_row variable_rows[] = {
    {VAR_MSG_NO_BLOCK, "not protected", "is not protected", -1, -1},
    {VAR_MSG_BAD_PASSCODE, "its lock block carries another passcode", "stays locked: ", -1, MSG_BAD_PASSCODE},
    {VAR_MSG_TOO_LARGE, "too large: ", "is too large to protect: ", MSG_TOO_LARGE, MSG_TOO_LARGE},
    {VAR_MSG_NO_ROOM, "", "cannot be protected: ", MSG_NO_ROOM, MSG_NO_ROOM},
    {VAR_MSG_NO_MEMORY, "", "could not be changed: out of memory; nothing was saved", MSG_NO_MEMORY, -1},
    {VAR_MSG_NOT_PROGRAM, "not a program or function", "is not a %s program or function", -1, -1},
    {VAR_MSG_TEXT_FORM, classic_not_tokenized, "is stored as text: run it once on the calculator and send it again",
     -1, -1},
    // The classic syntax has always told it as text.
    {VAR_MSG_NO_FORM, classic_not_tokenized,
     "is in neither form: its last byte does not mark it as text, and it does not begin with the end marker of a "
     "tokenized body",
     -1, -1},
    {VAR_MSG_NOT_LAID_OUT, "no Prgm/Func at its top (its end is not laid out as a tokenized program's end)",
     "has no Prgm/Func at its top: its end is not laid out as a tokenized program's end", -1, -1},
    {VAR_MSG_NO_FUNC, "no Func command at its top (a one-line function)",
     "has no Func command below its top: a one-line function cannot be protected (write it as Func ... EndFunc)",
     -1, -1},
    {VAR_MSG_NO_PRGM, "no Prgm command at its top", "has no Prgm command below its top", -1, -1},
};

// A row out of place would report the wrong outcome for a variable, with nothing at run time to
// show it.
static_assert(in_key_order(variable_rows, VAR_MSG_COUNT), "a row for every outcome, in the order of their keys");

} // namespace

// Returns the row's words in the given syntax with each %s replaced by the next argument. With
// MSG_CHANGED and the words "prog" and "un" the result is "The TI-92+ variable called prog has
// been unprotected." To get "protected" a caller passes an empty word and does not leave it out,
// or any later arguments would move up one place.
std::string message(int id, int syntax, std::initializer_list<message_word> args)
{
    const char* text = nullptr;
    const std::size_t length = words_of(id, syntax, &text);
    std::string out;
    auto arg = args.begin();
    for (const char* p = text; p != text + length; p++) {
        // Only the exact pair %s is a place to fill; a percent sign before any other character is
        // copied. The end is tested before p[1] is read, so a percent sign at the end of the
        // classic words is not paired with what follows the split. Once the arguments are used up,
        // a further %s stays in the text as it is, and surplus arguments are ignored.
        if (p[0] == '%' && p + 1 != text + length && p[1] == 's' && arg != args.end()) {
            // The argument goes to the output and is not scanned again, so a file name that itself
            // contains %s comes out unchanged and takes no other argument's place.
            out.append(arg->text, arg->size);
            arg++;
            // Steps over the s; the loop's own p++ has yet to step over one more character.
            p++;
        } else {
            out += *p;
        }
    }
    return out;
}

// Chooses the outcome's key from two results. The step is asked first, as it tells how an attempt
// at the change ended; the refusal, which tells why a variable was not fit for it, counts only
// when the step is none of those listed.
int variable_message_key(int step, int refusal, uint8_t type)
{
    switch (step) {
    case STEP_NO_BLOCK:
        return VAR_MSG_NO_BLOCK;
    case STEP_BAD_PASSCODE:
        return VAR_MSG_BAD_PASSCODE;
    case STEP_TOO_LARGE:
        return VAR_MSG_TOO_LARGE;
    case STEP_NO_ROOM:
        return VAR_MSG_NO_ROOM;
    case STEP_NO_MEMORY:
        return VAR_MSG_NO_MEMORY;
    // Any other step names no outcome of its own, so the refusal below decides.
    default:
        break;
    }
    switch (refusal) {
    case NOT_PROGRAM:
        return VAR_MSG_NOT_PROGRAM;
    case TEXT_FORM:
        return VAR_MSG_TEXT_FORM;
    case NO_FORM:
        return VAR_MSG_NO_FORM;
    case NOT_LAID_OUT:
        return VAR_MSG_NOT_LAID_OUT;
    default:
        // What remains is a top without the right command below it, and the variable's type says
        // which command is missing: Func for TYPE_FUNCTION, Prgm for any other type.
        return type == TYPE_FUNCTION ? VAR_MSG_NO_FUNC : VAR_MSG_NO_PRGM;
    }
}

// Joins the outcome's words and its clause, if it has one. In the classic syntax VAR_MSG_NO_MEMORY
// has no words before its clause, and MSG_NO_MEMORY has only subcommand words, so the fallback in
// the pool makes the whole text "out of memory".
std::string variable_message(int key, int syntax, const std::string& model)
{
    // The key is not checked against the table, so it must be one that variable_message_key can
    // return, or another from 0 to VAR_MSG_COUNT - 1.
    const variable_row& r = variable_rows[key];
    std::string text = syntax == SYNTAX_CLASSIC ? r.classic : r.subcommand;
    const std::string::size_type at = text.find("%s");
    // Only the first %s is replaced, which is enough as no row holds more than one. The model
    // matters only to the subcommands' words for VAR_MSG_NOT_PROGRAM; with the other rows it is
    // ignored.
    if (at != std::string::npos)
        text.replace(at, 2, model);
    // Added after the model has been put in, so the replacement above never touches the clause's
    // words.
    const int clause = syntax == SYNTAX_CLASSIC ? r.classic_clause : r.subcommand_clause;
    return clause < 0 ? text : text + message(clause, syntax);
}

// Words the reason for a failed save. Most results have one text for both syntaxes; only the
// terminal's differs, since the subcommands can point to -f. The error number is read only when
// the save result is none of those listed.
std::string save_message(int save, int err, int syntax)
{
    switch (save) {
    case VAR_SAVE_TOO_LARGE:
        return message(MSG_FIELD_FULL, syntax);
    case VAR_SAVE_FILE_TOO_LARGE:
        return message(MSG_FILE_TOO_LARGE, syntax);
    case VAR_SAVE_TWICE:
        return message(MSG_WRITTEN_TWICE, syntax);
    case VAR_SAVE_TERMINAL:
        return message(MSG_TERMINAL, syntax);
    case VAR_SAVE_REPLACES_TEXT:
        return message(MSG_REPLACES_TEXT, syntax);
    case VAR_SAVE_STREAM_IS_INPUT:
        return message(MSG_STREAM_IS_INPUT, syntax);
    default:
        // ENXIO is what POSIX systems give when a FIFO is opened for writing without blocking and
        // no process has it open for reading, so it gets a sentence of its own in place of the
        // general text for the error.
        return err == ENXIO ? message(MSG_FIFO, syntax) : error_text(err);
    }
}

// Says why a name is refused, in the subcommands' words. For the name 9a given with --name, the
// digit check gives "'9a' (--name) is not a name the calculator can hold: it begins with a digit".
std::string name_refused(const std::string& name, const std::string& from, int check)
{
    // Indexed by distance from NAME_EMPTY, so the order here must follow the name check's result
    // codes, which have to be consecutive from NAME_EMPTY on.
    static const int why[] = {MSG_NAME_EMPTY, MSG_NAME_TOO_LONG, MSG_NAME_DIGIT_FIRST, MSG_NAME_BAD_CHARACTER,
                              MSG_NAME_RESERVED};
    const int at = check - NAME_EMPTY;
    // A code outside the five leaves the problem empty and does not read past the array; the
    // sentence then ends after its colon. A code added to the name check needs both an entry above
    // and a higher bound here.
    const std::string problem = at >= 0 && at < 5 ? message(why[at], SYNTAX_SUBCOMMAND) : std::string();
    return message(MSG_NAME_REFUSED, SYNTAX_SUBCOMMAND, {name, from, problem});
}
