// The lock block: where a program's top is, putting the block in below it
// with a scrambled passcode, finding it again, checking it and taking it out.
// Works on a variable's data in a ti92p_var, whatever file it came from, and
// changes it only through the record's splices; knows nothing of files and
// prints nothing.
#ifndef VELL92P_LOCK_H
#define VELL92P_LOCK_H

#include <cstddef>
#include <cstdint>

struct ti92p_var;

enum : std::size_t { LOCK_LEN = 96 };

// The variable's type byte: a program or a function.
enum : uint8_t { TYPE_PROGRAM = 0x12, TYPE_FUNCTION = 0x13 };

// Tokenized form: the end marker 0xE9 first, and the flag byte last without
// the text-form bit 0x08.
bool lock_is_tokenized(const uint8_t* value, std::size_t size);

// The top as the calculator finds a body: from the end, past the three
// trailer bytes and over the parameters (one-letter tags, and names between
// 00 bytes skipped whole, whatever they hold), to the end tag 0xE5.  Its
// index, or -1 where the bytes are not as a tokenized program ends.
long lock_walk_top(const ti92p_var& var);

// Below the top stands the command for the variable's type: Prgm for a
// program, Func for a function (either, for any other type).
bool lock_has_command(const ti92p_var& var, long top, uint8_t type);

// Where the byte scan of earlier versions put the top: the first byte from the
// end, at index 2 or above, that is 0xE5 or sits above an 0xE4.  -1 for none.
// Only unprotect still looks there, for files protected by those versions.
long lock_old_top(const ti92p_var& var);

// Protect: the block with the passcode (8 bytes, NUL-padded, and a NUL) goes
// in two bytes below the top.  The splice's VAR_SPLICE_* result.
int lock_protect(ti92p_var& var, long top, const uint8_t passcode[9]);

// Results of lock_unprotect, besides 0 for done.
enum {
    UNLOCK_NO_BLOCK = 1,     // no intact block where one belongs
    UNLOCK_BAD_PASSCODE = 2, // a block, but with another passcode
    UNLOCK_SPLICE = 3,       // the splice failed (no memory)
};

// Unprotect: the newest block sits 96 bytes below where protect would put one
// (it moved the top up by its length).  top is lock_walk_top's result; the
// place the old scan gives is tried too, where the block's fixed bytes all
// match there.  0 once the block is out, else UNLOCK_*.  A null passcode
// takes the block out unchecked (for a look at the program, never saved).
int lock_unprotect(ti92p_var& var, long top, const uint8_t passcode[9]);

// lock_unprotect with the passcode, and where its block carries another,
// with alt (where not null): the same text in another form.
int lock_unprotect_either(ti92p_var& var, long top, const uint8_t passcode[9], const uint8_t* alt);

// Whether the variable carries a block where unprotect would look, whatever
// its passcode; and how many are stacked there.
int lock_count_blocks(const ti92p_var& var, long top);

#endif
