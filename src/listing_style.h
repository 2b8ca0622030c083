// The listing's output styles, for the token reader and the export: the
// characters each writes for the calculator's bytes and what sets it apart.
#ifndef VELL92P_LISTING_STYLE_H
#define VELL92P_LISTING_STYLE_H

#include <cstdint>

#include "tags.h"

// What a reader tells apart, coloured on a terminal.
enum { LC_NONE = 0, LC_COMMAND, LC_FUNCTION, LC_STRING, LC_NUMBER, LC_COMMENT };

struct list_style {
    const char* const* chars; // the text of each of the 256 characters
    const char* eol;
    bool link;  // the export's spacing and number style, its tag texts
    bool color; // SGR colours around what a reader tells apart
};

// The export text of the link software.
const list_style& link_style();

// A tag's text in the style.
inline const char* tag_text(const list_style& s, const tag_row& t)
{
    return s.link ? t.link : t.text;
}

#endif
