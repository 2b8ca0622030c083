// The subcommands' command line: long and short options anywhere, several
// files, and a check of everything given before anything is read.
#include <cstring>

#include "cmdline.h"
#include "names.h"
#include "passcode.h"

namespace {

struct option_spec {
    const char* long_name;
    char short_name; // 0: none
    bool takes_value;
};

const option_spec options[] = {
    {"output", 'o', true},         {"output-dir", 'd', true}, {"in-place", 0, false},
    {"force", 'f', false},         {"passcode", 'c', true},   {"passcode-file", 0, true},
    {"default-passcode", 0, false}, {"name", 0, true},        {"folder", 0, true},
    {"only", 0, true},             {"quiet", 'q', false},     {"help", 'h', false},
    {"version", 0, false},         {"json", 0, false},        {"graphlink", 0, false},
    {"color", 0, false},
    {"model", 0, true},
};


const option_spec* find_long(const std::string& name)
{
    for (const option_spec& o : options)
        if (name == o.long_name)
            return &o;
    return nullptr;
}

const option_spec* find_short(char c)
{
    for (const option_spec& o : options)
        if (o.short_name == c)
            return &o;
    return nullptr;
}

bool fail(request* rq, const std::string& error, const std::string& hint)
{
    if (rq->action != ACT_ERROR) {
        rq->action = ACT_ERROR;
        rq->error = error;
        rq->hint = hint;
    }
    return false;
}

const char* const see_help = "see 'vell92p --help'";

// A name for --name or --folder, checked as the calculator would hold it.
bool take_name(request* rq, const char* option, const std::string& value, char field[8])
{
    const int check = name_check(value, field);
    if (check == NAME_OK)
        return true;
    return fail(rq, name_refused(value, option, check),
                "a name is 1 to 8 letters, digits or _, not beginning with a digit");
}

bool apply(request* rq, const option_spec& o, const std::string& value)
{
    const std::string name = o.long_name;
    bool ok = true;
    if (name == "output") {
        if (value.empty())
            return fail(rq, "an empty output name was given (-o)", "name the output file, or leave -o out");
        if (!rq->output.empty())
            return fail(rq, "-o was given twice: '" + rq->output + "' and '" + value + "'", "give -o once");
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
        if (!passcode_take(rq, value, "given", &why))
            return fail(rq, why, "give a passcode of 1 to 8 characters");
        rq->passcode_source = PASS_GIVEN;
    } else if (name == "passcode-file") {
        rq->passcode_file = value;
        rq->passcode_source = PASS_FILE;
    } else if (name == "default-passcode") {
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
        if (value != "89" && value != "92p" && value != "92")
            return fail(rq, "'" + value + "' (--model) is not a calculator this tool writes for",
                        "give --model 89, --model 92p (the TI-92 Plus) or --model 92");
        rq->model = value;
    }
    return ok;
}

// --color, --color=auto|always|never: the value only joined, as a file may follow.
bool color_option(request* rq, const std::string::size_type eq, const std::string& arg)
{
    const std::string when = eq == std::string::npos ? "" : arg.substr(eq + 1);
    const int c = color_when(eq == std::string::npos ? nullptr : when.c_str());
    if (c < 0)
        return fail(rq, "'--color=" + when + "': the colour is auto, always or never", "vell92p list --color=always FILE...");
    rq->color = c;
    return true;
}

// -xVALUE, -x VALUE, or flags run together (-fq).
bool short_options(request* rq, int argc, char** argv, int* i)
{
    const char* arg = argv[*i];
    for (const char* p = arg + 1; *p != '\0'; p++) {
        const option_spec* o = find_short(*p);
        if (o == nullptr)
            return fail(rq, std::string("unknown option '-") + *p + "'", see_help);
        if (!o->takes_value) {
            apply(rq, *o, "");
            continue;
        }
        if (p[1] != '\0')
            return apply(rq, *o, p + 1);
        if (*i + 1 >= argc)
            return fail(rq, std::string("option '-") + *p + "' needs a value", see_help);
        return apply(rq, *o, argv[++*i]);
    }
    return true;
}

// --name VALUE or --name=VALUE.
bool long_option(request* rq, int argc, char** argv, int* i)
{
    const std::string arg = argv[*i] + 2;
    const std::string::size_type eq = arg.find('=');
    const std::string name = arg.substr(0, eq);
    const option_spec* o = find_long(name);
    if (o == nullptr)
        return fail(rq, "unknown option '--" + name + "'", see_help);
    if (name == "color")
        return color_option(rq, eq, arg);
    if (!o->takes_value) {
        if (eq != std::string::npos)
            return fail(rq, "option '--" + name + "' takes no value", see_help);
        return apply(rq, *o, "");
    }
    if (eq != std::string::npos)
        return apply(rq, *o, arg.substr(eq + 1));
    if (*i + 1 >= argc)
        return fail(rq, "option '--" + name + "' needs a value", see_help);
    return apply(rq, *o, argv[++*i]);
}

// What the options together cannot mean.
void check_request(request* rq, const std::string& command)
{
    if (rq->action != ACT_RUN && rq->action != ACT_INFO && rq->action != ACT_LIST && rq->action != ACT_TOKENIZE)
        return;
    if (rq->files.empty()) {
        fail(rq, "no file given", "vell92p " + command + " [options] FILE...");
        return;
    }
    const bool info = rq->action == ACT_INFO;
    const bool list = rq->action == ACT_LIST;
    const char* const usage = info ? "vell92p info [--json] FILE..." : "vell92p list [--graphlink] [--only VAR] FILE...";
    if ((info || list) && (!rq->output.empty() || !rq->output_dir.empty() || rq->in_place || rq->rename || rq->refolder)) {
        fail(rq, command + " writes no file: it takes no output or names", usage);
        return;
    }
    const bool tokenize = rq->action == ACT_TOKENIZE;
    const char* const tokenize_usage = "vell92p tokenize [-o FILE | -d DIR] [-f] [--name NAME] [--folder FOLDER] "
                                       "[--model 89|92p|92] FILE...";
    if (tokenize && (rq->in_place || !rq->only.empty())) {
        fail(rq, std::string("tokenize writes a new file: it takes no ") + (rq->in_place ? "--in-place" : "--only"),
             tokenize_usage);
        return;
    }
    if (!tokenize && !rq->model.empty()) {
        fail(rq, "--model goes with tokenize", tokenize_usage);
        return;
    }
    if (!info && rq->json) {
        fail(rq, "--json goes with info", "vell92p info --json FILE...");
        return;
    }
    if (!list && rq->graphlink) {
        fail(rq, "--graphlink goes with list", "vell92p list --graphlink FILE...");
        return;
    }
    if (!list && rq->color != COLOR_AUTO) {
        fail(rq, "--color goes with list", "vell92p list --color=always FILE...");
        return;
    }
    const int places = !rq->output.empty() + !rq->output_dir.empty() + rq->in_place;
    if (places > 1)
        fail(rq, "-o, -d and --in-place each say where the result goes: give one", see_help);
    else if (!rq->output.empty() && rq->files.size() > 1)
        fail(rq, "-o names one output, but " + std::to_string(rq->files.size()) + " files were given",
             "give -d DIR for several files, or --in-place");
}

} // namespace

bool is_subcommand(const char* word)
{
    return std::strcmp(word, "protect") == 0 || std::strcmp(word, "unprotect") == 0 || std::strcmp(word, "info") == 0 ||
           std::strcmp(word, "list") == 0 || std::strcmp(word, "tokenize") == 0;
}

request parse_subcommand(int argc, char** argv)
{
    request rq;
    rq.syntax = SYNTAX_SUBCOMMAND;
    rq.passcode_source = PASS_ASK;
    const std::string command = argv[1];
    rq.unprotect = command == "unprotect";
    rq.action = command == "info" ? ACT_INFO : command == "list" ? ACT_LIST : command == "tokenize" ? ACT_TOKENIZE : ACT_RUN;
    bool options_end = false;
    for (int i = 2; i < argc; i++) {
        const char* arg = argv[i];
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
