// A program's or function's source as text, from its data: tokenized bodies
// read from the top down and their infix text rebuilt with the calculator's
// brackets and spacing, bodies stored as text printed as they stand.  Two
// styles: the calculator's own characters in UTF-8 with LF line ends, or the
// export text of the link software (ASCII with \name\ escapes, CRLF, its
// spacing and number style, in its \START92\ envelope).  Works on bytes and
// prints nothing; never guesses at what it cannot read.
#ifndef VELL92P_LISTING_H
#define VELL92P_LISTING_H

#include <cstddef>
#include <cstdint>
#include <string>

// LIST_COLOR is the plain style with the terminal's colours (SGR) around
// commands, built-in functions, strings, numbers and comments.
enum { LIST_PLAIN = 0, LIST_GRAPHLINK = 1, LIST_COLOR = 2 };

// Why a body could not be listed, besides LISTED.
enum {
    LISTED = 0,
    LIST_NOT_BODY,     // not laid out as a program's or function's body at all
    LIST_UNKNOWN_TAG,  // a byte that is no tag where a tag belongs
    LIST_NO_END_TAG,   // a list of arguments with no end, or too many
    LIST_TOO_FEW,      // fewer arguments than the tag takes
    LIST_RUNS_OFF,     // an entry runs below the body's first byte
    LIST_BAD_ENTRY,    // a name, number or string whose bytes do not hold together
    LIST_TOO_DEEP,     // nested deeper than LIST_MAX_DEPTH
};

// Entries nested in one another, a leaf included: more than real programs
// hold (under 30), and few enough for the reader's recursion on any build's
// stack (under 300 KB; the tests run it on 1 MB).
enum { LIST_MAX_DEPTH = 256 };

struct listing {
    int status = LISTED;
    long at = -1;     // the byte index (in the data) where it failed
    std::string text; // the lines, each ended (LF, or CRLF in the link style)
};

// The body of a variable's data (after its two size bytes, without its final
// type byte 0xDC), in the given style.
listing list_body(const uint8_t* data, std::size_t size, int style);

// The sentence for a status of list_body.
const char* listing_problem(int status);

// The link software's envelope around a listing: the variable's name and
// folder (as stored, NUL-padded to 8) and the extension its file would have
// (89p, 9xf, ...).
std::string graphlink_start(const char folder[8], const char name[8], const char* extension);
std::string graphlink_end();

// The colour of a listing's folder\name line, and the end of any colour.
const char* listing_header_color();
const char* listing_color_reset();

// The calculator's character that the link software writes \name\ (the
// name's len bytes at name), or -1 for a name it has not.
int graphlink_char(const char* name, std::size_t len);

#endif
