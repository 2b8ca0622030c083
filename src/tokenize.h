// A program's or function's text to the bytes the calculator stores for it
// once it has run: the reverse of the listing.  The text is what `list`
// prints (UTF-8, with or without a `:` before each line, LF or CRLF, with or
// without a byte-order mark) or the link software's export (its START92
// envelope, \name\ escapes, either number style), and what people type:
// implied multiplication, command and function words in any case, free
// spacing outside strings and comments.  Works on bytes and prints nothing;
// text it cannot read is refused with its line, column and why, never
// guessed at.
#ifndef VELL92P_TOKENIZE_H
#define VELL92P_TOKENIZE_H

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

// Why a text could not be tokenized, besides TOKENIZED.
enum {
    TOKENIZED = 0,
    TOK_NOT_TEXT,   // not UTF-8, or a character the calculator has not
    TOK_SYNTAX,     // the text does not read as a program or function
    TOK_TOO_LARGE,  // more bytes than a variable holds
};

// What the text leaves open: the trailer's bytes.  Flag 1's bit 0x40 marks
// a program whose locals carry no wrapper; the calculator's own tokenizer
// writes 00 and wraps them.
struct tokenize_trailer {
    uint8_t flag1 = 0x00;
    uint8_t flag2 = 0x01;
    uint8_t in_use = 0x00;
};

enum { TOKENIZE_NO_WRAPPERS = 0x40 };

struct tokenized {
    int status = TOKENIZED;
    long line = 0;           // where it failed: the line of the text given, from 1
    long column = 0;         // and the character in it, from 1
    std::string message;     // what is wrong there
    std::string source_line; // that line as given (UTF-8), for a caret under the place
    bool function = false;   // Func (a one-line function too), else Prgm
    std::vector<uint8_t> data; // the variable's data (after its size), ending in 0xDC
    // Where Exit and Cycle left their displacement 00 00 (the index of its
    // first byte), which the calculator fills when the jump first runs.
    std::vector<std::size_t> unfilled;
    std::size_t lines = 0;   // the program's lines, the parameter line included
};

// One program or function of a text: where its lines begin, and the name,
// folder and file extension the text gives it (UTF-8; empty where it gives
// none).
struct text_program {
    std::string name, folder, extension;
    bool graphlink = false; // the link software's export
    std::size_t first = 0;  // the index of its first line in the text
    std::size_t count = 0;  // and its lines
};

struct text_split {
    int status = TOKENIZED;
    long line = 0, column = 0;
    std::string message, source_line;
    std::unique_ptr<char[]> text;        // a copy of the text, which the lines lie in
    std::vector<std::string_view> lines; // the text's lines, their ends taken off
    std::vector<text_program> programs;
};

// The programs a text holds: one, or several each under its folder\name
// line (as `list` prints a group), or the link software's envelopes.
text_split split_text(const std::string& text);
// The same for the text's size bytes at text, which the split keeps (and
// the lines lie in) instead of a copy; the buffer holds one byte more.
text_split split_text(std::unique_ptr<char[]> text, std::size_t size);

// Tokenizes one program of the split text.
tokenized tokenize_program(const text_split& text, const text_program& program, const tokenize_trailer& trailer);

// The whole text as one program (the first, where it holds more).
tokenized tokenize_text(const std::string& text, const tokenize_trailer& trailer = tokenize_trailer());

#endif
