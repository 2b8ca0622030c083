// What one variable of a file is, for the lock step and for --info: a program
// or function or not, its form, its top, the lock blocks it carries, whether
// its checksum matches; and so whether protect or unprotect can change it,
// and if not, why.  One reading serves the run and --info alike.  Prints
// nothing and knows nothing of files.
#ifndef VELL92P_CLASSIFY_H
#define VELL92P_CLASSIFY_H

#include <cstddef>
#include <cstdint>

struct ti9x_file;

// The form of a program's body: tokenized (the end marker 0xE9 first and
// the text-form bit 0x08 of its last byte clear), text (that bit set), or
// neither (the bit clear, but no 0xE9 first).
enum { FORM_NONE = 0, FORM_TOKENIZED, FORM_TEXT };

struct var_class {
    uint8_t type = 0;
    uint8_t attribute = 0;
    std::size_t size = 0;      // data bytes as the calculator holds them
    bool ends_as_program = false; // at least two data bytes, the last one 0xDC
    bool program_type = false; // its type byte says program or function
    bool alone = false;        // its file's only variable: taken as a program whatever its type byte
    bool program = false;      // a program or function to every step: ends as one, and alone or of that type
    int form = FORM_NONE;      // of a program's body
    bool tokenized = false;    // form is FORM_TOKENIZED
    long top = -1;             // the top the program's end gives, -1 for none
    bool command = false;      // Prgm or Func (as the type asks) below that top
    bool old_top = false;      // a top where the byte scan of earlier versions found one
    int lock_blocks = 0;       // lock blocks stacked at the top
    bool checksum_ok = false;
};

// Reads the variable's entry and block; one rule for every step.
var_class classify(const ti9x_file& file, std::size_t entry);

// What the run says of a variable, besides CAN_CHANGE: the status a file of
// that variable alone ends with, and the detail of why.
enum {
    CAN_CHANGE = 0,
    NOT_PROGRAM,   // not a program or function: no 0xDC at its end, or (in a group) another type
    TEXT_FORM,     // a program or function in text form
    NO_FORM,       // in neither form: not marked as text, and no end marker first
    NOT_LAID_OUT,  // tokenized, but its end is not laid out as a program's end
    NO_COMMAND,    // tokenized, with no Prgm/Func command below its top
};

// Whether protect (unprotect when unprotect is set) can go on with the
// variable.
int class_refusal(const var_class& c, bool unprotect);

// The exit status that a refusal of class_refusal ends a one-variable run
// with.
int refusal_status(int refusal);

#endif
