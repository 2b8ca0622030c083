// vell92p: protects a tokenized TI-BASIC program or function in a TI-92 Plus
// variable file with a passcode, or unprotects it, and can rename the variable
// and its folder on the way.
//
// Protecting inserts a fixed 96-byte run of calculator tokens, the lock block,
// just below the program's top; eight bytes of it carry the passcode, scrambled.
// Unprotecting checks the block and the passcode and takes the block out again,
// which gives back the program byte for byte.
#include "vell92p.h"

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "config.h"
#include "file_io.h"
#include "info.h"
#include "lock.h"
#include "reasons.h"
#include "ti92p.h"
#include "ti9x.h"

#if defined(_WIN32) && !defined(VELL92P_NO_MAIN)
#include <vector>
#include <windows.h>
#endif

namespace {

const uint8_t default_passcode[9] = {VELL92P_DEFAULT_PASSCODE_BYTES, 0x00};

const char* const usage_lines[] = {
    "USAGE: vell92p.exe FileName [options]\n",
    "\n",
    "   FileName is the name of the file to lock. It must be the name of a\n",
    "   tokenized TI-92+ program or function. This program also accepts the\n",
    "   name of TI-92 and TI-89 programs and functions, but is not guaranteed\n",
    "   to work on variables of these types.\n",
    "\n",
    "   Options:\n",
    "\n",
    "      /U            Unprotect\n",
    "      /P            Protect (Default)\n",
    "\n",
    "      /O file       Set Output filename\n",
    "      /V var        Set output Variable name\n",
    "      /F fold       Set Folder for output variable\n",
    "      /C pass       Set passCode\n",
    "\n",
    "      /?            Show this help screen.\n",
    "      /H            Show this help screen.\n",
    "\n",
    "   Read vell92p.txt for more detailed information.\n",
};

void usage(std::FILE* out)
{
    for (const char* line : usage_lines)
        std::fputs(line, out);
}

void banner(std::FILE* out)
{
    std::fputs("\nVellguard 92+\n by Tarnwick Software at www.tarnwick.example\n", out);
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

// An 8-character field from text: its first 8 characters, NUL-padded, with no
// terminator when all 8 are used.
void set_field(char field[8], const char* text)
{
    std::size_t i = 0;
    for (; i < 8 && text[i] != '\0'; i++)
        field[i] = text[i];
    for (; i < 8; i++)
        field[i] = '\0';
}

// The line after a fixed message that says why, where there is more to say.
void explain(std::FILE* out, const std::string& reason)
{
    if (!reason.empty())
        std::fprintf(out, "%s\n", reason.c_str());
}

// The line after "could not be saved to ...!": the system's reason, or that
// no output file was named.
void explain_save_failure(std::FILE* out, const std::string& out_fname, int err)
{
    if (out_fname.empty())
        std::fputs("No output file was named: name it with /O file.\n", out);
    else
        std::fprintf(out, "Reason: %s.\n", std::strerror(err));
}

// The line after "missing Prgm/Func at the top!" that says what was found.
void explain_no_top(std::FILE* out, long top, uint8_t type)
{
    const char* what = type == TYPE_FUNCTION ? "function" : "program";
    if (top < 0)
        std::fprintf(out, "The end of the %s is not laid out as a tokenized %s ends: no parameter list closed "
                          "by its end tag was found.\n", what, what);
    else if (type == TYPE_FUNCTION)
        std::fputs("It has no Func command below its top: a one-line function cannot be protected; write it in "
                   "the Func ... EndFunc form.\n", out);
    else if (type == TYPE_PROGRAM)
        std::fputs("It has no Prgm command below its top.\n", out);
    else
        std::fputs("It has no Prgm or Func command below its top.\n", out);
}

bool is_signature(const char filetype[8])
{
    return std::memcmp(filetype, "**TI92P*", 8) == 0 || std::memcmp(filetype, "**TI92**", 8) == 0 ||
           std::memcmp(filetype, "**TI89**", 8) == 0;
}

// What a member of a group is, for the lock step.
enum member_kind {
    MEMBER_LOCKABLE,    // a tokenized program or function with its top
    MEMBER_OTHER,       // not a program or function
    MEMBER_TEXT_FORM,   // a program or function in text form
    MEMBER_NOT_LAID_OUT, // tokenized, but its end is not laid out as a program's end
    MEMBER_NO_COMMAND,  // tokenized, with no Prgm/Func command below its top
};

member_kind kind_of(const ti92p_var& v, uint8_t type, long* top)
{
    if (var_is_empty(v) || v.footer.signature != 0xDC || (type != TYPE_PROGRAM && type != TYPE_FUNCTION))
        return MEMBER_OTHER;
    if (!lock_is_tokenized(v.value, v.value_size))
        return MEMBER_TEXT_FORM;
    *top = lock_walk_top(v);
    if (*top < 0)
        return MEMBER_NOT_LAID_OUT;
    return lock_has_command(v, *top, type) ? MEMBER_LOCKABLE : MEMBER_NO_COMMAND;
}

// Why a member is left as it was by protect.
const char* why_left(member_kind kind, uint8_t type)
{
    switch (kind) {
    case MEMBER_OTHER:
        return "not a program or function";
    case MEMBER_TEXT_FORM:
        return "in text form (run it on the calculator and then resend it)";
    case MEMBER_NOT_LAID_OUT:
        return "no Prgm/Func at its top (its end is not laid out as a tokenized program's end)";
    case MEMBER_NO_COMMAND:
        return type == TYPE_FUNCTION ? "no Func command at its top (a one-line function)" : "no Prgm command at its top";
    default:
        return nullptr;
    }
}

std::string quoted_name(const ti9x_file& file, std::size_t entry)
{
    return std::string("'") + std::string(ti9x_folder_of(file, entry), strnlen(ti9x_folder_of(file, entry), 8)) +
           "\\" + std::string(file.entries[entry].name, strnlen(file.entries[entry].name, 8)) + "'";
}

// A group: every tokenized program and function is protected with the same
// passcode, or has its newest block taken out; everything else stays as it
// was.  Nothing is saved unless every step succeeded.
int run_group(std::FILE* out, int argc, char** argv, const std::string& filename, ti9x_file& file,
              const std::vector<std::size_t>& members, int mode)
{
    const char* mode_word = mode == 1 ? "un" : "";
    if (switch_value(argc, argv, 'v') != nullptr || switch_value(argc, argv, 'f') != nullptr) {
        std::fprintf(out,
                     "%s is a group of %zu variables: /V and /F name one variable and one folder, so they cannot "
                     "be used with it. Nothing was saved.\n",
                     filename.c_str(), members.size());
        return VELL_GROUP_RENAME;
    }
    std::string out_fname;
    if (const char* v = switch_value(argc, argv, 'o'))
        out_fname = v;
    uint8_t passcode[9];
    std::memcpy(passcode, default_passcode, sizeof passcode);
    if (const char* v = switch_value(argc, argv, 'c'))
        set_field(reinterpret_cast<char*>(passcode), v);

    std::string report;
    std::size_t changed = 0, programs = 0, text_form = 0;
    for (std::size_t entry : members) {
        ti92p_var v = ti9x_get_var(file, entry);
        const uint8_t type = file.entries[entry].type;
        const std::string name = quoted_name(file, entry);
        if (!var_is_empty(v) && !var_checksum_matches(v))
            report += "Warning: the checksum stored for " + name + " does not match its data; it may be damaged.\n";
        if (type == TYPE_PROGRAM || type == TYPE_FUNCTION)
            programs++;
        long top = -1;
        const member_kind kind = kind_of(v, type, &top);
        if (kind == MEMBER_TEXT_FORM)
            text_form++;
        const char* why = why_left(kind, type);
        int result = 0;
        if (mode == 0) {
            if (why == nullptr && lock_protect(v, top, passcode) != VAR_SPLICE_OK)
                why = v.value_size + static_cast<std::size_t>(LOCK_LEN) > TI92P_MAX_VALUE
                          ? "too large: with the 96-byte lock block it would exceed the 65534 data bytes a "
                            "variable can hold"
                          : "out of memory";
        } else if (kind != MEMBER_OTHER && kind != MEMBER_TEXT_FORM) {
            // Blocks that earlier versions put in are found whatever the top.
            result = lock_unprotect(v, top, passcode);
            why = result == UNLOCK_NO_BLOCK ? "not protected" : result == UNLOCK_SPLICE ? "out of memory" : nullptr;
        }
        if (result == UNLOCK_BAD_PASSCODE) {
            var_close(v);
            std::fputs("Incorrect PassCode, unprotect aborted!\n", out);
            std::fprintf(out, "It does not match the lock block of %s in %s; nothing was saved.\n", name.c_str(),
                         filename.c_str());
            return VELL_BAD_PASSCODE;
        }
        if (why == nullptr) {
            var_fixup(v);
            ti9x_put_var(file, entry, v);
            changed++;
            report += "The TI-92+ variable called " + name + " has been " + mode_word + "protected.\n";
        } else {
            report += "The TI-92+ variable called " + name + " was left as it was: " + why + ".\n";
        }
        var_close(v);
    }

    if (changed == 0) {
        std::fputs(report.c_str(), out);
        if (mode == 1) {
            std::fprintf(out, "%s is a group none of whose programs or functions is protected!\n", filename.c_str());
            return VELL_NOT_PROTECTED;
        }
        if (programs > 0 && text_form == programs) {
            std::fprintf(out, "%s is not a tokenized program or function!\n", filename.c_str());
            std::fputs("To make it tokenized, run it on the calculator and then resend it.\n", out);
            return VELL_NOT_TOKENIZED;
        }
        std::fprintf(out, "%s is not a TI-92+ program or function!\n", filename.c_str());
        std::fprintf(out, "None of the %zu variables of the group can be protected.\n", members.size());
        return VELL_NOT_PROGRAM;
    }
    int save_err = 0;
    if (ti9x_save(file, out_fname, &save_err) != VAR_SAVE_OK) {
        std::fputs("\n", out);
        std::fprintf(out, "The %sprotected group %s could not be saved to %s!\n", mode_word, filename.c_str(),
                     out_fname.c_str());
        explain_save_failure(out, out_fname, save_err);
        return VELL_SAVE_FAILED;
    }
    std::fputs(report.c_str(), out);
    std::fprintf(out, "The group of %zu variables, %zu of them %sprotected now, was saved to %s\n", members.size(),
                 changed, mode_word, out_fname.c_str());
    return VELL_OK;
}

int run_info(std::FILE* out, int argc, char** argv)
{
    int first = 2;
    const bool json = argc > 2 && std::strcmp(argv[2], "--json") == 0;
    if (json)
        first = 3;
    std::vector<info_file> files;
    int status = VELL_OK;
    for (int i = first; i < argc; i++) {
        files.push_back(info_read(argv[i]));
        if (!files.back().readable)
            status = VELL_NOT_PROGRAM;
    }
    if (files.empty()) {
        std::fputs("USAGE: vell92p --info [--json] FileName...\n", out);
        return VELL_HELP;
    }
    const std::string text = json ? info_json(files) : info_text(files);
    std::fputs(text.c_str(), out);
    return status;
}

} // namespace

int vell92p_main(int argc, char** argv, std::FILE* out)
{
    // The long options count only alone, so that they never stand in for a
    // run that was asked for; they come before the banner so that --version
    // prints its one line alone.
    if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
        std::fputs("vell92p " VELL92P_VERSION "\n", out);
        return VELL_OK;
    }
    if (argc == 2 && std::strcmp(argv[1], "--help") == 0) {
        banner(out);
        usage(out);
        return VELL_OK;
    }
    // --info [--json] FILE...: what each file holds; nothing is written.
    if (argc >= 2 && std::strcmp(argv[1], "--info") == 0)
        return run_info(out, argc, argv);

