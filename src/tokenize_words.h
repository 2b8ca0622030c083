// The words and signs of the calculator's language, for the tokenizer: the
// tag tables read the other way round, from the text each tag prints to the
// tags that print it.  Data only, made once from the tables the listing
// uses.
#ifndef VELL92P_TOKENIZE_WORDS_H
#define VELL92P_TOKENIZE_WORDS_H

#include <cstdint>
#include <string>
#include <string_view>

#include "tags.h"

struct tag_ref {
    uint8_t table; // TAGS_PRIMARY, TAGS_EXT, TAGS_COMMAND, TAGS_SYSVAR
    uint8_t byte;
    const tag_row& row() const { return tag_of(table, byte); }
};

// A few tags, held in place (a word has at most a handful of each kind).
struct tag_refs {
    tag_ref at[4];
    uint8_t n = 0;
    bool empty() const { return n == 0; }
    const tag_ref& operator[](std::size_t i) const { return at[i]; }
    const tag_ref* begin() const { return at; }
    const tag_ref* end() const { return at + n; }
};

// What a word (in the calculator's characters, folded to lower case) is:
// the functions whose text is the word and "(" (sin, √, sin⁻¹), the
// commands, a system variable, a constant or word operator, a ▸
// conversion.
struct word_meaning {
    tag_refs functions; // primary table first
    tag_refs commands;
    int sysvar = -1;   // its code after 1C
    int constant = -1; // a primary tag (undef, true, false)
    int infix = -1;    // and, or, xor: a primary tag
    bool negation = false; // not
    int conversion = -1;   // ▸DMS and the like: a tag after E3
};

// A cheap hash of a word, for the tables of words and names: its length
// and its first, middle and last bytes (the tables compare the words).
inline uint32_t word_hash(std::string_view key)
{
    const std::size_t n = key.size();
    if (n == 0)
        return 0;
    const uint32_t h = static_cast<uint32_t>(n) << 24 ^ static_cast<uint32_t>(static_cast<uint8_t>(key[0])) << 16 ^
                       static_cast<uint32_t>(static_cast<uint8_t>(key[n / 2])) << 8 ^
                       static_cast<uint32_t>(static_cast<uint8_t>(key[n - 1]));
    return (h ^ h >> 13) * 2654435761u;
}

// The meaning of the word (folded), or null for a word that is none of
// these (a name, then).
const word_meaning* word_lookup(std::string_view folded);

// The longest system variable whose text (folded) the characters at s hold
// that begins with a character that is no letter (Σx², x̅, R², ...), its
// length in *len; -1 for none.
int symbol_sysvar(const std::string& s, std::size_t at, std::size_t* len);

#endif
