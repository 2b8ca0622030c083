// The tokenizer's lines: one line of the text in the calculator's
// characters (and folded to lower case, for words and names), with the
// column of the text each character came from, worked out only when a
// place is to be told.  A line's characters lie in buffers of the whole
// program, which outlive it.  Shared by the reading of the text
// (tokenize_text.cpp) and the parser (tokenize.cpp).
#ifndef VELL92P_TOKENIZE_LINES_H
#define VELL92P_TOKENIZE_LINES_H

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

struct ti_line {
    std::string_view ti;     // the calculator's characters
    std::string_view folded; // the same, A-Z and the Latin-1 capitals in lower case
    long number = 0;         // the line of the text, from 1
    std::string_view source; // the line as given
    bool graphlink = false;              // in the link software's characters
    bool has_tab = false;                // a tab stood in it (kept as a space)
    std::size_t strip = 0;               // characters taken off its front (the editor's :)

    // The column (from 1) in the line as given of the character at, or of
    // the end of the line past the last.
    uint32_t column(std::size_t at) const;
    // Whether the character at was a tab in the text.
    bool is_tab(std::size_t at) const { return has_tab && at < ti.size() && map().tab[at + strip]; }

private:
    struct places {
        std::vector<uint32_t> col;
        std::vector<bool> tab;
        uint32_t end = 1;
    };
    mutable std::unique_ptr<places> map_; // null until asked for
    const places& map() const;
};

// The line (UTF-8, or the link software's ASCII with \name\ escapes) in the
// calculator's characters, written at ti and folded (each with room for as
// many bytes as the line has: a character is never longer than its text),
// their count in *n; false with the column and why where it holds a
// character the calculator has not, or an escape that reads two ways.
// The room past the *n characters may be written over, as far as the
// line's length, never further.
bool decode_line(std::string_view text, bool graphlink, char* ti, char* folded, std::size_t* n, bool* has_tab,
                 uint32_t* bad_col, std::string* why);

#endif