    banner(out);
    if (argc < 2) {
        usage(out);
        return VELL_HELP;
    }
    for (int i = 1; i < argc; i++) {
        const char* arg = argv[i];
        if (!is_path(i, argv) && ((is_switch_char(arg[0]) && arg[1] == '?') || has_switch(arg, 'h'))) {
            usage(out);
            return VELL_HELP;
        }
    }

    int mode = 0; // 0 protect, 1 unprotect
    for (int i = 1; i < argc; i++) {
        if (is_switch(i, argv, 'u')) {
            mode = 1;
            break;
        }
        if (is_switch(i, argv, 'p'))
            break;
    }
    const char* mode_word = mode == 1 ? "un" : "";

    const std::string filename = argv[1];
    // Files in the general layout (a folder entry, a group, padding after
    // the stated end) are read as such only where the one-entry reading
    // would refuse them; one-entry files go the way they always went.
    file_read_error why;
    read_result file = ti9x_read_any(filename, &why);
    ti92p_var testvar = file.one;
    ti9x_file& multi = file.multi;
    const bool is_multi = file.how == READ_MULTI;
    if (file.how == READ_BROKEN) {
        std::fprintf(out, "%s is not a TI-92+ program or function!\n", filename.c_str());
        explain(out, file.parse < 0 ? load_reason(filename, why) : layout_reason(file.parse));
        return VELL_NOT_PROGRAM;
    }
    std::vector<std::size_t> members;
    std::size_t member = 0;
    if (is_multi) {
        members = ti9x_variables(multi);
        if (members.size() > 1)
            return run_group(out, argc, argv, filename, multi, members, mode);
        member = members[0];
        testvar = ti9x_get_var(multi, member);
        if (var_is_empty(testvar)) {
            std::fprintf(out, "%s is not a TI-92+ program or function!\n", filename.c_str());
            return VELL_NOT_PROGRAM;
        }
    }

