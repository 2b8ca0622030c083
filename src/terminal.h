// Whether the listing's colours go to an output: asked for, or left to the
// terminal (standard output a terminal, NO_COLOR unset or empty, TERM not
// dumb; on Windows, a console that takes the terminal's colour sequences,
// which is switched to them here).
#ifndef VELL92P_TERMINAL_H
#define VELL92P_TERMINAL_H

#include <cstdio>

// when: COLOR_* of cmdline.h.
bool color_wanted(int when, std::FILE* out);

#endif
