// The entry points of the web page: the page puts the chosen file among the
// files held in memory (web_put) and calls web_run with the command line, each
// argument ended by a line feed; the tool runs exactly as on the command
// line, and its report, captured whole, is read back with web_report.  Built
// with VELL92P_WEB_LIST it is the module of the source view and of a
// program's text instead, loaded when the page first needs it: web_list runs
// vell92p list the same way, and its web_run has the tokenizer, so that it
// tokenizes a text, and protects a text or a variable stored as text, as the
// command line does.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "file_memory.h"
#include "info.h"
#include "messages.h"
#include "output_name.h"
#include "vell92p.h"
#ifdef VELL92P_WEB_LIST
#include "cmdline.h"
#include "pipeline.h"
#include "report.h"
#endif

namespace {

std::string report, errors, variables, names, output;

// The text written to a stream of open_memstream's, taken over once the
// stream is closed (which sets *text and *len).
void take(std::FILE* f, char** text, std::size_t* len, std::string* into)
{
    std::fclose(f);
    into->assign(*text, *len);
    std::free(*text);
}

// The tool never ran: its report could not be captured.  No status of the
// tool's own, which each tell how far a run got.
const int WEB_NOT_RUN = -1;

// Runs entry on the command line (each argument ended by a line feed, so an
// empty one is kept; text after the last one is an argument too) with its
// standard output and error captured into report and errors.
int captured(const char* lines, int (*entry)(int, char**, std::FILE*, std::FILE*))
{
    std::vector<std::string> args = {"vell92p"};
    std::string arg;
    const char* p = lines;
    for (; *p != '\0'; p++) {
        if (*p == '\n') {
            args.push_back(arg);
            arg.clear();
        } else {
            arg += *p;
        }
    }
    if (p != lines && p[-1] != '\n')
        args.push_back(arg);
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(&a[0]);
    argv.push_back(nullptr);

    char *text = nullptr, *err_text = nullptr;
    std::size_t len = 0, err_len = 0;
    std::FILE* out = open_memstream(&text, &len);
    std::FILE* err = out != nullptr ? open_memstream(&err_text, &err_len) : nullptr;
    if (err == nullptr) {
        if (out != nullptr)
            take(out, &text, &len, &report);
        report = message(MSG_NOT_CAPTURED, SYNTAX_SUBCOMMAND) + "\n";
        errors.clear();
        return WEB_NOT_RUN;
    }
    const int status = entry(static_cast<int>(args.size()), argv.data(), out, err);
    take(out, &text, &len, &report);
    take(err, &err_text, &err_len, &errors);
    return status;
}

#ifdef VELL92P_WEB_LIST
// The source view's module: vell92p list, with the passcode on its command
// line (a page has no terminal to ask on).
int list_main(int argc, char** argv, std::FILE* out, std::FILE* err)
{
    const request rq = parse_command_line(argc, argv);
    if (rq.action != ACT_LIST) {
        report_error(err, message(MSG_ONLY_LISTS, SYNTAX_SUBCOMMAND));
        return VELL_USAGE;
    }
    return pipeline_list(out, err, rq);
}
#endif

} // namespace

extern "C" {

#ifdef VELL92P_WEB_LIST
int web_list(const char* lines)
{
    return captured(lines, list_main);
}
#endif

int web_run(const char* lines)
{
    return captured(lines, vell92p_main);
}

#ifndef VELL92P_WEB_LIST
// The name the command line gives the result of protecting (unprotect: 0)
// or unprotecting (1) the file input.
const char* web_output_name(const char* input, int unprotect)
{
    output = output_beside(input, unprotect != 0);
    return output.c_str();
}
#endif

// The files held in memory: all of them dropped; room for one of len bytes
// made under name, for the page to fill; their names, a line each; one's
// bytes and length.
void web_clear()
{
    file_memory().clear();
}

uint8_t* web_put(const char* name, std::size_t len)
{
    std::vector<uint8_t>& f = file_memory()[file_memory_name(name)];
    f.assign(len, 0);
    return f.data();
}

const char* web_names()
{
    names.clear();
    for (const auto& f : file_memory())
        names += f.first + "\n";
    return names.c_str();
}

const uint8_t* web_data(const char* name)
{
    const auto it = file_memory().find(file_memory_name(name));
    return it == file_memory().end() ? nullptr : it->second.data();
}

std::size_t web_size(const char* name)
{
    const auto it = file_memory().find(file_memory_name(name));
    return it == file_memory().end() ? 0 : it->second.size();
}

const char* web_report()
{
    return report.c_str();
}

const char* web_errors()
{
    return errors.c_str();
}

// The variables of a file in the page's files, for the page to choose from:
// a line each, folder, name (UTF-8), type, its form (1: a tokenized program
// or function, t: one stored as text, 0: neither) and how many lock blocks
// it carries, between tabs.
// Empty when the file cannot be read.
#ifndef VELL92P_WEB_LIST
const char* web_variables(const char* file)
{
    variables.clear();
    const info_file f = info_read(file, request());
    for (std::size_t i = 0; i < f.variables.size(); i++) {
        const info_variable v = info_describe(f, i);
        variables += v.folder + "\t" + v.name + "\t" + v.type_name + "\t" +
                     (!v.program ? "0" : v.tokenized ? "1" : "t") + "\t" + std::to_string(v.lock_blocks) + "\n";
    }
    return variables.c_str();
}
#endif

} // extern "C"
