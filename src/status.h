// The exit statuses of the tool, one for each way a run can end; the steps
// compute them and the driver returns them.
#ifndef VELL92P_STATUS_H
#define VELL92P_STATUS_H

// Exit statuses.
enum {
    VELL_OK = 0,          // protected or unprotected, and saved
    VELL_HELP = 1,        // help screen shown
    VELL_NOT_PROGRAM = 2, // cannot be loaded, or not a program or function
    VELL_NOT_TOKENIZED = 3,
    VELL_NO_TOP = 4,        // no Prgm/Func at the top
    VELL_NOT_PROTECTED = 5, // unprotect: no lock block
    VELL_BAD_PASSCODE = 6,  // unprotect: the passcode does not match
    VELL_SAVE_FAILED = 7,
    VELL_SPLICE_FAILED = 8, // too large for the block, or out of memory
    VELL_GROUP_RENAME = 9,  // /V or /F given for a group of several variables
    VELL_USAGE = 10,        // a command line that cannot be run, or no passcode to be had
    VELL_STILL_LOCKED = 11, // unprotect: saved, but some programs' blocks carry another passcode
    VELL_NOT_LISTED = 12,   // list: a program's body cannot be read
    VELL_NOT_TOKENIZED_TEXT = 13, // tokenize: the text does not read as a program or function
};

#endif
