// One file through the lock step: load it, check it, step each variable
// (check, protect or unprotect, rename), save it once, and tell what came of
// each.  A one-entry file is a file of one variable: every file goes the same
// way.  Prints nothing; the report is made from what this returns.
#ifndef VELL92P_RUN_H
#define VELL92P_RUN_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "cmdline.h"
#include "file_io.h"
#include "ti9x.h"

// What came of one variable.
enum {
    STEP_CHANGED = 0,  // protected or unprotected (and renamed)
    STEP_REFUSED,      // cannot be changed: refusal says why (classify.h)
    STEP_NO_BLOCK,     // unprotect: it carries no lock block
    STEP_BAD_PASSCODE, // unprotect: its newest block carries another passcode
    STEP_TOO_LARGE,    // protect: with the block it would pass the data a variable can hold
    STEP_NO_ROOM,      // protect: its top is the start of its data
    STEP_NO_MEMORY,    // the splice found no memory
};

struct var_outcome {
    char folder[8];     // as read
    char name[8];
    char new_folder[8]; // as saved
    char new_name[8];
    uint8_t type = 0;
    long top = -1;
    int lock_blocks = 0; // the blocks it carried before the step
    int step = STEP_REFUSED;
    int refusal = 0;
    int status = 0;     // the status a file of this variable alone ends with
    bool checksum_ok = true;
    bool tokenized = false;      // protect: stored as text, tokenized first
    std::string tokenize_error;  // stored as text, and why its text did not tokenize
};

// How far the file got.
enum {
    FILE_LOADED = 0,
    FILE_NOT_READ,  // cannot be loaded: why says why
    FILE_BROKEN,    // its table or blocks do not hold together: parse says how
    FILE_FOREIGN,   // a signature of another calculator
    FILE_NO_SUCH_VARIABLE, // --only names a variable the file does not hold: missing says which
};

struct run_result {
    int status = 0;
    int load = FILE_LOADED;
    file_read_error why;
    int parse = 0;
    std::size_t variables = 0;  // in the file
    bool group = false;         // more than one: reported variable by variable
    std::vector<var_outcome> outcomes;
    std::size_t changed = 0;
    std::size_t still_locked = 0; // unprotect: programs whose block carries another passcode
    std::string missing;          // a variable asked for with --only that the file does not hold
    const char* model = nullptr;  // TI-89, TI-92 Plus, TI-92, where the signature says
    std::string signature;        // as stored, up to its first NUL
    std::string output;         // where it was saved, or was to be
    int save = 0;               // VAR_SAVE_* of a save that failed
    int save_err = 0;
    std::string save_copy;      // where the complete result was kept when the output was damaged
    file_id saved_id;           // the file the save left at the output, where it tells
    bool from_text = false;     // the file was a program's text, tokenized first
    std::string text_error;     // and why it did not tokenize (its place, the line, a caret)
    std::string text_hint;      // and what to do instead, where there is one
};

struct ti9x_file;

// Loads the file; false, with the status and why set, where it cannot go on
// (not read, broken, or another calculator's).  The one loader of every
// subcommand; read, where not empty, is the file as already read whole (let
// go of once loaded).
bool run_load(const std::string& filename, ti9x_file* file, run_result* r, const ti9x_read_result* read = nullptr);

// The loader of info, list and protect: a program's text, tokenized, or
// else a variable file by run_load (the page's module, which tokenizes
// nothing, uses run_load); *text says which (TEXT_* of tokenize_file.h), *t
// what came of the text.
struct tokenize_outcome;
bool run_open(const request& rq, const std::string& filename, ti9x_file* file, run_result* r, tokenize_outcome* t,
              int* text);

// The variables the request chooses (all without --only), in the file's
// order; false, with the status set, where a name asked for is not there.
bool run_choose(const ti9x_file& file, const request& rq, std::vector<std::size_t>* chosen, run_result* r);

// Whether the run saved its file.
bool run_saved(const run_result& r);

// Where a result goes: a file by its name (which, unless may_replace, must
// not exist yet), or an open stream, where it stands (stream not -1).
struct run_output {
    std::string name;
    bool may_replace = true;
    int stream = -1;
    int refused = 0; // VAR_SAVE_*: the save is refused for this reason, nothing written
    // Whether the file read (as the load found it) is one the run has
    // written, asked of written_by once loaded: its save is then refused
    // (VAR_SAVE_TWICE).  Null: nothing to ask.
    bool (*written)(const file_id& read, const void* written_by) = nullptr;
    const void* written_by = nullptr;
};

// Runs the request on one file, saving the result where out says.  In a
// batch (file_batch_begin) the save may be held: run_pending then tells so,
// and the result is not saved until run_settle gives it what became of it
// (a VAR_SAVE_* result).
run_result run_file(const request& rq, const std::string& filename, const run_output& out);
bool run_pending(const run_result& r);
void run_settle(run_result* r, int save, const file_save_error& why);

#endif
