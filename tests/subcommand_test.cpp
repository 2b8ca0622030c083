// The subcommands' command line: a table of command lines, each with its
// status, standard output, standard error and the files it leaves; the
// classic syntax's lines on standard error; the passcode prompt through a
// pseudo-terminal.
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>

#include "config.h"
#include "file_io.h"
#include "file_memory.h"
#include "report.h"
#include "support.h"
#include "vell92p.h"

#if !defined(_WIN32)
#include <sys/stat.h>
#endif
#if !defined(_WIN32) && defined(VELL92P_EXE)
#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <pty.h>
#include <termios.h>
#endif

namespace {

// The constants from here to two_text are built from one another in the order of their
// declaration, which is the order C++ initialises them within one source file. pw has to stand
// above locked_pw, and p_chars above p_text and two_chars; moved below its user, a constant would
// be read before it holds anything.
const bytes pw = pass8("pw");
// The macro expands to a list of byte values, so it can only fill an array; the lambda copies that
// array into a bytes of exactly eight. A list shorter than eight would be padded with zeros, and a
// longer one would not compile.
const bytes dflt = [] {
    const uint8_t p[8] = {VELL92P_DEFAULT_PASSCODE_BYTES};
    return bytes(p, p + 8);
}();

// A group of two programs and a string in main; the programs locked with
// the passcodes given (empty: not locked).
bytes tools(const bytes& one = {}, const bytes& two = {})
{
    // The 3 given with the folder matches the three variables listed after it, so a variable added
    // here needs the count changed too. Many rows also quote it in their output, as in "2 of 3
    // variables protected". The string is there to be passed over: it is neither program nor
    // function, and every run has to leave its bytes alone.
    layout_spec s;
    s.items = {folder_item("main", 3),
               var_item("one", one.empty() ? program_block_data() : locked_data(program_block_data(), one, 13)),
               var_item("two", two.empty() ? program_block_data() : locked_data(program_block_data(), two, 13)),
               var_item("str", {0x00, 'h', 'i', 0x00, 0x2D}, 0x0C)};
    return make_layout(s);
}

// Made from a file_spec with nothing changed. It serves both as the input of the protecting runs
// and as the exact bytes that unprotect must give back, so those rows compare whole files and not
// just the program inside.
const bytes plain = make_file();
// The result expected of protecting plain with "pw". It also serves as an input, for the rows that
// unlock, list or refuse a file that is locked already.
const bytes locked_pw = make_file(locked(file_spec{}, pw));
// Locked with "é" as the calculator's character, and as the UTF-8 bytes that
// the classic syntax and earlier versions stored; and with a NUL inside.
const bytes locked_e9 = make_file(locked(file_spec{}, pass8("\xE9")));
// Two bytes where locked_e9 has one for the same letter. unprotect and list are given the one
// passcode "é" in UTF-8 and have to open both files, which is why each needs a row of its own.
const bytes locked_c3a9 = make_file(locked(file_spec{}, pass8("\xC3\xA9")));
// The eight bytes are written out, zeros to the end included, because the NUL is in the middle:
// text read as a C string would stop after "ab". The first five are the ones that zero.txt holds
// before its line end.
const bytes locked_nul = make_file(locked(file_spec{}, bytes{'a', 'b', 0, 'c', 'd', 0, 0, 0}));
// A program's text, and a group's (two programs).
const std::string p_chars = "()\nPrgm\nDisp 1\nEndPrgm\n";
const bytes p_text(p_chars.begin(), p_chars.end());
// Each program is headed by its folder\name line, and an empty line parts the two. A run that
// finds both headings counts two programs, which is what the row about a group's text in place
// relies on.
const std::string two_chars = "main\\a\n" + p_chars + "\nmain\\b\n" + p_chars;
const bytes two_text(two_chars.begin(), two_chars.end());

// Holds the passcode variable at one value for as long as the object lives. A null pointer removes
// the variable, which matters as much as setting it: a passcode exported in the shell that starts
// the tests would otherwise keep the rows about a missing passcode from ever failing. The variable
// is removed at the end, not put back to an earlier value.
struct in_env {
    explicit in_env(const char* value)
    {
#ifdef _WIN32
        // On Windows an empty value removes the variable from the environment, so null and "" come
        // to the same here. On the other systems they differ: setenv with "" leaves a variable
        // that exists and is empty.
        _putenv_s("VELL92P_PASSCODE", value != nullptr ? value : "");
#else
        if (value != nullptr)
            setenv("VELL92P_PASSCODE", value, 1);
        else
            unsetenv("VELL92P_PASSCODE");
#endif
    }
    ~in_env()
    {
#ifdef _WIN32
        _putenv_s("VELL92P_PASSCODE", "");
#else
        // Removing a variable that is not set is no error, so this also suits an object made with
        // null.
        unsetenv("VELL92P_PASSCODE");
#endif
    }
};

using files = std::vector<std::pair<std::string, std::optional<bytes>>>;

// One run of the program and all that is checked about it. The rows are written as plain brace
// lists, so the order of the fields is the order of the values in each row; a new field belongs at
// the end, with a default, as env has.
struct sub_case {
    const char* what;
    std::vector<std::string> args; // {d} is the test's folder
    int status;
    // The whole of standard output, with {d} standing for the test's folder. Text that begins with
    // {info} is compared with the rows of info's table instead, its heading line and column
    // padding left aside.
    std::string out;
    std::string err;
    files after; // each file's bytes afterwards, or that it is not there
    // The value of VELL92P_PASSCODE for this run; null means that the variable is not set. The
    // pointer is kept as it is, so the text behind it must outlive the table.
    const char* env = nullptr;
};

// Builds the table afresh at each call. The expected files are made by the same helpers as the
// inputs, locked with the passcode the row gives, so a row needs no stored binary data.
std::vector<sub_case> cases()
{
    // The second line of every refusal of a name. The first line says what is wrong with the name
    // given, and the rows put the two together.
    const std::string bad_name = "vell92p: a name is 1 to 8 letters, digits or _, not beginning with a digit\n";
    // The test program as the calculator reads it: 0xE8 0xE5 below "hi" are
    // the string's (è, å), and 2D E4 is DrawFunc.
    const char* const listed = "()\nPrgm\nDrawFunc \xC3\xA8\xC3\xA5hiEndFunc\n";
    // Five bytes, one for each é. The same passcode takes ten bytes in UTF-8, so a program that
    // counted bytes would refuse it as longer than 8, while counting characters finds five.
    const bytes locked_e5 = make_file(locked(file_spec{}, pass8("\xE9\xE9\xE9\xE9\xE9")));
    // It has to be static: one row keeps e5.c_str() as its env, and Table reads that pointer after
    // this function has returned. A local string would be gone by then. Four more é on the end
    // make nine characters, one above the limit, for the row that is refused.
    static const std::string e5 = "\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9"; // five é in UTF-8
    // Table looks at some of the names, so renaming a row can change what is checked. A name
    // beginning with "in place" lifts the check that p.9xp is unchanged, one beginning with "no
    // passcode and no terminal" is skipped where the program runs in this process, and the row
    // called exactly "info" has its JSON searched for one field.
    return {
        {"protect, beside the input", {"protect", "-c", "pw", "{d}/p.9xp"}, 0,
         "{d}/p.9xp: main\\prog protected, saved to {d}/p-locked.9xp\n", "", {{"p-locked.9xp", locked_pw}}},
        {"unprotect takes -locked off", {"unprotect", "--passcode=pw", "{d}/l-locked.9xp"}, 0,
         "{d}/l-locked.9xp: main\\prog unprotected, saved to {d}/l-unlocked.9xp\n", "",
         {{"l-unlocked.9xp", plain}, {"l-locked.9xp", locked_pw}}},
        {"an existing file is not replaced", {"protect", "-c", "pw", "{d}/p.9xp", "-o", "{d}/l-locked.9xp"}, 7, "",
         "vell92p: {d}/p.9xp was left as it was: {d}/l-locked.9xp exists (give -f to replace it)\n",
         {{"l-locked.9xp", locked_pw}}},
        {"with -f it is", {"protect", "-fc", "xy", "-o", "{d}/l-locked.9xp", "{d}/p.9xp"}, 0,
         "{d}/p.9xp: main\\prog protected, saved to {d}/l-locked.9xp\n", "",
         {{"l-locked.9xp", make_file(locked(file_spec{}, pass8("xy")))}}},
        {"in place", {"protect", "--in-place", "-c", "pw", "{d}/p.9xp"}, 0,
         "{d}/p.9xp: main\\prog protected, saved to {d}/p.9xp\n", "", {{"p.9xp", locked_pw}}},
        {"several files into a folder", {"protect", "-c", "pw", "-d", "{d}/sub", "{d}/p.9xp", "{d}/t.89g"}, 0,
         "{d}/p.9xp: main\\prog protected, saved to {d}/sub/p.9xp\n"
         "{d}/t.89g: 2 of 3 variables protected, saved to {d}/sub/t.89g\n"
         "  main\\one: protected\n  main\\two: protected\n"
         "  main\\str: left as it was: it is not a TI-89 program or function\n",
         "", {{"sub/p.9xp", locked_pw}, {"sub/t.89g", tools(pw, pw)}}},
        {"-o naming a folder", {"protect", "-c", "pw", "-o", "{d}/sub", "{d}/p.9xp"}, 0,
         "{d}/p.9xp: main\\prog protected, saved to {d}/sub/p.9xp\n", "", {{"sub/p.9xp", locked_pw}}},
        {"a file that fails, and the run goes on", {"protect", "-qc", "pw", "{d}/none.9xp", "{d}/p.9xp"}, 2, "",
         "vell92p: {d}/none.9xp: no such file\n", {{"p-locked.9xp", locked_pw}}},
        {"the passcode from the environment", {"protect", "{d}/p.9xp", "-q"}, 0, "", "", {{"p-locked.9xp", locked_pw}},
         "pw"},
        {"the passcode from a file", {"protect", "--passcode-file", "{d}/pass.txt", "{d}/p.9xp", "-q"}, 0, "", "",
         {{"p-locked.9xp", locked_pw}}},
        {"the built-in passcode, by name", {"protect", "--default-passcode", "{d}/p.9xp", "-q"}, 0, "", "",
         {{"p-locked.9xp", make_file(locked(file_spec{}, dflt))}}},
        {"a new name, stored in lower case", {"protect", "-qc", "pw", "--name", "PROG2", "--folder", "Work",
                                              "{d}/p.9xp"},
         0, "", "", {{"p-locked.9xp", [] {
                          // The expected file is locked first and renamed after, which shows that
                          // the new name goes into the file without touching the locked program.
                          // The command line gives PROG2 and Work; the file must hold prog2 and
                          // work.
                          file_spec s = locked(file_spec{}, pass8("pw"));
                          s.name = "prog2";
                          s.folder = "work";
                          return make_file(s);
                      }()}}},
        {"a name in the calculator's own characters", {"protect", "-qc", "pw", "--name", "\xCE\xB8x", "{d}/p.9xp"},
         0, "", "", {{"p-locked.9xp", [] {
                          // The name on the command line is three bytes of UTF-8, CE B8 and x,
                          // while the file holds two characters: the calculator's single byte for
                          // θ and the x.
                          file_spec s = locked(file_spec{}, pass8("pw"));
                          // The escape ends at the x because x is no hexadecimal digit. A letter
                          // from a to f in its place would be read as part of the escape, and the
                          // literal would have to be split in two.
                          s.name = "\x88x"; // θ is 0x88
                          return make_file(s);
                      }()}}},
        {"a group, a passcode that opens one block", {"unprotect", "-c", "pw", "{d}/mixed.89g"}, 11,
         "{d}/mixed.89g: 1 of 3 variables unprotected, saved to {d}/mixed-unlocked.89g\n"
         "  main\\one: unprotected\n"
         "  main\\two: left as it was: it stays locked: the passcode does not match its lock block\n"
         "  main\\str: left as it was: it is not a TI-89 program or function\n",
         "vell92p: {d}/mixed.89g: 1 program stays locked: its block carries another passcode\n",
         {{"mixed-unlocked.89g", tools({}, pass8("xx"))}}},
        {"one variable of a group", {"protect", "-c", "pw", "--only", "two", "{d}/t.89g"}, 0,
         "{d}/t.89g: 1 of 3 variables protected, saved to {d}/t-locked.89g\n  main\\two: protected\n", "",
         {{"t-locked.89g", tools({}, pw)}}},
        {"a variable the group does not hold", {"protect", "-c", "pw", "--only", "main\\three", "{d}/t.89g"}, 2, "",
         "vell92p: {d}/t.89g holds no variable called main\\three\n", {{"t-locked.89g", std::nullopt}}},
        {"a new name for a group", {"protect", "-c", "pw", "--name", "x", "{d}/t.89g"}, 9, "",
         "vell92p: {d}/t.89g holds 3 variables: --name and --folder name one: choose it with --only\n",
         {{"t-locked.89g", std::nullopt}}},
        {"a wrong passcode", {"unprotect", "-c", "no", "{d}/l-locked.9xp"}, 6, "",
         "vell92p: {d}/l-locked.9xp: main\\prog stays locked: the passcode does not match its lock block\n",
         {{"l-unlocked.9xp", std::nullopt}}},
        {"-- ends the options", {"protect", "-qc", "pw", "--", "{d}/p.9xp"}, 0, "", "", {{"p-locked.9xp", locked_pw}}},
        {"info", {"info", "--json", "{d}/p.9xp"}, 0, "", "", {}},
        {"list: nothing protected, no passcode asked", {"list", "{d}/p.9xp"}, 0, listed, "", {}},
        {"list: a protected program opened by its passcode", {"list", "-c", "pw", "{d}/l-locked.9xp"}, 0, listed,
         "", {{"l-locked.9xp", locked_pw}}},
        {"list: a passcode that opens no block", {"list", "-c", "no", "{d}/l-locked.9xp"}, 6, "",
         "vell92p: {d}/l-locked.9xp: main\\prog is protected: the passcode does not open its lock block\n", {}},
        {"no passcode and no terminal: list", {"list", "{d}/p.9xp", "{d}/l-locked.9xp"}, 10,
         "main\\prog\n" + std::string(listed),
         "vell92p: no passcode given, and no terminal to ask for one on\n"
         "vell92p: give -c PASS, --passcode-file FILE, VELL92P_PASSCODE, or --default-passcode\n"
         "vell92p: {d}/l-locked.9xp: main\\prog is protected: it is listed only with its passcode\n", {}},
        {"list: a group, the passcode from the environment", {"list", "{d}/mixed.89g"}, 6,
         "main\\one\n" + std::string(listed),
         "vell92p: {d}/mixed.89g: main\\two is protected: the passcode does not open its lock block\n"
         "vell92p: {d}/mixed.89g: main\\str is a string, not a program or function: skipped\n", {}, "pw"},
        {"list: one of a group, in the link software's text", {"list", "--graphlink", "--only", "two", "{d}/t.89g"}, 0,
         "\\START92\\\r\n\\COMMENT=\r\n\\NAME=two\r\n\\FILE=main.two.89p\r\n()\r\nPrgm\r\nDrawFunc  \xE8\xE5hiEndFunc\r\n"
         "\r\n\\STOP92\\\r\n", "", {}},
        {"list: nothing but a string", {"list", "--only", "str", "{d}/t.89g"}, 2, "",
         "vell92p: {d}/t.89g: main\\str is a string, not a program or function: skipped\n"
         "vell92p: {d}/t.89g holds no program or function to list\n", {}},
        {"list: the classic syntax's --list", {"--list", "{d}/p.9xp"}, 0, listed, "", {}},
        // Every subcommand reads a file alike: what a variable is, a foreign
        // signature, --only, a missing file.
        {"a string-typed program alone is protected", {"protect", "-qc", "pw", "{d}/s.9xp"}, 0, "", "", {}},
        {"info: a string-typed program alone", {"info", "{d}/s.9xp"}, 0, "{info}"
         "{d}/s.9xp one entry TI-92 Plus main\\prog string 20 none tokenized found 0 ok listable\n",
         "", {}},
        {"list: a string-typed program alone", {"list", "{d}/s.9xp"}, 0, listed, "", {}},
        {"protect: a body in neither form", {"protect", "-qc", "pw", "{d}/n.9xp"}, 3, "",
         "vell92p: {d}/n.9xp: main\\prog is in neither form: its last byte does not mark it as text, and it does not "
         "begin with the end marker of a tokenized body\n",
         {}},
        {"list: a body in neither form", {"list", "{d}/n.9xp"}, 12, "",
         "vell92p: {d}/n.9xp: main\\prog cannot be listed: it is not laid out as a program's or function's body (byte 0 "
         "of its data)\n", {}},
        {"info: a body in neither form", {"info", "{d}/n.9xp"}, 0, "{info}"
         "{d}/n.9xp one entry TI-92 Plus main\\prog program 20 none - - - ok "
         "unreadable at byte 0\n", "", {}},
        {"info: another calculator's file", {"info", "{d}/f.8xp"}, 2,
         "{d}/f.8xp: {d}/f.8xp is not a TI-89, TI-92 Plus or TI-92 file: its signature, **TI83F*, is another "
         "calculator's.\n",
         "vell92p: {d}/f.8xp is not a TI-89, TI-92 Plus or TI-92 file: its signature, **TI83F*, is another "
         "calculator's\n", {}},
        {"list: another calculator's file", {"list", "{d}/f.8xp"}, 2, "",
         "vell92p: {d}/f.8xp is not a TI-89, TI-92 Plus or TI-92 file: its signature, **TI83F*, is another "
         "calculator's\n", {}},
        {"info --only", {"info", "--only", "two", "{d}/t.89g"}, 0, "{info}"
         "{d}/t.89g group of 3 TI-89 main\\two program 20 none tokenized found 0 ok listable\n",
         "", {}},
        {"info --only, a variable not there", {"info", "--only", "six", "{d}/t.89g"}, 2,
         "{d}/t.89g: {d}/t.89g holds no variable called six.\n", "vell92p: {d}/t.89g holds no variable called six\n", {}},
        {"info: a missing file", {"info", "{d}/none.9xp"}, 2, "{d}/none.9xp: no such file\n",
         "vell92p: {d}/none.9xp: no such file\n", {}},
        {"the classic --info: a missing file", {"--info", "{d}/none.9xp"}, 2, "{d}/none.9xp: no such file\n", "", {}},
        {"the classic --list: a missing file", {"--list", "{d}/none.9xp"}, 2, "",
         "vell92p: {d}/none.9xp: no such file\n", {}},
        {"the classic --list takes list's options", {"--list", "--only", "two", "--graphlink", "{d}/t.89g"}, 0,
         "\\START92\\\r\n\\COMMENT=\r\n\\NAME=two\r\n\\FILE=main.two.89p\r\n()\r\nPrgm\r\nDrawFunc  \xE8\xE5hiEndFunc\r\n"
         "\r\n\\STOP92\\\r\n", "", {}},
        {"the classic --info takes info's options", {"--info", "{d}/t.89g", "--only", "two"}, 0, "{info}"
         "{d}/t.89g group of 3 TI-89 main\\two program 20 none tokenized found 0 ok listable\n",
         "", {}},
        {"list writes no file", {"list", "-o", "{d}/x.txt", "{d}/p.9xp"}, 10, "",
         "vell92p: list writes no file: it takes no output or names\n"
         "vell92p: vell92p list [--graphlink] [--only VAR] FILE...\n", {{"x.txt", std::nullopt}}},

        {"-o naming a folder, with its separator", {"protect", "-c", "pw", "-o", "{d}/sub/", "{d}/p.9xp"}, 0,
         "{d}/p.9xp: main\\prog protected, saved to {d}/sub/p.9xp\n", "", {{"sub/p.9xp", locked_pw}}},
#ifndef _WIN32
        {"a backslash is part of a file name", {"protect", "-c", "pw", "-d", "{d}/sub", "{d}/a\\b.9xp"}, 0,
         "{d}/a\\b.9xp: main\\prog protected, saved to {d}/sub/a\\b.9xp\n", "", {{"sub/a\\b.9xp", locked_pw}}},
#endif
        // No file is written twice in a run, whatever -f says.
        {"two inputs with one output", {"protect", "-fc", "pw", "-d", "{d}/sub", "{d}/p.9xp", "{d}/two/p.9xp"}, 7,
         "{d}/p.9xp: main\\prog protected, saved to {d}/sub/p.9xp\n",
         "vell92p: {d}/two/p.9xp could not be saved to {d}/sub/p.9xp: this run has written that file already\n",
         {{"sub/p.9xp", locked_pw}, {"two/p.9xp", plain}}},
        // Nor while its save waits for the batch: it is not read, nor saved again.
        {"a file replaced in the batch, then read", {"protect", "-fc", "pw", "-d", "{d}/two", "{d}/p.9xp", "{d}/two/p.9xp"},
         7, "{d}/p.9xp: main\\prog protected, saved to {d}/two/p.9xp\n",
         "vell92p: {d}/two/p.9xp could not be saved to {d}/two/p.9xp: this run has written that file already\n",
         {{"two/p.9xp", locked_pw}}},
        {"a file replaced in the batch, then saved again", {"protect", "-fc", "pw", "-d", "{d}/two", "{d}/p.9xp", "{d}/./p.9xp"},
         7, "{d}/p.9xp: main\\prog protected, saved to {d}/two/p.9xp\n",
         "vell92p: {d}/./p.9xp could not be saved to {d}/two/p.9xp: this run has written that file already\n",
         {{"two/p.9xp", locked_pw}}},
        {"a file this run wrote, then read", {"protect", "-c", "pw", "{d}/p.9xp", "{d}/p-locked.9xp"}, 7,
         "{d}/p.9xp: main\\prog protected, saved to {d}/p-locked.9xp\n",
         "vell92p: {d}/p-locked.9xp could not be saved to {d}/p-locked-locked.9xp: this run has written that file "
         "already\n",
         {{"p-locked.9xp", locked_pw}, {"p-locked-locked.9xp", std::nullopt}}},
        {"in place, one file by two names", {"protect", "--in-place", "-c", "pw", "{d}/p.9xp", "{d}/./p.9xp"}, 7,
         "{d}/p.9xp: main\\prog protected, saved to {d}/p.9xp\n",
         "vell92p: {d}/./p.9xp could not be saved to {d}/./p.9xp: this run has written that file already\n",
         {{"p.9xp", locked_pw}}},
        // A text's result goes beside it: --in-place replaces the input alone.
        {"a text in place replaces no other file unforced", {"protect", "--in-place", "-c", "pw", "{d}/p.txt"}, 7, "",
         "vell92p: {d}/p.txt was left as it was: {d}/p.9xp exists (give -f to replace it)\n", {{"p.txt", p_text}}},
        {"in place, a text forced", {"protect", "--in-place", "-fc", "pw", "{d}/p.txt"}, 0,
         "{d}/p.txt: main\\p tokenized and protected, saved to {d}/p.9xp\n", "", {{"p.txt", p_text}}},
        {"two texts, one new output", {"protect", "-fc", "pw", "{d}/p.txt", "{d}/./p.txt"}, 7,
         "{d}/p.txt: main\\p tokenized and protected, saved to {d}/p-locked.9xp\n",
         "vell92p: {d}/./p.txt could not be saved to {d}/./p-locked.9xp: this run has written that file already\n", {}},
        {"two texts, one output held for the batch", {"protect", "-fc", "pw", "-d", "{d}/two", "{d}/p.txt", "{d}/./p.txt"},
         7, "{d}/p.txt: main\\p tokenized and protected, saved to {d}/two/p.9xp\n",
         "vell92p: {d}/./p.txt could not be saved to {d}/two/p.9xp: this run has written that file already\n", {}},
        {"a group's text in place replaces nothing", {"protect", "--in-place", "-c", "pw", "{d}/two.txt"}, 10, "",
         "vell92p: {d}/two.txt holds 2 programs, and one file holds one\n"
         "vell92p: give -o NAME.9xg for a group of them all\n",
         {{"two.txt", two_text}, {"two.9xg", std::nullopt}}},
        {"an empty output name", {"protect", "-c", "pw", "-o", "", "{d}/p.9xp"}, 10, "",
         "vell92p: an empty output name was given (-o)\nvell92p: name the output file, or leave -o out\n",
         {{"p-locked.9xp", std::nullopt}}},
        {"-o twice", {"protect", "-c", "pw", "-o", "{d}/a.9xp", "-o", "{d}/b.9xp", "{d}/p.9xp"}, 10, "",
         "vell92p: -o was given twice: '{d}/a.9xp' and '{d}/b.9xp'\nvell92p: give -o once\n",
         {{"a.9xp", std::nullopt}, {"b.9xp", std::nullopt}}},
        {"-o with several files", {"protect", "-c", "pw", "-o", "{d}/x", "{d}/p.9xp", "{d}/t.89g"}, 10, "",
         "vell92p: -o names one output, but 2 files were given\n"
         "vell92p: give -d DIR for several files, or --in-place\n",
         {{"x", std::nullopt}}},
        {"an unknown option", {"protect", "--colour", "{d}/p.9xp"}, 10, "",
         "vell92p: unknown option '--colour'\nvell92p: see 'vell92p --help'\n", {{"p-locked.9xp", std::nullopt}}},
        {"a value missing", {"protect", "{d}/p.9xp", "-o"}, 10, "",
         "vell92p: option '-o' needs a value\nvell92p: see 'vell92p --help'\n", {}},
        {"a passcode too long", {"protect", "-c", "123456789", "{d}/p.9xp"}, 10, "",
         "vell92p: the passcode given is 9 characters long; it can be at most 8\n"
         "vell92p: give a passcode of 1 to 8 characters\n",
         {{"p-locked.9xp", std::nullopt}}},
        // The passcode's rules: the calculator's characters, counted as such.
        {"a passcode of the calculator's characters", {"protect", "-qc", e5, "{d}/p.9xp"}, 0, "", "",
         {{"p-locked.9xp", locked_e5}}},
        {"the same from the environment", {"protect", "-q", "{d}/p.9xp"}, 0, "", "", {{"p-locked.9xp", locked_e5}},
         e5.c_str()},
        {"a passcode of 9 such characters", {"protect", "-c", e5 + "\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9", "{d}/p.9xp"},
         10, "",
         "vell92p: the passcode given is 9 characters long; it can be at most 8\n"
         "vell92p: give a passcode of 1 to 8 characters\n", {{"p-locked.9xp", std::nullopt}}},
        {"a character the calculator has not", {"protect", "-c", "a\xE2\x82\xAC", "{d}/p.9xp"}, 10, "",
         "vell92p: the passcode given holds '\xE2\x82\xAC', a character the calculator has not\n"
         "vell92p: give a passcode of 1 to 8 characters\n", {{"p-locked.9xp", std::nullopt}}},
        {"a passcode that is not UTF-8", {"unprotect", "-c", "\xE9", "{d}/le9-locked.9xp"}, 10, "",
         "vell92p: the passcode given is not UTF-8 text\n"
         "vell92p: give a passcode of 1 to 8 characters\n", {{"le9-unlocked.9xp", std::nullopt}}},
        {"a control character given", {"protect", "-c", "a\tb", "{d}/p.9xp"}, 10, "",
         "vell92p: the passcode given holds a control character (\\x09), which cannot be typed on the calculator\n"
         "vell92p: give a passcode of 1 to 8 characters\n", {{"p-locked.9xp", std::nullopt}}},
        {"a NUL in the passcode file", {"protect", "--passcode-file", "{d}/zero.txt", "{d}/p.9xp"}, 10, "",
         "vell92p: the passcode in {d}/zero.txt holds a control character (\\x00), which cannot be typed on the "
         "calculator\n"
         "vell92p: give -c PASS, --passcode-file FILE, VELL92P_PASSCODE, or --default-passcode\n",
         {{"p-locked.9xp", std::nullopt}}},
        {"unprotect opens a block locked with it", {"unprotect", "-qc", "ab\tc", "{d}/ltab-locked.9xp"}, 0, "", "",
         {{"ltab-unlocked.9xp", plain}}},
        {"and one whose passcode held a NUL", {"unprotect", "-q", "--passcode-file", "{d}/zero.txt",
                                               "{d}/lnul-locked.9xp"},
         0, "", "", {{"lnul-unlocked.9xp", plain}}},
        {"unprotect: the calculator's character", {"unprotect", "-qc", "\xC3\xA9", "{d}/le9-locked.9xp"}, 0, "", "",
         {{"le9-unlocked.9xp", plain}}},
        {"unprotect: its UTF-8 bytes, as stored before", {"unprotect", "-qc", "\xC3\xA9", "{d}/lc3-locked.9xp"}, 0,
         "", "", {{"lc3-unlocked.9xp", plain}}},
        {"list: its UTF-8 bytes", {"list", "-c", "\xC3\xA9", "{d}/lc3-locked.9xp"}, 0, listed, "", {}},
        {"a passcode file that is a folder", {"protect", "--passcode-file", "{d}/sub", "{d}/p.9xp"}, 10, "",
         "vell92p: the passcode file {d}/sub cannot be read: it is a folder\n"
         "vell92p: give -c PASS, --passcode-file FILE, VELL92P_PASSCODE, or --default-passcode\n",
         {{"p-locked.9xp", std::nullopt}}},
        {"no passcode and no terminal", {"protect", "{d}/p.9xp"}, 10, "",
         "vell92p: no passcode given, and no terminal to ask for one on\n"
         "vell92p: give -c PASS, --passcode-file FILE, VELL92P_PASSCODE, or --default-passcode\n",
         {{"p-locked.9xp", std::nullopt}}},
        {"a name with a space", {"protect", "-c", "pw", "--name", "My Prog", "{d}/p.9xp"}, 10, "",
         "vell92p: 'My Prog' (--name) is not a name the calculator can hold: it holds a character the calculator "
         "does not allow in names (letters, digits and _ only)\n" + bad_name,
         {{"p-locked.9xp", std::nullopt}}},
        {"a name beginning with a digit", {"protect", "-c", "pw", "--name", "1abc", "{d}/p.9xp"}, 10, "",
         "vell92p: '1abc' (--name) is not a name the calculator can hold: it begins with a digit\n" + bad_name, {}},
        {"an empty name", {"protect", "-c", "pw", "--name=", "{d}/p.9xp"}, 10, "",
         "vell92p: '' (--name) is not a name the calculator can hold: it is empty\n" + bad_name, {}},
        {"a name too long", {"protect", "-c", "pw", "--folder", "averyLongName123", "{d}/p.9xp"}, 10, "",
         "vell92p: 'averyLongName123' (--folder) is not a name the calculator can hold: it is longer than 8 "
         "characters\n" + bad_name,
         {}},
        {"a name the calculator keeps", {"protect", "-c", "pw", "--name", "Sin", "{d}/p.9xp"}, 10, "",
         "vell92p: 'Sin' (--name) is not a name the calculator can hold: the calculator keeps that name for itself\n" +
             bad_name,
         {}},
    };
}

// A skipped variable's type, in a sentence of its own.
TEST(Subcommands, ASkippedVariableIsNamedInASentence)
{
    // The last two rows give the same words for two different type bytes, so a type without a
    // phrase of its own falls back on a general one and does not fail.
    const std::pair<uint8_t, const char*> rows[] = {
        {0x0C, "a string"},          {0x21, "an assembly program"}, {0x00, "an expression"},
        {0x0A, "a data variable"},   {0x0B, "a text variable"},     {0x1C, "of another type"},
        {0x99, "of another type"},
    };
    // The type byte is turned into an int for the message, since a uint8_t would be printed as a
    // character, and 0x00 or 0x0A would then be unreadable.
    for (const auto& r : rows)
        EXPECT_EQ(r.second, list_skip_reason(r.first)) << int(r.first);
}

// Runs of spaces as one.
std::string single_spaced(const std::string& s)
{
    // A space is dropped when the last character kept is a space too, so "p.9xp   one" becomes
    // "p.9xp one". The test for an empty result comes before back(), which must not be called on
    // an empty string; it also means that leading spaces leave one. Line ends are kept, so the
    // rows of a table stay apart.
    std::string out;
    for (char c : s)
        if (c != ' ' || out.empty() || out.back() != ' ')
            out += c;
    return out;
}

// Each row is run in a folder of its own, filled with the same files, and then checked for status,
// both streams and the files left behind. Where the program can be started it runs as a process;
// otherwise its main function is called in this one. The checks are the same for both ways.
TEST(Subcommands, Table)
{
    // The folder is made inside the loop, so no row sees what an earlier one saved. Without that,
    // a row whose output is p-locked.9xp would find it there already and be refused with status 7.
    for (const sub_case& c : cases()) {
        temp_dir dir;
        write_file(dir / "p.9xp", plain);
        write_file(dir / "l-locked.9xp", locked_pw);
        write_file(dir / "t.89g", tools());
        // The two programs have different passcodes, so "pw" opens the first and leaves the
        // second. That gives the partial results: unprotect still saves the file, with status 11,
        // and list shows one program and ends with 6.
        write_file(dir / "mixed.89g", tools(pw, pass8("xx")));
        // The second line is there to be ignored: the passcode is the first line without its line
        // end. Were the whole file taken, the result would not equal locked_pw.
        write_file(dir / "pass.txt", {'p', 'w', '\n', 'x'});
        // protect has to refuse the NUL in this passcode, and unprotect has to accept it, so that
        // lnul-locked.9xp can still be opened. The bytes before the line end are the same five as
        // in that file's passcode.
        write_file(dir / "zero.txt", {'a', 'b', 0, 'c', 'd', '\n'});
        write_file(dir / "le9-locked.9xp", locked_e9);
        write_file(dir / "lc3-locked.9xp", locked_c3a9);
        write_file(dir / "lnul-locked.9xp", locked_nul);
        // A tab cannot be typed on the calculator, so protect refuses it in a passcode, yet a file
        // may already be locked with one. This file shows that unprotect accepts what protect
        // turns down.
        write_file(dir / "ltab-locked.9xp", make_file(locked(file_spec{}, pass8("ab\tc"))));
        file_spec str; // a program under a string's type byte
        str.type = 0x0C;
        // The body is still a program's, and only the type byte says string. The rows expect
        // protect, info and list all to treat it as a program when it stands alone, while the real
        // string in a group is skipped.
        write_file(dir / "s.9xp", make_file(str));
        file_spec neither; // the text-form bit clear, but no end marker first
        neither.data[0] = 0x00;
        write_file(dir / "n.9xp", make_file(neither));
        file_spec foreign;
        // Only the signature is changed. All three subcommands should refuse the file for that
        // alone, and name the signature in the message.
        foreign.filetype = "**TI83F*";
        write_file(dir / "f.8xp", make_file(foreign));
        fs::create_directory(dir.path / "sub");
        // sub starts out empty, so a save into it needs no -f. two already holds a p.9xp, which
        // gives the rows with -d {d}/two a file to replace and the same file to read later in the
        // run.
        fs::create_directory(dir.path / "two");
        write_file(dir / "two/p.9xp", plain);
        // Its name without the ending is that of p.9xp, on purpose: protecting this text in place
        // would save to p.9xp, a file that is already there and was not the input.
        write_file(dir / "p.txt", p_text);
        write_file(dir / "two.txt", two_text);
#ifndef _WIN32
        write_file(dir / "a\\b.9xp", plain);
#endif
        // The names are filled in for each row, as the folder's path is known only once temp_dir
        // has made it. The expected texts go through the same substitution below.
        std::vector<std::string> args;
        for (const std::string& a : c.args)
            args.push_back(substitute_names(a, {{"{d}", dir.path.string()}}));
        // Made before the program starts, so that a child process inherits it, and named, so that
        // it lasts to the end of this pass of the loop. An unnamed object would be destroyed at
        // once and the variable with it.
        const in_env env(c.env);
        std::string out, err;
        // No row expects -1, so a run that ends without a status of its own, by a signal for
        // instance, fails the comparison.
        int status = -1;
#if !defined(_WIN32) && defined(VELL92P_EXE)
        // With no terminal on standard input, where the program can be run.
        if (can_run_program()) {
            // What comes back is a wait status, not an exit code, so it has to be taken apart with
            // the W macros. The two streams are caught in separate files, log and log.err, because
            // the rows tell apart what goes to each.
            const int w = run_program(args, dir / "log");
            status = WIFEXITED(w) ? WEXITSTATUS(w) : -1;
            const bytes o = read_file(dir / "log"), e = read_file(dir / "log.err");
            out.assign(o.begin(), o.end());
            err.assign(e.begin(), e.end());
            fs::remove(dir / "log");
            fs::remove(dir / "log.err");
        } else
#endif
        {
            // Run in this process, the program would share the standard input of the tests, which
            // may be a terminal, and would stop to ask for a passcode. Finding the text at
            // position 0 makes this a test of how the name begins, so both rows called so are left
            // out.
            if (std::string(c.what).rfind("no passcode and no terminal", 0) == 0)
                continue;
            status = run_in_process(args, dir / "log", &out, &err);
            fs::remove(dir / "log");
        }
        const auto sub = [&](const std::string& s) { return substitute_names(s, {{"{d}", dir.path.string()}}); };
        EXPECT_EQ(c.status, status) << c.what;
        // Taking off 6 characters removes the {info} mark, and starting after the first line end
        // removes the table's heading. Spaces are then run together, so a column may change its
        // width without a change to the rows, but the words and their order have to match.
        if (c.out.rfind("{info}", 0) == 0) {
            // info's table: its rows, the columns' padding aside.
            EXPECT_EQ(sub(c.out.substr(6)), single_spaced(out.substr(out.find('\n') + 1))) << c.what;
        } else if (std::string(c.what) != "info") {
            EXPECT_EQ(sub(c.out), out) << c.what;
        } else {
            // For the JSON the row gives no full text, only this: a file that is not locked has to
            // report no lock block.
            EXPECT_NE(std::string::npos, out.find("\"lock_blocks\": 0")) << out;
        }
        // Standard error is compared in full for every row, so a run that succeeds but prints a
        // stray message fails here as well.
        EXPECT_EQ(sub(c.err), err) << c.what;
        for (const auto& f : c.after) {
            if (f.second) {
                // The bytes are compared whole, so a right status and message with a wrong file do
                // not pass.
                EXPECT_EQ(*f.second, read_file(dir / f.first)) << c.what << ": " << f.first;
            } else {
                // A refused run must not leave an output behind, not even an empty one.
                EXPECT_FALSE(fs::exists(dir / f.first)) << c.what << ": " << f.first;
            }
        }
        // The inputs are as they were, unless replaced in place.
        if (std::string(c.what).rfind("in place", 0) != 0) {
            // This catches a run that writes over its input without being told to. The rows that
            // may change p.9xp include the forced text, whose output has that name, so their names
            // have to begin with "in place".
            EXPECT_EQ(plain, read_file(dir / "p.9xp")) << c.what;
        }
        // No row may change this file, the in-place ones included, as none of them names it. A new
        // row that protects the group in place would need an exception here.
        EXPECT_EQ(tools(), read_file(dir / "t.89g")) << c.what;
    }
}

// The files held in memory, as the web page holds them, chosen at run time:
// -o naming the folder ("./", "." or nothing before the name) saves beside
// the input under its name.
TEST(Subcommands, InTheMemoryFileLayer)
{
    // The folder on disk is only for the log. The input is put into the memory map by hand, and
    // the result is read from there.
    temp_dir dir;
    for (const char* output : {"./", "."}) {
        // Emptied for each name, so that the second pass does not find the locked p.9xp that the
        // first one left, and the count at the end is of this run's files.
        file_memory().clear();
        file_memory()["p.9xp"] = plain;
        // From here until the layer is taken off again, the tool's file calls go to the map. It is
        // set as late and removed as early as possible, because it holds for the whole process and
        // later tests expect the disk.
        file_use_layer(&file_memory_layer());
        std::string out, err;
        // The -f is needed because the output is the input itself: "./" and "." name the folder,
        // the input's name is added, and p.9xp is there already.
        const int status = run_in_process({"protect", "-fc", "pw", "-o", output, "p.9xp"}, dir / "log", &out, &err);
        file_use_layer(nullptr);
        EXPECT_EQ(0, status) << output << ": " << err;
        EXPECT_EQ("p.9xp: main\\prog protected, saved to ./p.9xp\n", out) << output;
        EXPECT_EQ(locked_pw, file_memory()["p.9xp"]) << output;
        // One entry shows that the result went over the input. Had "./p.9xp" been taken for a
        // different name, the map would hold two files, and p.9xp would still be the plain one.
        EXPECT_EQ(1u, file_memory().size()) << output;
    }
    // The map is shared by the whole process, so it is left empty for whatever test runs next.
    file_memory().clear();
}

// The classic syntax keeps its standard output and statuses; standard error
// says what it ignored or cut short, and why a run failed, in one line.
TEST(Classic, StandardError)
{
    // Two rows share this text, one locking and one unlocking, as the notice is about how the
    // passcode was given and not about what is done with it.
    const std::string classic_not_ascii =
        "vell92p: the passcode given with /C is not plain ASCII: it is stored as its bytes, which the calculator "
        "shows as other characters ('vell92p protect -c' stores the calculator's own)\n";
    const struct {
        std::vector<std::string> args;
        int status;
        // The whole of standard error, so the order of the lines counts too: what was ignored or
        // cut comes first, the reason for a failure last. With averyLongName123, the cut to
        // 'averyLon' is told first, and the line about capitals then speaks of the name as cut.
        std::string err;
    } rows[] = {
        {{"{d}/p.9xp", "/O", "{d}/o.9xp"}, 0, ""},
        {{"{d}/p.9xp", "s3cret", "/O", "{d}/o.9xp"}, 0,
         "vell92p: 's3cret' was ignored: it follows no switch (a passcode goes after /C, the output file after /O)\n"},
        {{"{d}/p.9xp", "-o", "o.9xp"}, 7,
         "vell92p: '-o' was ignored: these switches begin with / (/O file), and options like -o go with 'vell92p "
         "protect' or 'vell92p unprotect'\n"
         "vell92p: 'o.9xp' was ignored: it follows no switch (a passcode goes after /C, the output file after "
         "/O)\n"
         "vell92p: {d}/p.9xp was not saved: no output file was named (name it with /O file)\n"},
        {{"{d}/p.9xp", "/O", "{d}/o.9xp", "/Oother", "/X"}, 0,
         "vell92p: '/Oother' was ignored: the first /O counts\nvell92p: '/X' was ignored: there is no such switch\n"},
        {{"{d}/p.9xp", "/U", "/P", "/O", "{d}/o.9xp"}, 5,
         "vell92p: '/P' was ignored: the first of /U and /P counts\nvell92p: {d}/p.9xp: main\\prog is not protected\n"},
        {{"{d}/p.9xp", "/V", "averyLongName123", "/C", "123456789012", "/O", "{d}/o.9xp"}, 0,
         "vell92p: the name given with /V is cut to its first 8 characters: 'averyLon'\n"
         "vell92p: 'averyLon' (/V) holds capitals, which the calculator stores in lower case; it is written as given\n"
         "vell92p: the passcode given with /C is longer than 8 characters: only its first 8 count\n"},
        {{"{d}/p.9xp", "/V", "My Prog", "/O", "{d}/o.9xp"}, 0,
         "vell92p: 'My Prog' (/V) is not a name the calculator can hold: it holds a character the calculator does "
         "not allow in names (letters, digits and _ only); it is written as given\n"},
        {{"{d}/p.9xp", "/V", "\xCE\xB8x", "/O", "{d}/o.9xp"}, 0,
         "vell92p: '\xCE\xB8x' (/V) is written as its bytes, which the calculator shows as other characters "
         "(--name stores the calculator's own)\n"},
        {{"{d}/p.9xp", "/V", "Ab", "/O", "{d}/o.9xp"}, 0,
         "vell92p: 'Ab' (/V) holds capitals, which the calculator stores in lower case; it is written as given\n"},
        {{"{d}/none.9xp", "/O", "{d}/o.9xp"}, 2, "vell92p: {d}/none.9xp: no such file\n"},
        {{"{d}/l-locked.9xp", "/U", "/C", "no", "/O", "{d}/o.9xp"}, 6,
         "vell92p: {d}/l-locked.9xp: main\\prog stays locked: the passcode does not match its lock block\n"},
        // A passcode beyond ASCII keeps its bytes; unprotect opens either form.
        {{"{d}/p.9xp", "/C", "\xC3\xA9", "/O", "{d}/o.9xp"}, 0, classic_not_ascii},
        {{"{d}/le9-locked.9xp", "/U", "/C", "\xC3\xA9", "/O", "{d}/o.9xp"}, 0, classic_not_ascii},
    };
    // Every row names o.9xp as its output or none at all, and each has a new folder, so no row is
    // refused because of a file saved by another.
    for (const auto& r : rows) {
        temp_dir dir;
        write_file(dir / "p.9xp", plain);
        write_file(dir / "l-locked.9xp", locked_pw);
        write_file(dir / "le9-locked.9xp", locked_e9);
        std::vector<std::string> args;
        for (const std::string& a : r.args)
            args.push_back(substitute_names(a, {{"{d}", dir.path.string()}}));
        std::string out, err;
        // The second argument labels a failure, so each row needs at least two. It does not tell
        // the rows apart by itself, since several begin with /V or /O; the differing text in the
        // message does that.
        EXPECT_EQ(r.status, run_in_process(args, dir / "log", &out, &err)) << args[1];
        EXPECT_EQ(substitute_names(r.err, {{"{d}", dir.path.string()}}), err) << args[1];
        // Position 0 means that the banner is the first thing written, also in the rows that fail.
        // The messages therefore add nothing in front of the standard output that scripts may
        // already read.
        EXPECT_EQ(0u, out.find("\nVellguard 92+\n")) << args[1];
    }
}

#if !defined(_WIN32) && defined(VELL92P_EXE)
// Reads what the program writes to the terminal until it has written want
// (or the time runs out); what was read.
std::string read_until(int fd, const std::string& want)
{
    // The search runs over all that has been read so far, because the terminal may hand over a
    // prompt in pieces: "Pass" in one read and "code: " in the next are still found.
    std::string got;
    while (got.find(want) == std::string::npos) {
        struct pollfd p = {fd, POLLIN, 0};
        // The five seconds are for each wait, not for the whole: every read that brings something
        // starts the time again. A program that writes nothing more is given up on, so the test
        // fails and does not hang.
        if (poll(&p, 1, 5000) <= 0)
            break;
        char buf[256];
        const ssize_t n = read(fd, buf, sizeof buf);
        // On Linux, reading the master side fails once the last process has closed the terminal,
        // so an error here is the usual end of the output and is treated like an end of file.
        if (n <= 0)
            break;
        got.append(buf, static_cast<std::size_t>(n));
    }
    return got;
}

// The passcode asked for on the terminal: not echoed; protect asks twice
// and refuses two answers that differ.
TEST(Subcommands, PasscodePromptOnATerminal)
{
    if (!can_run_program())
        GTEST_SKIP() << "the program cannot be run here";
    // The two answers differ in their last letter alone, so they share "s3cre". One search for
    // that beginning then shows an echo of either, in the run that succeeds and in the one that is
    // refused.
    for (const char* second : {"s3cret", "s3creu"}) {
        temp_dir dir;
        write_file(dir / "p.9xp", plain);
        int master = -1;
        // The child gets a terminal of its own as standard input, output and error, and as its
        // controlling terminal, so the prompt is found whichever of these ways the program reaches
        // it. The parent plays the user at the master side.
        const pid_t pid = forkpty(&master, nullptr, nullptr, nullptr);
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            // With a passcode in the environment the program would have no reason to ask, and the
            // wait for the prompt would run out.
            unsetenv("VELL92P_PASSCODE");
            execl(VELL92P_EXE, VELL92P_EXE, "protect", (dir / "p.9xp").c_str(), "-o", (dir / "o.9xp").c_str(),
                  static_cast<char*>(nullptr));
            // Reached only if the program could not be started. _exit leaves without the handlers
            // and buffers that the child copied from the test program; plain exit would run them a
            // second time.
            _exit(127);
        }
        std::string seen = read_until(master, "Passcode: ");
        ASSERT_NE(std::string::npos, seen.find("Passcode: ")) << seen;
        // Written only after the prompt has been seen, as the terminal itself would echo letters
        // that arrive before the program has turned the echo off. The 7 is six letters and the
        // line end.
        ASSERT_EQ(7, write(master, "s3cret\n", 7));
        seen += read_until(master, "Again: ");
        ASSERT_NE(std::string::npos, seen.find("Again: ")) << seen;
        const std::string answer = std::string(second) + "\n";
        ASSERT_EQ(static_cast<ssize_t>(answer.size()), write(master, answer.data(), answer.size()));
        // The program never writes this text, so the call reads until the terminal closes. An echo
        // that comes late, after the second answer, is thereby still in what is searched.
        seen += read_until(master, "\n<end>");
        int status = 0;
        waitpid(pid, &status, 0);
        close(master);
        EXPECT_EQ(std::string::npos, seen.find("s3cre")) << "echoed: " << seen;
        const bool same = std::string(second) == "s3cret";
        ASSERT_TRUE(WIFEXITED(status));
        // Two answers that differ count as a passcode not properly given, so the status is 10, the
        // one for a wrong command line.
        EXPECT_EQ(same ? 0 : 10, WEXITSTATUS(status)) << seen;
        if (same)
            EXPECT_EQ(make_file(locked(file_spec{}, pass8("s3cret"))), read_file(dir / "o.9xp"));
        else
            EXPECT_FALSE(fs::exists(dir / "o.9xp"));
    }
}

