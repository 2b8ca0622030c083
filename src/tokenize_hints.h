// What to write instead, for the tokenizer's refusals: the characters a
// computer's keyboard or editor puts where the calculator has others (smart
// quotes, dashes, spaces that do not break, ᴇ for its exponent), the signs
// of text that are none of its operators (× ÷ ²), and operators spelt in
// ASCII (->, >=, <=, <>, /=).  Sentences only: the reading of the text is
// not changed by them, and nothing is guessed.
#ifndef VELL92P_TOKENIZE_HINTS_H
#define VELL92P_TOKENIZE_HINTS_H

#include <cstdint>

// For a code point the calculator has no character for: what it is and
// what to write instead ("a typographic quote; write \""), or null.
const char* look_alike_hint(long code_point);

// The refusal for one of the calculator's own characters that is no
// operator where it stands (× ÷ ² ³), or null.
const char* not_an_operator(uint8_t ti_char);

// The refusal for the two characters a and b, where they spell an
// operator of the calculator in ASCII (-> for →), in the text's style (the
// link software's export writes \->\); null where they spell none.
const char* ascii_operator(uint8_t a, uint8_t b, bool graphlink);

#endif
