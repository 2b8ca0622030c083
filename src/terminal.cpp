/*
 * Settles an explicit colour choice at once and takes the automatic one through the environment to
 * a terminal test chosen at compile time.
 */
#include "terminal.h"

#include <cstdlib>
#include <cstring>

#include "cmdline.h"

#ifdef _WIN32
#include <io.h>
#include <windows.h>
#elif !defined(__EMSCRIPTEN__)
#include <unistd.h>
#endif

namespace {

#ifdef _WIN32
// A console takes the colour sequences once its VT mode is on.
bool terminal_takes_color(std::FILE* out)
{
    if (_isatty(_fileno(out)) == 0)
        return false;
    HANDLE h = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(out)));
    DWORD mode = 0;
    // A character device that is not a console passes _isatty but has no console mode, so it fails
    // here.
    if (h == INVALID_HANDLE_VALUE || GetConsoleMode(h, &mode) == 0)
        return false;
    const DWORD vt = 0x0004; // ENABLE_VIRTUAL_TERMINAL_PROCESSING
    // The other mode bits are kept; a console that refuses the new mode gets no colour.
    return (mode & vt) != 0 || SetConsoleMode(h, mode | vt) != 0;
}
#elif defined(__EMSCRIPTEN__)
// The page's modules write to memory, never to a terminal.
bool terminal_takes_color(std::FILE*)
{
    return false;
}
#else
bool terminal_takes_color(std::FILE* out)
{
    return isatty(fileno(out)) != 0;
}
#endif

} // namespace

bool color_wanted(int when, std::FILE* out)
{
    if (when != COLOR_AUTO)
        return when == COLOR_ALWAYS;
    const char* no_color = std::getenv("NO_COLOR");
    if (no_color != nullptr && no_color[0] != '\0')
        return false;
    const char* term = std::getenv("TERM");
    if (term != nullptr && std::strcmp(term, "dumb") == 0)
        return false;
    // Asked last, because on Windows the test may change the console's mode, which a refusal above
    // must not do.
    return terminal_takes_color(out);
}