// Runs the program with the descriptor fd (1 or 2) appending to the file
// data, the other standard stream to the file other, and standard input
// reading the file input where one is named; its status.
int run_with_stream(const std::vector<std::string>& args, int fd, const std::string& data, const std::string& other,
                    const std::string& input = std::string())
{
    const pid_t pid = fork();
    if (pid == 0) {
        // The file is opened for appending and not created, so the caller has to have made it.
        // Appending is what >> does in a shell, and it lets the test see whether earlier content
        // survives.
        const int a = open(data.c_str(), O_WRONLY | O_APPEND);
        const int b = open(other.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        dup2(a, fd);
        // 3 - fd is the other of the two streams: 2 for 1, and 1 for 2.
        dup2(b, 3 - fd);
        if (!input.empty())
            dup2(open(input.c_str(), O_RDONLY), 0);
        // execv wants pointers to characters that may be changed, though it does not change them,
        // hence the casts. The strings belong to args and to the literal, and both last until the
        // program replaces this process.
        std::vector<char*> argv = {const_cast<char*>(VELL92P_EXE)};
        for (const std::string& x : args)
            argv.push_back(const_cast<char*>(x.c_str()));
        // execv finds the end of the arguments by this null pointer; without it, it would read on
        // past the vector.
        argv.push_back(nullptr);
        execv(VELL92P_EXE, argv.data());
        _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// An output that is standard output or standard error, by whatever name, is
// written where the stream stands (appended, as >> asks), and the report
// goes to the other stream, never into the data; the file behind the
// stream is not replaced.  A stream open on a file the run reads (standard
// input's too, for "-") takes nothing: status 7, and the file is as it was.
TEST(Subcommands, AnOutputThatIsAStandardStream)
{
    if (!can_run_program())
        GTEST_SKIP() << "the program cannot be run here";
    // The report is a piece of text that must turn up in the stream not used for the data. The
    // rows leave out the last fields where the defaults fit; a row that names a stream or an input
    // has to give refused as well, because it comes before them.
    const struct {
        std::vector<std::string> args;
        int fd;
        const char* report;
        bool refused = false;           // status 7, nothing written
        const char* stream = "log.bin"; // the file the stream appends to
        const char* input = "";         // standard input's file
    } rows[] = {
        {{"{d}/p.9xp", "/C", "pw", "/O", "/dev/stdout"}, 1, "\nVellguard 92+\n"},
        {{"protect", "-c", "pw", "-o", "/dev/stdout", "{d}/p.9xp"}, 1, "protected, saved to /dev/stdout\n"},
        {{"protect", "-c", "pw", "-o", "/dev/fd/1", "{d}/p.9xp"}, 1, "protected, saved to /dev/fd/1\n"},
        {{"protect", "-c", "pw", "-o", "-", "{d}/p.9xp"}, 1, "protected, saved to -\n"},
        {{"protect", "-c", "pw", "-o", "/dev/stderr", "{d}/p.9xp"}, 2, "protected, saved to /dev/stderr\n"},
        {{"tokenize", "-f", "-o", "/dev/stdout", "{d}/p.txt"}, 1, "program (the name from the file's name), saved to /dev/stdout\n"},
        {{"tokenize", "-o", "-", "{d}/p.txt"}, 1, "saved to -\n"},
        {{"tokenize", "-o", "/dev/stderr", "{d}/p.txt"}, 2, "saved to /dev/stderr\n"},
        // The stream is an input.
        {{"{d}/p.9xp", "/C", "pw", "/O", "/dev/stdout"}, 1, "Reason: the result would go over a file this run reads.\n",
         true, "p.9xp"},
        {{"protect", "-c", "pw", "-o", "-", "{d}/p.9xp"}, 1,
         "could not be saved to -: the result would go over a file this run reads\n", true, "p.9xp"},
        {{"protect", "-c", "pw", "-o", "-", "{d}/p.txt"}, 1,
         "could not be saved to -: the result would replace the text it is made from\n", true, "p.txt"},
        {{"tokenize", "-o", "/dev/fd/1", "{d}/p.txt"}, 1, "p.txt: the result would replace the text it is made from\n",
         true, "p.txt"},
        {{"tokenize", "--name", "p", "-o", "-", "-"}, 1, "-: the result would replace the text it is made from\n", true,
         "p.txt", "p.txt"},
        {{"protect", "-qc", "pw", "{d}/q.9xp", "{d}/p.9xp"}, 1,
         "q-locked.9xp: the result would go over a file this run reads\n", true, "p.9xp"},
        // Nor does a listing or a table go onto an input.
        {{"list", "{d}/p.9xp"}, 1, "standard output is a file this run reads: nothing was written to it\n", true,
         "p.9xp"},
        {{"--list", "{d}/p.9xp"}, 1, "standard output is a file this run reads", true, "p.9xp"},
        {{"info", "--json", "{d}/p.txt"}, 1, "standard output is a file this run reads", true, "p.txt"},
        {{"info", "-"}, 1, "standard output is a file this run reads", true, "p.txt", "p.txt"},
        // Nor is the text read from standard input saved over by its name.
        {{"tokenize", "--name", "p", "-o", "{d}/p.txt", "-"}, 1, "-: the result would replace the text it is made from\n",
         true, "log.bin", "p.txt"},
    };
    for (const auto& r : rows) {
        temp_dir dir;
        write_file(dir / "p.9xp", plain);
        write_file(dir / "q.9xp", plain);
        // The link makes q-locked.9xp, the name protect works out by itself for q.9xp, lead to
        // standard output. With that stream open on p.9xp, a file later in the same run, the save
        // has to be refused although no option named the stream.
        ASSERT_EQ(0, symlink("/dev/stdout", (dir / "q-locked.9xp").c_str()));
        const bytes text = {'(', ')', '\n', 'P', 'r', 'g', 'm', '\n', 'E', 'n', 'd', 'P', 'r', 'g', 'm', '\n'};
        write_file(dir / "p.txt", text);
        write_file(dir / "log.bin", {'O', 'L', 'D'});
        const bool tokenize = r.args[0] == "tokenize";
        bytes made = locked_pw; // what the file written would hold
        if (tokenize) {
            // The expected bytes come from the tool itself, saving the same text to an ordinary
            // file. The test is about where the data goes, not about how a text is tokenized, so
            // it holds when the tokens change.
            ASSERT_EQ(0, run_in_process({"tokenize", "-q", "-o", dir / "made.9xp", dir / "p.txt"}, dir / "log"));
            made = read_file(dir / "made.9xp");
        }
        std::vector<std::string> args;
        for (const std::string& a : r.args)
            args.push_back(substitute_names(a, {{"{d}", dir.path.string()}}));
        // The last two arguments and the stream tell the rows apart in a failure; the shortest
        // row, info with "-", has exactly two.
        const std::string what = args[args.size() - 2] + " " + args.back() + " onto " + r.stream;
        // An empty name means that standard input is left as it is, so a row without an input must
        // not be given the folder's path here.
        const std::string input = r.input[0] != '\0' ? dir / r.input : std::string();
        EXPECT_EQ(r.refused ? 7 : 0, run_with_stream(args, r.fd, dir / r.stream, dir / "other.txt", input)) << what;
        // The three bytes that stood in the file must still come first. A program that replaced
        // the file would lose them, and one that wrote from its beginning would overwrite them.
        bytes want = {'O', 'L', 'D'};
        if (!r.refused)
            want.insert(want.end(), made.begin(), made.end());
        // Checked also when the stream is another file: log.bin is then no part of the run and
        // must still hold just its three bytes.
        EXPECT_EQ(want, read_file(dir / "log.bin")) << what;
        const bytes other = read_file(dir / "other.txt");
        EXPECT_NE(std::string::npos, std::string(other.begin(), other.end()).find(r.report)) << what;
        // In the refused rows one of these files is the stream itself, open for appending, so a
        // single byte written before the refusal would show here.
        EXPECT_EQ(plain, read_file(dir / "p.9xp")) << what;
        EXPECT_EQ(text, read_file(dir / "p.txt")) << what;
    }
}

// A terminal takes no binary data unless forced.
TEST(Subcommands, NoBinaryDataOnATerminalUnlessForced)
{
    if (!can_run_program())
        GTEST_SKIP() << "the program cannot be run here";
    // The two option words differ by the f alone, and each takes "pw" as its value from the next
    // argument, so the runs are otherwise the same.
    for (const char* force : {"-c", "-fc"}) {
        temp_dir dir;
        write_file(dir / "p.9xp", plain);
        int master = -1;
        const pid_t pid = forkpty(&master, nullptr, nullptr, nullptr);
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            execl(VELL92P_EXE, VELL92P_EXE, "protect", force, "pw", "-o", "-", (dir / "p.9xp").c_str(),
                  static_cast<char*>(nullptr));
            _exit(127);
        }
        // Read before the wait, because a terminal holds only so much: a program with more to
        // write than fits would block, and waiting for it first would never end. The text sought
        // never comes, so this goes on until the terminal closes.
        const std::string seen = read_until(master, "\n<end>");
        int status = 0;
        waitpid(pid, &status, 0);
        close(master);
        ASSERT_TRUE(WIFEXITED(status));
        if (std::string(force) == "-c") {
            EXPECT_EQ(7, WEXITSTATUS(status)) << seen;
            EXPECT_NE(std::string::npos, seen.find("could not be saved to -: it is a terminal, which takes no binary "
                                                   "data (give -f to write it there)"))
                << seen;
            // The signature at the start of the file is the sign that data reached the terminal.
            // It is looked for in both runs, so its absence here means something: the forced run
            // shows that it can be found.
            EXPECT_EQ(std::string::npos, seen.find("**TI92P*")) << seen;
        } else {
            EXPECT_EQ(0, WEXITSTATUS(status)) << seen;
            EXPECT_NE(std::string::npos, seen.find("**TI92P*")) << seen;
        }
    }
}

// Whether the terminal's echo is on (on) within five seconds.
bool echo_becomes(int master, bool on)
{
    // 500 tries with a pause of 10 ms make the five seconds. The state has to be asked for again
    // and again because the program changes it in its own time, after the prompt or signal that
    // the test has just seen or sent.
    for (int i = 0; i < 500; i++) {
        struct termios t;
        // Asking at the master side tells the settings of the terminal that the program uses. A
        // call that fails counts as not yet, and the loop tries again.
        if (tcgetattr(master, &t) == 0 && ((t.c_lflag & ECHO) != 0) == on)
            return true;
        usleep(10000);
    }
    return false;
}

// A signal at the prompt gives the terminal its echo back before the run
// ends; Ctrl-Z gives it back while the run is stopped, and going on takes
// it away again.  The program runs in a process group of its own that a
// shell's job control would give it, in the terminal's session, so that it
// can be stopped.
TEST(Subcommands, APromptGivesTheEchoBackOnSignals)
{
    if (!can_run_program())
        GTEST_SKIP() << "the program cannot be run here";
    // Each signal ends a process by default, and the program has to restore the echo first. Each
    // gets a new terminal, so that settings left by one run cannot pass for those of the next.
    for (const int sig : {SIGINT, SIGTERM, SIGHUP}) {
        temp_dir dir;
        write_file(dir / "p.9xp", plain);
        // The program is a grandchild of the test, and fork tells its process number only to the
        // child between them. The pipe carries that number up, so that the signals can go to the
        // program itself.
        int pids[2];
        ASSERT_EQ(0, pipe(pids));
        int master = -1;
        const pid_t session = forkpty(&master, nullptr, nullptr, nullptr);
        ASSERT_GE(session, 0);
        if (session == 0) {
            // The process in between stays as the parent, in the same session but another group. A
            // group with no such parent counts as orphaned, and SIGTSTP does not stop a program
            // there.
            const pid_t job = fork();
            if (job == 0) {
                setpgid(0, 0);
                // The new group is still in the background, and a background process that calls
                // tcsetpgrp is sent SIGTTOU, which would stop it. The signal is therefore ignored
                // for that one call.
                signal(SIGTTOU, SIG_IGN);
                tcsetpgrp(0, getpid());
                // An ignored signal stays ignored across execl, so the default is put back;
                // otherwise the program would start with a setting that a shell would not have
                // given it.
                signal(SIGTTOU, SIG_DFL);
                unsetenv("VELL92P_PASSCODE");
                execl(VELL92P_EXE, VELL92P_EXE, "protect", (dir / "p.9xp").c_str(), static_cast<char*>(nullptr));
                _exit(127);
            }
            (void)!write(pids[1], &job, sizeof job);
            int w = 0;
            // Without further flags waitpid does not return when the job is merely stopped, so the
            // Ctrl-Z part of the test passes unnoticed here and the session lasts until the job
            // ends.
            waitpid(job, &w, 0);
            // The signal that ended the job is passed on as 128 plus its number, the way shells do
            // it: SIGINT, number 2, gives 130. A job that ended by itself gives 1, which equals
            // none of the expected values.
            _exit(WIFSIGNALED(w) ? 128 + WTERMSIG(w) : 1);
        }
        pid_t job = -1;
        ASSERT_EQ(static_cast<ssize_t>(sizeof job), read(pids[0], &job, sizeof job));
        close(pids[0]);
        close(pids[1]);
        const std::string seen = read_until(master, "Passcode: ");
        EXPECT_NE(std::string::npos, seen.find("Passcode: ")) << seen;
        // The prompt may be seen a moment before or after the echo is changed, so the state is
        // waited for. Only from here is it known that the signals arrive while the echo is off.
        EXPECT_TRUE(echo_becomes(master, false)) << "asked with the echo on";
        kill(job, SIGTSTP);
        EXPECT_TRUE(echo_becomes(master, true)) << "stopped with the echo off";
        // The program has to notice that it goes on and turn the echo off a second time; otherwise
        // the passcode typed after fg would be shown.
        kill(job, SIGCONT);
        EXPECT_TRUE(echo_becomes(master, false)) << "went on with the echo on";
        kill(job, sig);
        int w = 0;
        waitpid(session, &w, 0);
        // Ending by the signal itself is required, not just ending: a program that caught it,
        // restored the echo and left with a status of its own would give 1 here.
        EXPECT_TRUE(WIFEXITED(w) && WEXITSTATUS(w) == 128 + sig) << "not ended by signal " << sig;
        // Nothing else is left to restore the terminal by now, so the echo has to have been given
        // back before the program died.
        EXPECT_TRUE(echo_becomes(master, true)) << "ended by signal " << sig << " with the echo off";
        close(master);
    }
}
#endif

#if !defined(_WIN32)
// Standard input on a terminal ends at one Ctrl-D, as cat's does.
TEST(Subcommands, StandardInputOnATerminalEndsAtOneCtrlD)
{
    if (!can_run_program())
        GTEST_SKIP() << "the program cannot be run here";
    int master = -1;
    const pid_t pid = forkpty(&master, nullptr, nullptr, nullptr);
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        execl(VELL92P_EXE, VELL92P_EXE, "info", "-", static_cast<char*>(nullptr));
        _exit(127);
    }
    // \x04 is what Ctrl-D sends. It stands right after a line end, where the terminal turns it
    // into an end of input; in the middle of a line it would just hand over the letters typed so
    // far.
    const std::string typed = "()\nPrgm\nDisp 1\nEndPrgm\n\x04";
    // Everything is written at once, without waiting for the program: the terminal keeps the lines
    // and the end mark until they are read.
    ASSERT_EQ(static_cast<ssize_t>(typed.size()), write(master, typed.data(), typed.size()));
    // The four lines are (), Prgm, Disp 1 and EndPrgm. The answer can only come once the program
    // has taken the input as finished, so seeing it shows that one Ctrl-D was enough.
    const std::string seen = read_until(master, "text of 4 lines");
    EXPECT_NE(std::string::npos, seen.find("text of 4 lines")) << seen;
    // A program still waiting for more input would never end, and the waitpid below would hang
    // with it. Killed, it fails the check on its status instead.
    if (seen.find("text of 4 lines") == std::string::npos)
        kill(pid, SIGKILL);
    int w = 0;
    waitpid(pid, &w, 0);
    EXPECT_TRUE(WIFEXITED(w) && WEXITSTATUS(w) == 0);
    close(master);
}

// The passcode file may be a pipe or a FIFO: its first line is read.
TEST(Subcommands, APasscodeFileThatIsAFifo)
{
    temp_dir dir;
    write_file(dir / "p.9xp", plain);
    const std::string fifo = dir / "pass";
    ASSERT_EQ(0, mkfifo(fifo.c_str(), 0600));
    // Opening a FIFO for writing waits until someone opens it for reading. The reader is the tool,
    // run in this very process, so the writer has to be another one or both would wait for ever.
    const pid_t writer = fork();
    if (writer == 0) {
        const int fd = open(fifo.c_str(), O_WRONLY);
        // The 8 counts both lines, "pw" and "more" with their line ends. The second is there to
        // show that it is not taken into the passcode.
        _exit(fd >= 0 && write(fd, "pw\nmore\n", 8) == 8 ? 0 : 1);
    }
    std::string out, err;
    EXPECT_EQ(0, run_in_process({"protect", "-q", "--passcode-file", fifo, dir / "p.9xp"}, dir / "log",
                                &out, &err))
        << err;
    kill(writer, SIGKILL); // where nothing opened it
    // The child is not collected before this, so its number cannot have passed to another process
    // when the signal above is sent, even if it ended long ago.
    int w = 0;
    waitpid(writer, &w, 0);
    // The output has its usual name beside the input, and its bytes equal those made with "pw", so
    // neither the line end nor the second line got into the passcode.
    EXPECT_EQ(locked_pw, read_file(dir / "p-locked.9xp"));
}

// Runs the tool with its standard output on a full disk (/dev/full), in this
// process, or closed, as a process of its own; the status, and its standard
// error in *errors.
int run_on_broken_output(bool closed, std::vector<std::string> args, const fs::path& dir, std::string* errors)
{
    const std::string err_path = (dir / "stderr").string();
    // Stays -1 when a closed output is asked for in a build that has no program to start; the
    // caller leaves those rows out.
    int status = -1;
    if (!closed) {
        args.insert(args.begin(), "vell92p");
        std::vector<char*> argv;
        // The pointers lead into the strings of args, which is a copy for this reason. The
        // program's name has to be inserted before the loop, as an insertion afterwards could move
        // the strings and leave the pointers dangling.
        for (std::string& a : args)
            argv.push_back(&a[0]);
        // Opening /dev/full works, and so does writing into the stream's buffer; the error comes
        // when the buffer is handed to the system. The tool therefore has to look at the result of
        // flushing, not only of printing.
        std::FILE* out = std::fopen("/dev/full", "wb");
        std::FILE* err = std::fopen(err_path.c_str(), "wb");
        status = vell92p_main(static_cast<int>(args.size()), argv.data(), out, err);
        std::fclose(out);
        std::fclose(err);
    }
#if defined(VELL92P_EXE)
    else {
        const int w = run_program(args, (dir / "stdout").string(), RLIM_INFINITY, false, true);
        status = WIFEXITED(w) ? WEXITSTATUS(w) : -1;
        // run_program puts standard error beside the output file with .err added. Renaming it lets
        // the lines below read one path, however the tool was run.
        fs::rename(dir / "stdout.err", err_path);
    }
#endif
    const bytes e = read_file(err_path);
    errors->assign(e.begin(), e.end());
    return status;
}

// A report, listing or table that cannot be written is told on standard
// error, naming what was saved all the same, with status 7 in both syntaxes
// (a file that failed before keeps its status).
TEST(StandardOutput, AFailedWriteIsTold)
{
    // The ends of these two messages are the system's own words for a full disk and for a
    // descriptor that is not open, so the rows also tell that the cause was kept until the message
    // was written.
    const std::string full = "vell92p: standard output could not be written: No space left on device";
    const std::string closed = "vell92p: standard output could not be written: Bad file descriptor";
    // The row with the wrong passcode has two failures and keeps status 6, the first, though both
    // are told. The last row is quiet and has nothing to print, so a closed output does it no
    // harm: its status is 0 and nothing is said.
    const struct {
        bool closed;
        std::vector<std::string> args;
        int status;
        std::string err;
    } rows[] = {
        {false, {"info", "{d}/p.9xp"}, 7, full + "\n"},
        {false, {"info", "--json", "{d}/p.9xp"}, 7, full + "\n"},
        {false, {"list", "{d}/p.9xp", "{d}/p.9xp"}, 7, full + "\n"},
        {false, {"--help"}, 7, full + "\n"},
        {false, {"protect", "-c", "pw", "-d", "{d}/sub", "{d}/p.9xp", "{d}/t.89g"}, 7,
         full + "; saved all the same: {d}/sub/p.9xp, {d}/sub/t.89g\n"},
        {false, {"{d}/p.9xp", "/O", "{d}/o.9xp"}, 7, full + "; saved all the same: {d}/o.9xp\n"},
        {false, {"{d}/l-locked.9xp", "/U", "/C", "no", "/O", "{d}/o.9xp"}, 6,
         "vell92p: {d}/l-locked.9xp: main\\prog stays locked: the passcode does not match its lock block\n" + full +
             "; nothing was saved\n"},
        {true, {"protect", "-c", "pw", "{d}/p.9xp"}, 7, closed + "; saved all the same: {d}/p-locked.9xp\n"},
        {false, {"tokenize", "-d", "{d}/sub", "{d}/p.txt"}, 7, full + "; saved all the same: {d}/sub/p.9xp\n"},
        {true, {"list", "{d}/p.9xp"}, 7, closed + "\n"},
        {true, {"protect", "-qc", "pw", "{d}/p.9xp"}, 0, ""},
    };
    // The rows with a closed output need the program as a process and are passed over where it
    // cannot run; those on the full disk run everywhere, since they only call the main function.
    for (const auto& r : rows) {
#if defined(VELL92P_EXE)
        if (r.closed && !can_run_program())
            continue;
#else
        if (r.closed)
            continue;
#endif
        temp_dir dir;
        write_file(dir / "p.9xp", plain);
        write_file(dir / "l-locked.9xp", locked_pw);
        write_file(dir / "t.89g", tools());
        write_file(dir / "p.txt", {'(', ')', '\n', 'P', 'r', 'g', 'm', '\n', 'E', 'n', 'd', 'P', 'r', 'g', 'm', '\n'});
        fs::create_directory(dir.path / "sub");
        std::vector<std::string> args;
        for (const std::string& a : r.args)
            args.push_back(substitute_names(a, {{"{d}", dir.path.string()}}));
        std::string err;
        EXPECT_EQ(r.status, run_on_broken_output(r.closed, args, dir.path, &err)) << args[0] << " " << r.closed;
        // The paths named after "saved all the same" are compared too, so the message has to list
        // the files that were really written, in the order of the command line.
        EXPECT_EQ(substitute_names(r.err, {{"{d}", dir.path.string()}}), err) << args[0] << " " << r.closed;
    }
}

// What list writes with the environment and options given, on a terminal
// (forkpty) or into a file; standard error is left out.
std::string list_output(const std::vector<std::string>& args, const char* no_color, const char* term, bool tty,
                        const fs::path& log)
{
    // Null removes the variable and "" sets it to nothing. The two have to be kept apart here, as
    // an empty NO_COLOR is one of the cases tested, and a value from the tester's own shell must
    // not decide a row.
    const auto set = [](const char* name, const char* value) {
        if (value != nullptr)
            setenv(name, value, 1);
        else
            unsetenv(name);
    };
    int master = -1;
    // Both calls return twice in the same way, so the child's part is shared; master stays -1 when
    // there is no terminal.
    const pid_t pid = tty ? forkpty(&master, nullptr, nullptr, nullptr) : fork();
    if (pid == 0) {
        set("NO_COLOR", no_color);
        set("TERM", term);
        if (!tty) {
            const int out = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            dup2(out, 1);
        }
        // On a terminal both streams would arrive mixed at the master side, and the group's string
        // causes a message on standard error. Sending that stream away leaves the listing alone to
        // be searched.
        const int none = open("/dev/null", O_WRONLY);
        dup2(none, 2);
        // The child needs characters that may be changed for execv, and args is constant, so a
        // copy is made; it lasts until the program takes over the process.
        std::vector<std::string> a = args;
        std::vector<char*> argv = {const_cast<char*>(VELL92P_EXE)};
        for (std::string& x : a)
            argv.push_back(&x[0]);
        argv.push_back(nullptr);
        execv(VELL92P_EXE, argv.data());
        _exit(127);
    }
    // The text sought begins with a control character that no listing here contains, so the
    // terminal is read to its end. This comes before waitpid, so that a listing larger than the
    // terminal's buffer does not block the program for good.
    std::string seen = tty ? read_until(master, "\x01(to the end)") : "";
    int status = 0;
    waitpid(pid, &status, 0);
    if (tty) {
        close(master);
        return seen;
    }
    // Read after the program has ended, when the file is complete.
    const bytes b = read_file(log);
    return std::string(b.begin(), b.end());
}

// list colours on a terminal, as source viewers do, unless NO_COLOR is set
// (and not empty) or TERM is dumb; into a file or a pipe only when asked;
// never in the link software's text.
TEST(Subcommands, ListColoursOnATerminalOrWhenAsked)
{
    if (!can_run_program())
        GTEST_SKIP() << "the program cannot be run here";
    // The options go between list and the file; no_color and term may be null for a variable that
    // is not set. tty chooses where standard output leads, and coloured is the result expected of
    // all these together.
    struct row {
        const char* what;
        std::vector<std::string> options;
        const char* no_color;
        const char* term;
        bool tty;
        bool coloured;
    };
    // The rows come in pairs that differ in one thing, which shows what outranks what: --color
    // beats NO_COLOR, --color=always beats TERM=dumb and a file, and --graphlink beats
    // --color=always.
    const row rows[] = {
        {"a terminal", {}, nullptr, "xterm", true, true},
        {"a terminal, NO_COLOR set", {}, "1", "xterm", true, false},
        {"a terminal, NO_COLOR empty", {}, "", "xterm", true, true},
        {"a terminal, TERM=dumb", {}, nullptr, "dumb", true, false},
        {"a terminal, --color=never", {"--color=never"}, nullptr, "xterm", true, false},
        {"a terminal, --color=auto", {"--color=auto"}, nullptr, "xterm", true, true},
        {"a terminal, NO_COLOR but --color", {"--color"}, "1", "xterm", true, true},
        {"a terminal, --graphlink", {"--graphlink", "--color=always"}, nullptr, "xterm", true, false},
        {"a file", {}, nullptr, "xterm", false, false},
        {"a file, --color", {"--color"}, nullptr, "xterm", false, true},
        {"a file, --color=always", {"--color=always"}, nullptr, "dumb", false, true},
    };
    // One folder serves all rows, because list only reads the group and each run empties the
    // output file as it opens it.
    temp_dir dir;
    write_file(dir / "t.89g", tools());
    for (const row& r : rows) {
        std::vector<std::string> args = {"list"};
        args.insert(args.end(), r.options.begin(), r.options.end());
        args.push_back(dir / "t.89g");
        const std::string out = list_output(args, r.no_color, r.term, r.tty, dir / "out");
        // Checked first, since a run that printed nothing would hold no colour either and would
        // pass the rows that expect none.
        ASSERT_NE(std::string::npos, out.find("DrawFunc")) << r.what << ": " << out;
        // Escape and [ begin every colour sequence, so a single one anywhere, even a lone reset,
        // counts as coloured.
        EXPECT_EQ(r.coloured, out.find("\x1b[") != std::string::npos) << r.what << ": " << out;
        if (r.coloured) { // commands, strings, the folder\name lines
            // 35 is magenta, 1 is bold and 0 ends either. The reset has to follow the word
            // directly, so that a colour does not run on into the text after it or, if the listing
            // is cut short, into the user's terminal.
            EXPECT_NE(std::string::npos, out.find("\x1b[35mPrgm\x1b[0m")) << r.what;
            EXPECT_NE(std::string::npos, out.find("\x1b[1mmain\\one\x1b[0m")) << r.what;
        }
    }    // The classic syntax's --list, likewise.
    // Three runs cover the older spelling: coloured on a terminal, plain into a file, and coloured
    // into a file when --color asks for it.
    const std::string file = dir / "t.89g";
    EXPECT_NE(std::string::npos, list_output({"--list", file}, nullptr, "xterm", true, dir / "out").find("\x1b[35m"));
    EXPECT_EQ(std::string::npos, list_output({"--list", file}, nullptr, "xterm", false, dir / "out").find("\x1b["));
    EXPECT_NE(std::string::npos,
              list_output({"--list", "--color", file}, nullptr, "xterm", false, dir / "out").find("\x1b[35m"));
}
#endif

} // namespace