    if (var_is_empty(testvar)) {
        var_close(testvar);
        std::fprintf(out, "%s does not exist!\n", filename.c_str());
        explain(out, load_reason(filename, why));
        return VELL_NOT_PROGRAM;
    }
    if (testvar.footer.signature != 0xDC || !is_signature(testvar.header.filetype)) {
        var_close(testvar);
        std::fprintf(out, "%s is not a TI-92+ program or function!\n", filename.c_str());
        return VELL_NOT_PROGRAM;
    }
    if (!lock_is_tokenized(testvar.value, testvar.value_size)) {
        var_close(testvar);
        std::fprintf(out, "%s is not a tokenized program or function!\n", filename.c_str());
        std::fputs("To make it tokenized, run it on the calculator and then resend it.\n", out);
        return VELL_NOT_TOKENIZED;
    }

    // A damaged file is not passed on as sound without a word.
    if (!var_checksum_matches(testvar))
        std::fprintf(out,
                     "Warning: the checksum stored in %s does not match its data; the file may be damaged "
                     "(a saved file carries the right checksum).\n",
                     filename.c_str());

    char foldname[8];
    char varname[8];
    set_field(foldname, std::string(testvar.header.folder, 8).c_str());
    set_field(varname, std::string(testvar.header.name, 8).c_str());

