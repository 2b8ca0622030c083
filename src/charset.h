// Names and program text on these calculators are in the TI-89 / TI-92 Plus
// character set: ASCII in 0x20-0x7E, pictures and arrows below 0x20, Greek
// letters and the calculator's own symbols in 0x80-0x9F, and mostly
// ISO 8859-1 above.  One table of its 256 characters turns them into UTF-8
// and back, for names and listings alike.
#ifndef VELL92P_CHARSET_H
#define VELL92P_CHARSET_H

#include <cstddef>
#include <cstdint>
#include <string>

// The next code point of UTF-8 text at *i (moving *i past it), or -1 where
// the text is not UTF-8 there.
long next_code_point(const std::string& s, std::size_t* i);
// How many continuation bytes follow a lead byte of UTF-8; -1 for a byte
// that begins no sequence.
inline int utf8_continuations(uint8_t b)
{
    return b < 0x80 ? 0 : (b & 0xE0) == 0xC0 ? 1 : (b & 0xF0) == 0xE0 ? 2 : (b & 0xF8) == 0xF0 ? 3 : -1;
}

// The UTF-8 text of one of the calculator's characters (one or two code
// points; every one printable, control bytes as their pictures).
const char* ti_char_utf8(uint8_t b);

// The table of all 256, by byte.
const char* const* ti_charset_table();

// The calculator's n characters at p, appended to *out in UTF-8.
void ti_bytes_to_utf8(const uint8_t* p, std::size_t n, std::string* out);

// The calculator's character that the UTF-8 text holds at byte at (the
// longest that matches), its length in *len; -1 for none.
int utf8_char_to_ti(const std::string& utf8, std::size_t at, std::size_t* len);

// The UTF-8 text of up to max bytes of a NUL-padded name, stopping at the
// first NUL.
std::string ti_to_utf8(const char* name, std::size_t max);

// The text with every byte that a terminal acts on (C0 controls and DEL)
// shown as \xNN instead; every other byte as it is.
std::string escape_controls(const std::string& text);

// A name field (up to max bytes, to its first NUL) for a terminal: the
// calculator's characters in UTF-8, which the table makes all printable.
std::string name_for_terminal(const char* name, std::size_t max);

// The calculator's characters for UTF-8 text: false where the text is not
// UTF-8 or holds a character the calculator has not, with *bad (where given)
// the byte index at which it fails.
bool utf8_to_ti(const std::string& utf8, std::string* ti, std::size_t* bad = nullptr);

// Whether the text is UTF-8 throughout.
bool is_utf8(const std::string& text);

#endif
