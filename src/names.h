// The names the calculator can hold, for a variable or a folder given on the
// command line: 1 to 8 characters of its character set, the first not a
// digit; letters (a-z, and the Greek and Latin-1 letters it allows in
// names), digits and _; not one of the names it keeps for itself (its
// system variables and the names of its built-in functions and commands).
// A-Z and the Latin-1 capitals are stored in lower case, as it stores them.
#ifndef VELL92P_NAMES_H
#define VELL92P_NAMES_H

#include <cstdint>
#include <string>

enum {
    NAME_OK = 0,
    NAME_EMPTY,
    NAME_TOO_LONG,      // more than 8 characters
    NAME_DIGIT_FIRST,
    NAME_BAD_CHARACTER, // one it does not allow in names (a space, a sign, ...)
    NAME_RESERVED,      // one it keeps for itself
};

// Checks the UTF-8 text; *field gets the name as stored (8 bytes in the
// calculator's characters, NUL-padded), where it can be held.
int name_check(const std::string& utf8, char field[8]);

// (Why a name cannot be held is told in the messages' table: name_refused
// of messages.h.)

// Calculator characters (bytes) with A-Z and the Latin-1 capitals in lower
// case, as the calculator stores names.
std::string name_fold(const std::string& ti);
uint8_t name_fold_byte(uint8_t b);
// The same, for tables made as the program is compiled.
constexpr uint8_t name_fold_rule(uint8_t b)
{
    return (b >= 'A' && b <= 'Z') || (b >= 0xC0 && b <= 0xDE && b != 0xD7) ? static_cast<uint8_t>(b + 0x20) : b;
}

// Whether the calculator allows its character b in names, b already folded
// to lower case (digits aside, which may not come first).
bool name_letter(uint8_t b);

// Whether the UTF-8 text is a name the calculator keeps for itself, folded
// to lower case.
bool name_reserved(const std::string& utf8_lower);

#endif
