// The command line, turned into one request: what to do, on which files,
// where to write, with which passcode and names.  Two syntaxes feed it: the
// classic one (the file name first, then slash switches) and the one of
// subcommands with options (vell92p protect|unprotect|info|list [options]
// FILE...), chosen by the first word: classic_syntax.cpp and
// subcommand_syntax.cpp.  Knows nothing of files.
#ifndef VELL92P_CMDLINE_H
#define VELL92P_CMDLINE_H

#include <cstdint>
#include <string>
#include <vector>

enum {
    ACT_RUN = 0,     // protect or unprotect the files
    ACT_INFO,        // tell what each file holds
    ACT_LIST,        // show each program's source
    ACT_TOKENIZE,    // a program's text to a variable file
    ACT_INFO_USAGE,  // --info with no file
    ACT_VERSION,     // print the version
    ACT_HELP,        // the help screen, asked for by name: status 0
    ACT_USAGE,       // banner and help screen: status 1
    ACT_ERROR,       // a command line that cannot be run: error and hint say why
};

enum { SYNTAX_CLASSIC = 0, SYNTAX_SUBCOMMAND = 1 };

// When list colours its output (--color).
enum {
    COLOR_AUTO = 0, // on a terminal, unless NO_COLOR is set or TERM is dumb
    COLOR_ALWAYS,
    COLOR_NEVER,
};

// Where the passcode comes from (the subcommands' syntax; the classic one
// has it on the command line or uses the built-in one).
enum {
    PASS_GIVEN = 0,   // on the command line (or the built-in one, classic)
    PASS_FILE,        // the first line of passcode_file
    PASS_ASK,         // VELL92P_PASSCODE, else a prompt on the terminal
    PASS_DEFAULT,     // the built-in one, asked for by name
};

struct request {
    int action = ACT_RUN;
    int syntax = SYNTAX_CLASSIC;
    bool json = false;      // info as JSON
    bool graphlink = false; // list in the link software's export text
    int color = COLOR_AUTO; // list: COLOR_*
    std::string model;      // tokenize: --model (89, 92p or 92); empty: none given
    bool unprotect = false;
    std::vector<std::string> files;
    std::string output;     // empty: none was named
    std::string output_dir; // -d
    bool in_place = false;
    bool force = false;     // replace files that exist
    bool quiet = false;
    uint8_t passcode[9] = {}; // 8 bytes, NUL-padded, and a NUL
    // Unprotect and list try this one too, where a file may have been locked
    // with the same text in the other form: the UTF-8 bytes that the classic
    // syntax and earlier versions store, or the calculator's characters.
    uint8_t passcode_alt[9] = {};
    bool has_alt = false;
    int passcode_source = PASS_GIVEN;
    std::string passcode_file;
    bool rename = false;    // a new variable name is given
    bool refolder = false;  // a new folder name is given
    char name[8] = {};      // NUL-padded, no NUL when all 8 are used
    char folder[8] = {};
    std::vector<std::string> only; // the variables chosen (name or folder\name); empty: all
    std::string error;      // ACT_ERROR: what is wrong, naming it
    bool no_file = false;   // ACT_ERROR: no file was given, and nothing else was wrong before
    std::string hint;       // and what to do instead, in one line
    std::vector<std::string> warnings; // what the classic syntax ignored or cut short
};

// The command line in whichever syntax its first word chooses.
request parse_command_line(int argc, char** argv);

// The subcommands' syntax: protect, unprotect, info, list and tokenize, then options and
// files in any order ("--" ends the options).  A file named like a
// subcommand is given as ./protect.
bool is_subcommand(const char* word);
request parse_subcommand(int argc, char** argv);

// The classic command line: the file name first, then slash switches.
// Every argument counts as that syntax has always read it.
request parse_classic(int argc, char** argv);

// An 8-byte field from text: its first 8 characters, NUL-padded, with no
// terminator when all 8 are used.
void set_field(char field[8], const char* text);

// The COLOR_* that --color's argument (--color alone: null) names; -1 for
// none.
int color_when(const char* value);

// The built-in passcode (8 bytes and a NUL).
void default_passcode_into(uint8_t passcode[9]);

#endif