    std::string out_fname;
    uint8_t passcode[9];
    std::memcpy(passcode, default_passcode, sizeof passcode);
    if (const char* v = switch_value(argc, argv, 'o'))
        out_fname = v;
    if (const char* v = switch_value(argc, argv, 'v'))
        set_field(testvar.header.name, v);
    if (const char* v = switch_value(argc, argv, 'f'))
        set_field(testvar.header.folder, v);
    if (const char* v = switch_value(argc, argv, 'c'))
        set_field(reinterpret_cast<char*>(passcode), v);

    // The top as the program's structure gives it.  Protect needs the
    // command below it; unprotect also finds blocks that earlier versions
    // put elsewhere, so it goes on wherever either finds a top.
    const uint8_t type = static_cast<uint8_t>(testvar.header.type & 0xFF);
    const long data_pos = lock_walk_top(testvar);
    const bool command = lock_has_command(testvar, data_pos, type);
    if (mode == 0 ? !command : data_pos < 0 && lock_old_top(testvar) < 0) {
        std::fputs("\n", out);
        std::fprintf(out, "Program/Function %s (%.8s\\%.8s') is missing Prgm/Func at the top!\n",
                     out_fname.c_str(), testvar.header.folder, testvar.header.name);
        explain_no_top(out, data_pos, type);
        var_close(testvar);
        return VELL_NO_TOP;
    }

