// The subcommands' command line: long and short options anywhere, several
// files, and a check of everything given before anything is read.
#include <cstring>

#include "cmdline.h"
#include "messages.h"
#include "names.h"
#include "passcode.h"

namespace {

// One row per option, the only place where its spellings and its need for a value are stated; both
// parsers look options up here.
struct option_spec {
    // Without the leading dashes; it is also the key by which apply tells the options apart, so
    // both spellings must agree.
    const char* long_name;
    char short_name; // 0: none
    // If true, the value is the rest of the argument or else the next argument.
    bool takes_value;
};

// A new option needs a row here and a branch in apply; a row alone would be accepted and do
// nothing. The color row has no branch because long_option hands it to color_option first.
const option_spec options[] = {
    {"output", 'o', true},         {"output-dir", 'd', true}, {"in-place", 0, false},
    {"force", 'f', false},         {"passcode", 'c', true},   {"passcode-file", 0, true},
    {"default-passcode", 0, false}, {"name", 0, true},        {"folder", 0, true},
    {"only", 0, true},             {"quiet", 'q', false},     {"help", 'h', false},
    {"version", 0, false},         {"json", 0, false},        {"graphlink", 0, false},
    {"color", 0, false},
    {"model", 0, true},
};


// Matches the whole name, so a shortened --out is unknown rather than taken for --output.
const option_spec* find_long(const std::string& name)
{
    for (const option_spec& o : options)
        if (name == o.long_name)
            return &o;
    return nullptr;
}

// Rows without a short name hold 0, which short_options never asks for, since its loop stops at
// the terminating NUL.
const option_spec* find_short(char c)
{
    for (const option_spec& o : options)
        if (o.short_name == c)
            return &o;
    return nullptr;
}

// Keeps the first error only: later ones find ACT_ERROR set and leave its text alone. It returns
// false so that a caller can refuse and return in one statement.
bool fail(request* rq, const std::string& error, const std::string& hint)
{
    if (rq->action != ACT_ERROR) {
        rq->action = ACT_ERROR;
        rq->error = error;
        rq->hint = hint;
    }
    return false;
}

// The row's words, as the subcommands say them.
std::string words(int id, std::initializer_list<message_word> args = {})
{
    return message(id, SYNTAX_SUBCOMMAND, args);
}

// A refusal whose hint is to read the help screen.
bool fail_see_help(request* rq, int id, const std::string& option)
{
    return fail(rq, words(id, {option.c_str()}), words(MSG_HINT_SEE_HELP));
}

// A name for --name or --folder, checked as the calculator would hold it.
bool take_name(request* rq, const char* option, const std::string& value, char field[8])
{
    const int check = name_check(value, field);
    if (check == NAME_OK)
        return true;
    return fail(rq, name_refused(value, option, check), words(MSG_HINT_NAME));
}

// Stores one option in the request; value is empty for an option that takes none. False means that
// fail has already recorded the reason.
bool apply(request* rq, const option_spec& o, const std::string& value)
{
    const std::string name = o.long_name;
    bool ok = true;
    if (name == "output") {
        // An empty output stands for "not given" here and in check_request, so an empty value has
        // to be refused rather than stored.
        if (value.empty())
            return fail(rq, words(MSG_USAGE_EMPTY_OUTPUT), words(MSG_HINT_NAME_OUTPUT));
        if (!rq->output.empty())
            return fail(rq, words(MSG_USAGE_OUTPUT_TWICE, {rq->output.c_str(), value.c_str()}), words(MSG_HINT_OUTPUT_ONCE));
        rq->output = value;
    }
    else if (name == "output-dir")
        rq->output_dir = value;
    else if (name == "in-place")
        rq->in_place = true;
    else if (name == "force")
        rq->force = true;
    else if (name == "passcode") {
        std::string why;
        // The source is set only once the passcode is accepted. Of several passcode options, the
        // last one given decides the source.
        if (!passcode_take(rq, value, words(MSG_PASS_GIVEN), &why))
            return fail(rq, why, words(MSG_HINT_PASSCODE));
        rq->passcode_source = PASS_GIVEN;
    } else if (name == "passcode-file") {
        // Only the name is kept here; nothing is opened while the command line is read.
        rq->passcode_file = value;
        rq->passcode_source = PASS_FILE;
    } else if (name == "default-passcode") {
        // has_alt is cleared so that an alternative left by an earlier --passcode does not stay
        // beside the default.
        default_passcode_into(rq->passcode);
        rq->has_alt = false;
        rq->passcode_source = PASS_DEFAULT;
    } else if (name == "name")
        ok = (rq->rename = take_name(rq, "--name", value, rq->name));
    else if (name == "folder")
        ok = (rq->refolder = take_name(rq, "--folder", value, rq->folder));
    else if (name == "only")
        rq->only.push_back(value);
    else if (name == "quiet")
        rq->quiet = true;
    else if (name == "help")
        rq->action = rq->action == ACT_ERROR ? ACT_ERROR : ACT_HELP;
    else if (name == "version")
        rq->action = rq->action == ACT_ERROR ? ACT_ERROR : ACT_VERSION;
    else if (name == "json")
        rq->json = true;
    else if (name == "graphlink")
        rq->graphlink = true;
    else if (name == "model") {
        // Compared exactly, so 92P or 92+ is refused.
        if (value != "89" && value != "92p" && value != "92")
            return fail(rq, words(MSG_USAGE_MODEL, {value.c_str()}), words(MSG_HINT_MODEL));
        rq->model = value;
    }
    // Only --name and --folder can make this false; the other refusals have returned above.
    return ok;
}

// --color, --color=auto|always|never: the value only joined, as a file may follow.
bool color_option(request* rq, const std::string::size_type eq, const std::string& arg)
{
    // A bare --color goes to color_when as null and means always, while --color= goes as an empty
    // string and is refused.
    const std::string when = eq == std::string::npos ? "" : arg.substr(eq + 1);
    const int c = color_when(eq == std::string::npos ? nullptr : when.c_str());
    if (c < 0)
        return fail(rq, words(MSG_USAGE_COLOR, {when.c_str()}), words(MSG_HINT_LIST_COLOR));
    rq->color = c;
    return true;
}

// -xVALUE, -x VALUE, or flags run together (-fq).
bool short_options(request* rq, int argc, char** argv, int* i)
{
    const char* arg = argv[*i];
    // In -fqoout.9xp, f and q are applied in turn, then o takes the rest, out.9xp, as its value
    // and ends the loop.
    for (const char* p = arg + 1; *p != '\0'; p++) {
        const option_spec* o = find_short(*p);
        if (o == nullptr)
            return fail_see_help(rq, MSG_USAGE_UNKNOWN, std::string("-") + *p);
        if (!o->takes_value) {
            // The result can be dropped because no branch for a valueless option refuses anything.
            apply(rq, *o, "");
            continue;
        }
        if (p[1] != '\0')
            return apply(rq, *o, p + 1);
        if (*i + 1 >= argc)
            return fail_see_help(rq, MSG_USAGE_NEEDS_VALUE, std::string("-") + *p);
        // Moves the caller's index too, so that the value is not read again as a file or option.
        // The value is taken as it stands, even if it begins with a dash.
        return apply(rq, *o, argv[++*i]);
    }
    return true;
}

// --name VALUE or --name=VALUE.
bool long_option(request* rq, int argc, char** argv, int* i)
{
    const std::string arg = argv[*i] + 2;
    // Only the first = separates, so --output=a=b gives the value a=b. With no = at all, eq is
    // npos and substr takes the whole argument as the name.
    const std::string::size_type eq = arg.find('=');
    const std::string name = arg.substr(0, eq);
    const option_spec* o = find_long(name);
    if (o == nullptr)
        return fail_see_help(rq, MSG_USAGE_UNKNOWN, "--" + name);
    // Must come before the test for valueless options, which would refuse --color=never.
    if (name == "color")
        return color_option(rq, eq, arg);
    if (!o->takes_value) {
        if (eq != std::string::npos)
            return fail_see_help(rq, MSG_USAGE_NO_VALUE, "--" + name);
        return apply(rq, *o, "");
    }
    if (eq != std::string::npos)
        return apply(rq, *o, arg.substr(eq + 1));
    // Reached only without an =, so the value has to be the next argument.
    if (*i + 1 >= argc)
        return fail_see_help(rq, MSG_USAGE_NEEDS_VALUE, "--" + name);
    return apply(rq, *o, argv[++*i]);
}

// Standard input (-) is read once, as one file: not twice, not as the
// passcode file too, and not replaced in place.  The web page's module,
// whose files are the page's, reads no standard input.
bool stdin_once(request* rq)
{
#ifdef VELL92P_NO_LISTING
    (void)rq;
    return true;
#else
    std::size_t dashes = 0;
    // Each comparison adds 0 or 1, which counts the files given as a lone dash.
    for (const std::string& f : rq->files)
        dashes += f == "-";
    if (dashes == 0)
        return true;
    if (dashes > 1)
        return fail(rq, words(MSG_STDIN_TWICE), words(MSG_HINT_STDIN_ONCE));
    const std::string& p = rq->passcode_file;
    // The passcode file is also compared with the usual device paths of standard input, since
    // reading one of them would use up the same stream.
    if (rq->passcode_source == PASS_FILE && (p == "-" || p == "/dev/stdin" || p == "/dev/fd/0" || p == "/proc/self/fd/0"))
        return fail(rq, words(MSG_STDIN_PASSCODE, {p}), words(MSG_STDIN_PASSCODE_HINT));
    if (rq->in_place)
        return fail(rq, words(MSG_STDIN_IN_PLACE), words(MSG_STDIN_OUTPUT_HINT));
    return true;
#endif
}

// What the options together cannot mean.
void check_request(request* rq, const std::string& command)
{
    // Help, version and an error already recorded need no further checks, so --help works without
    // a file.
    if (rq->action != ACT_RUN && rq->action != ACT_INFO && rq->action != ACT_LIST && rq->action != ACT_TOKENIZE)
        return;
    if (rq->files.empty()) {
        rq->no_file = true;
        fail(rq, words(MSG_USAGE_NO_FILE), words(MSG_HINT_COMMAND, {command.c_str()}));
        return;
    }
    const bool info = rq->action == ACT_INFO;
    const bool list = rq->action == ACT_LIST;
    // Both only read, so anything that names a place to write or a new name is refused, as in info
    // -o x.
    if ((info || list) && (!rq->output.empty() || !rq->output_dir.empty() || rq->in_place || rq->rename || rq->refolder)) {
        fail(rq, words(MSG_USAGE_WRITES_NO_FILE, {command.c_str()}), words(info ? MSG_HINT_INFO : MSG_HINT_LIST));
        return;
    }
    const bool tokenize = rq->action == ACT_TOKENIZE;
    if (tokenize && (rq->in_place || !rq->only.empty())) {
        fail(rq, words(MSG_USAGE_TOKENIZE_TAKES_NO, {rq->in_place ? "--in-place" : "--only"}),
             words(MSG_HINT_TOKENIZE));
        return;
    }
    // An option that only one subcommand takes, that subcommand, and the
    // hint's usage line; and whether it was given to another.
    struct belongs {
        const char* option;
        const char* command;
        int hint;
    };
    static const belongs only_with[] = {
        {"--model", "tokenize", MSG_HINT_TOKENIZE},
        {"--json", "info", MSG_HINT_INFO_JSON},
        {"--graphlink", "list", MSG_HINT_LIST_GRAPHLINK},
        {"--color", "list", MSG_HINT_LIST_COLOR},
    };
    // Runs parallel to only_with, entry for entry, so a new row there needs its condition at the
    // same index here and a higher loop bound. For list --json, entry 1 is true and the message
    // names --json and info.
    const bool elsewhere[] = {!tokenize && !rq->model.empty(), !info && rq->json, !list && rq->graphlink,
                              !list && rq->color != COLOR_AUTO};
    for (std::size_t i = 0; i < 4; i++)
        if (elsewhere[i]) {
            fail(rq, words(MSG_USAGE_GOES_WITH, {only_with[i].option, only_with[i].command}), words(only_with[i].hint));
            return;
        }
    if (!stdin_once(rq))
        return;
    // Counts how many of the three destinations were given: none is accepted, two or more
    // contradict each other.
    const int places = !rq->output.empty() + !rq->output_dir.empty() + rq->in_place;
    if (places > 1)
        fail(rq, words(MSG_USAGE_PLACES), words(MSG_HINT_SEE_HELP));
    else if (!rq->output.empty() && rq->files.size() > 1)
        fail(rq, words(MSG_USAGE_ONE_OUTPUT, {std::to_string(rq->files.size()).c_str()}), words(MSG_HINT_SEVERAL));
}

} // namespace

