#include "cmdline.h"

#include <cstring>

#include "config.h"

namespace {

const uint8_t default_passcode[9] = {VELL92P_DEFAULT_PASSCODE_BYTES, 0x00};

bool is_switch_char(char c)
{
    return c == '/' || c == '\\';
}

// Only the ASCII letters are folded.
char fold(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// The argument begins with '/' or '\' and the letter, in either case.
bool has_switch(const char* arg, char letter)
{
    return is_switch_char(arg[0]) && arg[1] != '\0' && fold(arg[1]) == letter;
}

// Exactly one of the value switches /O /V /F /C, with either slash.
bool is_value_switch(const char* arg)
{
    return is_switch_char(arg[0]) && arg[1] != '\0' && std::strchr("ovfc", fold(arg[1])) != nullptr &&
           arg[2] == '\0';
}

// Argument i is a path, which no scan takes for a switch: it stands where a
// path goes (first, or right after a value switch alone) and holds a slash or
// a backslash after its first character, as /home/me/prog.9xp or
// \Users\me\prog.9xp do and no switch does.
bool is_path(int i, char** argv)
{
    const bool path_position = i == 1 || (i > 1 && is_value_switch(argv[i - 1]));
    return path_position && argv[i][0] != '\0' && std::strpbrk(argv[i] + 1, "/\\") != nullptr;
}

// Argument i begins with the switch, and is not a path.
bool is_switch(int i, char** argv, char letter)
{
    return !is_path(i, argv) && has_switch(argv[i], letter);
}

// The first argument that is the switch settles its value: the rest of that
// argument, or when nothing follows the two characters, the next argument.
// Null when the switch is absent or has nothing after it.
const char* switch_value(int argc, char** argv, char letter)
{
    for (int i = 1; i < argc; i++) {
        const char* arg = argv[i];
        if (!is_switch(i, argv, letter))
            continue;
        if (arg[2] != '\0')
            return arg + 2;
        return i + 1 < argc ? argv[i + 1] : nullptr;
    }
    return nullptr;
}

bool asks_for_help(int argc, char** argv)
{
    for (int i = 1; i < argc; i++) {
        const char* arg = argv[i];
        if (!is_path(i, argv) && ((is_switch_char(arg[0]) && arg[1] == '?') || has_switch(arg, 'h')))
            return true;
    }
    return false;
}

// The first mode switch wins; protect without one.
bool asks_to_unprotect(int argc, char** argv)
{
    for (int i = 1; i < argc; i++) {
        if (is_switch(i, argv, 'u'))
            return true;
        if (is_switch(i, argv, 'p'))
            return false;
    }
    return false;
}

// --info [--json] FILE...: the rest of the line is files.
request info_request(int argc, char** argv)
{
    request rq;
    rq.action = ACT_INFO;
    int first = 2;
    rq.json = argc > 2 && std::strcmp(argv[2], "--json") == 0;
    if (rq.json)
        first = 3;
    for (int i = first; i < argc; i++)
        rq.files.push_back(argv[i]);
    if (rq.files.empty())
        rq.action = ACT_INFO_USAGE;
    return rq;
}

} // namespace

void set_field(char field[8], const char* text)
{
    std::size_t i = 0;
    for (; i < 8 && text[i] != '\0'; i++)
        field[i] = text[i];
    for (; i < 8; i++)
        field[i] = '\0';
}

request parse_classic(int argc, char** argv)
{
    request rq;
    std::memcpy(rq.passcode, default_passcode, sizeof rq.passcode);
    // The long options count only alone, so that they never stand in for a
    // run that was asked for.
    if (argc == 2 && std::strcmp(argv[1], "--version") == 0)
        rq.action = ACT_VERSION;
    else if (argc == 2 && std::strcmp(argv[1], "--help") == 0)
        rq.action = ACT_HELP;
    else if (argc >= 2 && std::strcmp(argv[1], "--info") == 0)
        return info_request(argc, argv);
    else if (argc < 2 || asks_for_help(argc, argv))
        rq.action = ACT_USAGE;
    if (rq.action != ACT_RUN)
        return rq;
    rq.unprotect = asks_to_unprotect(argc, argv);
    rq.files.push_back(argv[1]);
    if (const char* v = switch_value(argc, argv, 'o'))
        rq.output = v;
    if (const char* v = switch_value(argc, argv, 'v')) {
        rq.rename = true;
        set_field(rq.name, v);
    }
    if (const char* v = switch_value(argc, argv, 'f')) {
        rq.refolder = true;
        set_field(rq.folder, v);
    }
    if (const char* v = switch_value(argc, argv, 'c'))
        set_field(reinterpret_cast<char*>(rq.passcode), v);
    return rq;
}