    int lock = VELL_OK;
    int splice = VAR_SPLICE_OK;
    if (mode == 0) {
        splice = lock_protect(testvar, data_pos, passcode);
        if (splice != VAR_SPLICE_OK)
            lock = VELL_SPLICE_FAILED;
    } else {
        switch (lock_unprotect(testvar, data_pos, passcode)) {
        case 0:
            break;
        case UNLOCK_NO_BLOCK:
            lock = VELL_NOT_PROTECTED;
            break;
        case UNLOCK_BAD_PASSCODE:
            lock = VELL_BAD_PASSCODE;
            break;
        default:
            lock = VELL_SPLICE_FAILED;
            break;
        }
    }
    switch (lock) {
    case VELL_OK:
        break;
    case VELL_NOT_PROTECTED:
        std::fprintf(out, "%s (%.8s\\%.8s) is not a protected variable!\n", filename.c_str(), foldname, varname);
        var_close(testvar);
        return VELL_NOT_PROTECTED;
    case VELL_BAD_PASSCODE:
        var_close(testvar);
        std::fputs("Incorrect PassCode, unprotect aborted!\n", out);
        return VELL_BAD_PASSCODE;
    default:
        if (splice == VAR_SPLICE_RANGE)
            std::fprintf(out,
                         "%s (%.8s\\%.8s) cannot be protected: its top is the start of its data, and the lock "
                         "block would go in before the program's first byte!\n",
                         filename.c_str(), foldname, varname);
        else if (mode == 0 && testvar.value_size + static_cast<std::size_t>(LOCK_LEN) > TI92P_MAX_VALUE)
            std::fprintf(out,
                         "%s (%.8s\\%.8s) is too large to protect: with the 96-byte lock block it would "
                         "exceed the 65534 data bytes a variable can hold!\n",
                         filename.c_str(), foldname, varname);
        else
            std::fprintf(out, "%s (%.8s\\%.8s) could not be %sprotected: out of memory!\n", filename.c_str(),
                         foldname, varname, mode_word);
        var_close(testvar);
        return VELL_SPLICE_FAILED;
    }

    var_fixup(testvar);
    int save_err = 0;
    int saved = VAR_SAVE_OK;
    if (is_multi) {
        // The file keeps its layout: only this variable's bytes, the offsets
        // after it and the file size change.
        ti9x_put_var(multi, member, testvar);
        saved = ti9x_save(multi, out_fname, &save_err);
    } else {
        saved = var_save(testvar, out_fname, &save_err);
    }
    if (saved != VAR_SAVE_OK) {
        std::fputs("\n", out);
        std::fprintf(out, "The %sprotected variable '%.8s\\%.8s' could not be saved to %s!\n", mode_word, foldname,
                     varname, out_fname.c_str());
        explain_save_failure(out, out_fname, save_err);
        var_close(testvar);
        return VELL_SAVE_FAILED;
    }
    std::fprintf(out, "The TI-92+ variable called '%.8s\\%.8s' has been %sprotected.\n", foldname, varname,
                 mode_word);
    std::fprintf(out, "It is now called '%.8s\\%.8s' and was saved to %s\n", testvar.header.folder,
                 testvar.header.name, out_fname.c_str());
    var_close(testvar);
    return VELL_OK;
}

#ifndef VELL92P_NO_MAIN
#ifdef _WIN32
// Windows hands over the command line in UTF-16; the tool works in UTF-8
// throughout, and the file module turns names back into UTF-16.  The console
// shows the names in the messages rightly only while it expects UTF-8.
int wmain(int argc, wchar_t** wargv)
{
    std::vector<std::string> args;
    for (int i = 0; i < argc; i++) {
        const int n = WideCharToMultiByte(CP_UTF8, 0, wargv[i], -1, nullptr, 0, nullptr, nullptr);
        std::string a(n > 0 ? static_cast<std::size_t>(n) : 1, '\0');
        if (n > 0)
            WideCharToMultiByte(CP_UTF8, 0, wargv[i], -1, &a[0], n, nullptr, nullptr);
        a.resize(std::strlen(a.c_str()));
        args.push_back(a);
    }
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(&a[0]);
    argv.push_back(nullptr);
    const UINT code_page = GetConsoleOutputCP();
    SetConsoleOutputCP(CP_UTF8);
    const int status = vell92p_main(argc, argv.data(), stdout);
    std::fflush(stdout);
    SetConsoleOutputCP(code_page);
    return status;
}
#else
int main(int argc, char** argv)
{
    return vell92p_main(argc, argv, stdout);
}
#endif
#endif
