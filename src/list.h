// list: every program and function of a file as text.  A protected program
// is shown only where the passcode opens every block it carries, and then
// without them; the file is never changed.  Prints nothing; the driver
// prints what this returns.
#ifndef VELL92P_LIST_H
#define VELL92P_LIST_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "cmdline.h"
#include "run.h"

struct ti9x_file;

// What came of one variable.
enum {
    LV_LISTED = 0,
    LV_NOT_PROGRAM, // another type, or not ending as a program: named and skipped
    LV_PROTECTED,   // it carries lock blocks that no passcode given opens
    LV_UNLISTABLE,  // its body cannot be read: problem and at say where
    LV_NO_MEMORY,
};

struct list_var {
    char folder[8];
    char name[8];
    uint8_t type = 0;
    int what = LV_LISTED;
    int lock_blocks = 0;
    int problem = 0; // LIST_* of listing.h
    long at = -1;    // the byte index of the data where it failed
    std::string text; // the listing, in the style asked for
    int status = 0;
};

struct list_result {
    run_result file;             // the load: status, why, model, missing
    bool needs_passcode = false; // a protected program met with no passcode to try
    std::size_t listed = 0;
    std::vector<list_var> vars;
};

// Lists the chosen variables of a loaded file into r (whose file part holds
// the load).  passcode: 8 bytes and a NUL, or null where none has been had
// yet (protected programs are then refused, and needs_passcode set);
// none_to_be_had: none can be (they end with VELL_USAGE then).
void list_chosen(const request& rq, const ti9x_file& file, const std::vector<std::size_t>& chosen,
                 const uint8_t* passcode, bool none_to_be_had, list_result* r);

// Loads the file and lists its chosen variables.  passcode: 8 bytes and a NUL, or
// null where none has been had yet (protected programs are then refused,
// and needs_passcode set).
list_result list_file(const request& rq, const std::string& filename, const uint8_t* passcode);

// For info: whether the variable's program can be listed, its blocks taken
// out unread; LISTED or the LIST_* problem, and where.
int list_check(const ti9x_file& file, std::size_t entry, long* at);

#endif
