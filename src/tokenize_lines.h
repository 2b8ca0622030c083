// The tokenizer's lines: one line of the text in the calculator's
// characters, with the column of the text each character came from.  Shared
// by the reading of the text (tokenize_text.cpp) and the parser
// (tokenize.cpp).
#ifndef VELL92P_TOKENIZE_LINES_H
#define VELL92P_TOKENIZE_LINES_H

#include <cstdint>
#include <string>
#include <vector>

struct ti_line {
    std::string ti;             // the calculator's characters
    std::vector<uint32_t> col;  // the column (from 1) of each, in the line as given
    std::vector<bool> tab;      // which were a tab in the text (kept as a space)
    uint32_t end_col = 1;       // the column after the last character
    long number = 0;            // the line of the text, from 1
};

// The line (UTF-8, or the link software's ASCII with \name\ escapes) in the
// calculator's characters; false with the column and why where it holds a
// character the calculator has not, or an escape that reads two ways.
bool decode_line(const std::string& text, bool graphlink, ti_line* out, uint32_t* bad_col, std::string* why);

#endif
