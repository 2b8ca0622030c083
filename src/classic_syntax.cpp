// The classic command line: the file name first, then slash switches, read
// as that syntax has always read them; --info and --list are the info and
// list subcommands spelled its way.  And the choice of syntax by the first
// word.
#include "cmdline.h"

#include <cstring>

#include "charset.h"
#include "config.h"
#include "messages.h"
#include "names.h"

namespace {

const uint8_t default_passcode[9] = {VELL92P_DEFAULT_PASSCODE_BYTES, 0x00};

// A warning of the table, in this syntax's words.
void warn(request* rq, int id, std::initializer_list<message_word> args = {})
{
    rq->warnings.push_back(message(id, SYNTAX_CLASSIC, args));
}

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

// --info and --list are the info and list subcommands spelled the classic
// way, and take their options (--json --info FILE... too).  first is the
// first argument after them.
request spelled_subcommand(int argc, char** argv, const char* command, int first, bool json)
{
    std::vector<char*> args = {argv[0], const_cast<char*>(command)};
    static char json_option[] = "--json";
    if (json)
        args.push_back(json_option);
    for (int i = first; i < argc; i++)
        args.push_back(argv[i]);
    args.push_back(nullptr);
    request rq = parse_subcommand(static_cast<int>(args.size()) - 1, args.data());
    rq.syntax = SYNTAX_CLASSIC;
    if (rq.no_file && std::strcmp(command, "info") == 0)
        rq.action = ACT_INFO_USAGE;
    else if (rq.no_file)
        rq.hint = message(MSG_HINT_LIST, SYNTAX_CLASSIC);
    return rq;
}

// Whether the name, in the calculator's characters, differs from the field
// it would be stored as (in lower case).
bool holds_capitals(const std::string& utf8, const char field[8])
{
    std::string ti;
    return utf8_to_ti(utf8, &ti) && std::memcmp(field, ti.data(), ti.size()) != 0;
}

// Whether the UTF-8 text's bytes are the calculator's characters for it
// (plain ASCII, say).
bool same_bytes(const std::string& utf8)
{
    std::string ti;
    return utf8_to_ti(utf8, &ti) && ti == utf8;
}

// A name given with /V or /F that the calculator would not hold as given:
// it is still written, as it always was, with a warning.
void warn_of_name(request* rq, const char* sw, const char* value)
{
    const std::string given(value);
    const std::string kept = given.substr(0, 8);
    if (given.size() > 8)
        warn(rq, MSG_WARN_NAME_CUT, {sw, kept.c_str()});
    char field[8];
    const int check = name_check(kept, field);
    if (check != NAME_OK && check != NAME_TOO_LONG)
        warn(rq, MSG_WARN_AS_GIVEN, {name_refused(kept, sw, check).c_str()});
    else if (check == NAME_OK && !same_bytes(kept))
        warn(rq, MSG_WARN_NAME_BYTES, {kept.c_str(), sw});
    else if (check == NAME_OK && holds_capitals(kept, field))
        warn(rq, MSG_WARN_NAME_CAPITALS, {kept.c_str(), sw});
}

// The classic syntax stores a passcode's first 8 bytes as given; unprotect
// tries the calculator's characters for the same text too, which the
// subcommands store.  Bytes beyond ASCII are told of.
void classic_passcode(request* rq, const char* value)
{
    const std::string given(value);
    set_field(reinterpret_cast<char*>(rq->passcode), value);
    if (given.size() > 8)
        warn(rq, MSG_WARN_PASSCODE_LONG);
    std::string ti;
    if (utf8_to_ti(given, &ti) && ti.size() <= 8 && ti != given.substr(0, 8)) {
        rq->has_alt = true;
        set_field(reinterpret_cast<char*>(rq->passcode_alt), ti.c_str());
    }
    for (char c : given)
        if (static_cast<uint8_t>(c) >= 0x80) {
            warn(rq, MSG_WARN_PASSCODE_BYTES);
            break;
        }
}

// What each argument counted as: the file name, a switch, a switch's value,
// or nothing.  Every argument that counted as nothing gets a warning.
void warn_of_ignored(request* rq, int argc, char** argv)
{
    std::vector<bool> used(static_cast<std::size_t>(argc), false);
    used[1] = true;
    bool mode_seen = false;
    std::string seen;
    for (int i = 1; i < argc; i++) {
        const char* arg = argv[i];
        if (is_path(i, argv) || !is_switch_char(arg[0]) || arg[1] == '\0')
            continue;
        const char letter = fold(arg[1]);
        if (letter == 'u' || letter == 'p') {
            if (mode_seen)
                warn(rq, MSG_WARN_MODE_TWICE, {arg});
            used[static_cast<std::size_t>(i)] = true;
            mode_seen = true;
        } else if (std::strchr("ovfc", letter) != nullptr) {
            const bool again = seen.find(letter) != std::string::npos;
            if (again)
                warn(rq, MSG_WARN_SWITCH_TWICE, {arg, (std::string("/") + static_cast<char>(letter - 'a' + 'A')).c_str()});
            seen += letter;
            used[static_cast<std::size_t>(i)] = true;
            if (arg[2] == '\0' && i + 1 < argc)
                used[static_cast<std::size_t>(i + 1)] = true;
        } else if (i > 1 && !used[static_cast<std::size_t>(i)] && std::strpbrk(arg + 1, "/\\") == nullptr) {
            warn(rq, MSG_WARN_NO_SWITCH, {arg});
            used[static_cast<std::size_t>(i)] = true;
        }
    }
    for (int i = 2; i < argc; i++) {
        if (used[static_cast<std::size_t>(i)])
            continue;
        const std::string arg = argv[i];
        warn(rq, arg.size() > 1 && arg[0] == '-' ? MSG_WARN_DASH : MSG_WARN_STRAY, {arg.c_str()});
    }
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
        return spelled_subcommand(argc, argv, "info", 2, false);
    else if (argc >= 2 && std::strcmp(argv[1], "--list") == 0)
        return spelled_subcommand(argc, argv, "list", 2, false);
    else if (argc >= 3 && std::strcmp(argv[1], "--json") == 0 && std::strcmp(argv[2], "--info") == 0)
        return spelled_subcommand(argc, argv, "info", 3, true);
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
        warn_of_name(&rq, "/V", v);
    }
    if (const char* v = switch_value(argc, argv, 'f')) {
        rq.refolder = true;
        set_field(rq.folder, v);
        warn_of_name(&rq, "/F", v);
    }
    if (const char* v = switch_value(argc, argv, 'c'))
        classic_passcode(&rq, v);
    warn_of_ignored(&rq, argc, argv);
    return rq;
}

void default_passcode_into(uint8_t passcode[9])
{
    std::memcpy(passcode, default_passcode, 9);
}

request parse_command_line(int argc, char** argv)
{
    if (argc >= 2 && is_subcommand(argv[1]))
        return parse_subcommand(argc, argv);
    return parse_classic(argc, argv);
}
