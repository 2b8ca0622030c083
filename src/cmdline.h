// The command line, turned into one request: what to do, on which files,
// where to write, with which passcode and names.  Knows nothing of files.
#ifndef VELL92P_CMDLINE_H
#define VELL92P_CMDLINE_H

#include <cstdint>
#include <string>
#include <vector>

enum {
    ACT_RUN = 0,     // protect or unprotect the files
    ACT_INFO,        // tell what each file holds
    ACT_INFO_USAGE,  // --info with no file
    ACT_VERSION,     // print the version
    ACT_HELP,        // banner and help screen, asked for by name: status 0
    ACT_USAGE,       // banner and help screen: status 1
};

struct request {
    int action = ACT_RUN;
    bool json = false;      // --info --json
    bool unprotect = false;
    std::vector<std::string> files;
    std::string output;     // empty: none was named
    uint8_t passcode[9] = {}; // 8 bytes, NUL-padded, and a NUL
    bool rename = false;    // a new variable name is given
    bool refolder = false;  // a new folder name is given
    char name[8] = {};      // NUL-padded, no NUL when all 8 are used
    char folder[8] = {};
};

// The classic command line: the file name first, then slash switches.
// Every argument counts as that syntax has always read it.
request parse_classic(int argc, char** argv);

// An 8-byte field from text: its first 8 characters, NUL-padded, with no
// terminator when all 8 are used.
void set_field(char field[8], const char* text);

#endif