// The words must match those parse_subcommand compares; there, one it does not name becomes
// ACT_RUN.
bool is_subcommand(const char* word)
{
    return std::strcmp(word, "protect") == 0 || std::strcmp(word, "unprotect") == 0 || std::strcmp(word, "info") == 0 ||
           std::strcmp(word, "list") == 0 || std::strcmp(word, "tokenize") == 0;
}

// Needs argv[1] to be present, as it is read unchecked. An error does not stop the loop: it stays
// in the request, and the caller learns of it from action.
request parse_subcommand(int argc, char** argv)
{
    request rq;
    rq.syntax = SYNTAX_SUBCOMMAND;
    // Stands unless a passcode option replaces it.
    rq.passcode_source = PASS_ASK;
    const std::string command = argv[1];
    rq.unprotect = command == "unprotect";
    rq.action = command == "info" ? ACT_INFO : command == "list" ? ACT_LIST : command == "tokenize" ? ACT_TOKENIZE : ACT_RUN;
    bool options_end = false;
    for (int i = 2; i < argc; i++) {
        const char* arg = argv[i];
        // A lone dash counts as a file, standard input, and so does everything after --, which
        // lets a file name begin with a dash.
        if (options_end || arg[0] != '-' || arg[1] == '\0')
            rq.files.push_back(arg);
        else if (std::strcmp(arg, "--") == 0)
            options_end = true;
        else if (arg[1] == '-')
            long_option(&rq, argc, argv, &i);
        else
            short_options(&rq, argc, argv, &i);
    }
    check_request(&rq, command);
    return rq;
}

// Null means that no value was given. Anything but the three words, the empty string included,
// gives -1, which color_option turns into an error.
int color_when(const char* value)
{
    if (value == nullptr || std::strcmp(value, "always") == 0)
        return COLOR_ALWAYS;
    if (std::strcmp(value, "never") == 0)
        return COLOR_NEVER;
    if (std::strcmp(value, "auto") == 0)
        return COLOR_AUTO;
    return -1;
}
