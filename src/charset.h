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

#endif
