// Names on these calculators are in the TI-89 / TI-92 Plus character set:
// ASCII in 0x20-0x7E, Greek letters and the calculator's own symbols in
// 0x80-0x9F, and ISO 8859-1 in 0xA0-0xFF.  This turns them into UTF-8 text.
#ifndef VELL92P_CHARSET_H
#define VELL92P_CHARSET_H

#include <cstddef>
#include <string>

// The UTF-8 text of up to max bytes of a NUL-padded name, stopping at the
// first NUL.  A byte with no character (control codes) becomes U+FFFD.
std::string ti_to_utf8(const char* name, std::size_t max);

// The text with every byte that a terminal acts on (C0 controls and DEL)
// shown as \xNN instead; every other byte as it is.
std::string escape_controls(const std::string& text);

// A name field (up to max bytes, to its first NUL) for a terminal: the
// calculator's characters in UTF-8, with control bytes shown as \xNN.
std::string name_for_terminal(const char* name, std::size_t max);

// The calculator's characters for UTF-8 text: false where the text is not
// UTF-8 or holds a character the calculator has not.
bool utf8_to_ti(const std::string& utf8, std::string* ti);

#endif
