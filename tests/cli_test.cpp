// The command line, run in-process: every row gives the arguments, the input
// file, the exit status, what the run prints after the banner, and the output
// file it must leave (or that it must leave none).
#include "vell92p.h"

#include <gtest/gtest.h>

#include <cstring>

#include <map>
#include <optional>

#include "config.h"
#include "messages.h"
#include "support.h"
#include "ti92p.h"

namespace {

// check_table puts this in front of the text a row expects, so rows leave it out. LongOptions
// expects --version alone to print its one line without it.
const char banner[] = "\nVellguard 92+\n by Tarnwick Software at www.tarnwick.example\n";

// Compared byte for byte, so any change to the screen's wording or spacing must be made here too.
// The table expects it right after the banner with status 1; LongOptions expects it as the tail of
// what --help prints, with status 0.
const char help[] = "USAGE: vell92p.exe FileName [options]\n"
                    "\n"
                    "   FileName is the name of the file to lock. It must be the name of a\n"
                    "   tokenized TI-92+ program or function. This program also accepts the\n"
                    "   name of TI-92 and TI-89 programs and functions, but is not guaranteed\n"
                    "   to work on variables of these types.\n"
                    "\n"
                    "   Options:\n"
                    "\n"
                    "      /U            Unprotect\n"
                    "      /P            Protect (Default)\n"
                    "\n"
                    "      /O file       Set Output filename\n"
                    "      /V var        Set output Variable name\n"
                    "      /F fold       Set Folder for output variable\n"
                    "      /C pass       Set passCode\n"
                    "\n"
                    "      /?            Show this help screen.\n"
                    "      /H            Show this help screen.\n"
                    "\n"
                    "   Read vell92p.txt for more detailed information.\n";

// The passcode of a run without /C, and so the one the expected files of such rows are locked
// with. The array holds exactly eight bytes: a longer list in the macro would not compile, and a
// shorter one would be filled up with zeros.
const uint8_t default_pass[8] = {VELL92P_DEFAULT_PASSCODE_BYTES};

// Only the data differs from a default file_spec; the type, names and signature stay as they are
// there. A row that uses it therefore tests the data alone.
file_spec with_data(bytes data)
{
    file_spec s;
    s.data = std::move(data);
    return s;
}

// A program with 200 more bytes below its top: room for a block, but none there.
file_spec long_program()
{
    file_spec s;
    // The insertion starts at index 2, so the first two bytes keep their place and the rest moves
    // up by 200. The place of the lock block moves with it, from 13 to 213, which is the position
    // the callers give to locked.
    s.data.insert(s.data.begin() + 2, 200, 0x20);
    return s;
}

// What a run leaves to compare besides its files. The text is the whole log, banner included, so
// an expected text has to begin with the banner where one is printed.
struct run_result {
    int status;
    std::string out;
};

std::string substitute(std::string s, const temp_dir& dir)
{
    // Used on the arguments and on the expected text alike, so a row can name files in a folder
    // whose path is known only when it runs. The marks are replaced inside longer words too:
    // "/o{out}" becomes the switch with the path directly after it.
    return substitute_names(s, {{"{in}", dir / "in.9xp"}, {"{out}", dir / "out.9xp"}, {"{dir}", dir.path.string()}});
}

// Runs the tool in this process, or, with as_process, the built program.
run_result run(const temp_dir& dir, const std::vector<std::string>& args, bool as_process = false)
{
    std::vector<std::string> words;
    for (const std::string& a : args)
        words.push_back(substitute(a, dir));
    // The log lies in the row's own folder under a name other than in.9xp and out.9xp, so it
    // cannot be mistaken for the output file whose presence or absence is checked.
    const std::string log = dir / "stdout.txt";
    // No row expects -1, so a program that was ended by a signal, or never ran, fails its row
    // instead of passing for some exit status.
    int status = -1;
    if (as_process) {
#ifndef _WIN32
        // The result is a wait status, not an exit status: WIFEXITED must hold before WEXITSTATUS
        // means anything. These macros are POSIX, hence the guard around the block.
        const int w = run_program(words, log);
        status = WIFEXITED(w) ? WEXITSTATUS(w) : -1;
#endif
    } else {
        status = run_in_process(words, log);
    }
    const bytes b = read_file(log);
    // Built from the range of bytes rather than from a C string, so a NUL in the output would stay
    // in the text and show up in the comparison.
    return {status, std::string(b.begin(), b.end())};
}

// The rows fill these fields by position, so a field added or moved here shifts the meaning of the
// values in the rows. New fields are best put last.
struct cli_case {
    const char* what;
    // Given with the marks {in}, {out} and {dir} still in place; run replaces them.
    std::vector<std::string> args;
    // With std::nullopt no file is made, so a row that still names {in} would test a missing file.
    std::optional<file_spec> input; // written to {in}
    int status;
    std::string printed;           // after the banner
    // Speaks only of {out}. The rows that save successfully under another name, such as the one of
    // 255 characters, also have std::nullopt here, and for them the status and the printed text
    // are what is checked.
    std::optional<file_spec> output; // expected at {out}; none: {out} must not exist
};

// The report of a protect with neither /V nor /F, so the old and the new name are the same. Rows
// that rename the variable or save elsewhere spell out their own text.
const std::string saved = "The TI-92+ variable called 'main\\prog' has been protected.\n"
                          "It is now called 'main\\prog' and was saved to {out}\n";
const std::string unsaved = "The TI-92+ variable called 'main\\prog' has been unprotected.\n"
                            "It is now called 'main\\prog' and was saved to {out}\n";
const std::string no_output = "No output file was named: name it with /O file.\n";
// The system's own wording for the error, printed after the line that says the save failed. Such
// wording depends on the platform, which is why the reason for a folder below has two forms.
const std::string no_such = "Reason: No such file or directory.\n";
#ifdef _WIN32
const std::string is_a_folder = "Reason: Permission denied.\n";
#else
const std::string is_a_folder = "Reason: Is a directory.\n";
#endif
// Comes before the normal report and does not stop the run: the rows that expect it still end with
// status 0 and a full output file.
const std::string bad_sum = "Warning: the checksum stored in {in} does not match its data; the file may be "
                            "damaged (a saved file carries the right checksum).\n";
const std::string not_laid_out = "The end of the program is not laid out as a tokenized program ends: no "
                                 "parameter list closed by its end tag was found.\n";
const std::string not_tokenized = "{in} is not a tokenized program or function!\n"
                                  "To make it tokenized, run it on the calculator and then resend it.\n";

#ifdef _WIN32
// The length of the file name's run of 'n' characters, without the folder, the non-ASCII ending
// and the extension that the row adds to it.
const size_t long_file_name = 100; // paths past 260 characters need other calls there
#else
const size_t long_file_name = 200;
#endif

// Builds the table afresh on each call, so the in-process test and the test of the built program
// share no state. The file variants come first, then the rows that use them as input or as
// expected output.
std::vector<cli_case> cases()
{
    const file_spec prog;
    const bytes dflt(default_pass, default_pass + 8);
    // Copies of prog with one field changed in each, so a row that uses one can only differ from
    // the plain case because of that field. The first two must be accepted, and the last two
    // refused with status 2 and the same message.
    file_spec ti92 = prog, ti89 = prog, foreign = prog, badsig = prog;
    ti92.filetype = "**TI92**";
    ti89.filetype = "**TI89**";
    foreign.filetype = "**TI83F*";
    badsig.signature = 0xDD;
    // Locked first and renamed afterwards: the expected data is the same as under the old name, so
    // a new name or folder must change the header fields and not the lock block.
    file_spec renamed = locked(prog, dflt);
    renamed.folder = "work";
    renamed.name = "fresh";
    file_spec long_name = locked(prog, dflt);
    // The row passes "tencharsXY", of which the first eight characters are kept.
    long_name.name = "tenchars";
    // The block starts at 213, the shifted position of the long program. The row unprotects with
    // the right passcode and still expects status 5, not 6: a block with a changed byte outside
    // the slots counts as no block at all.
    file_spec bent = locked(long_program(), pass8("secret"), 213);
    bent.data[213 + 5] ^= 0x01; // one template byte outside the slots
    // The protected long program with one byte of its block changed.
    const auto bent_at = [](size_t at) {
        file_spec b = locked(long_program(), pass8("secret"), 213);
        // The offset counts from the start of the block. The rows use 0 and 95, bytes 213 and 308
        // of the data, the two ends of the 96 bytes. Flipping one bit is sure to change the byte,
        // whatever its value was.
        b.data[213 + at] ^= 0x01;
        return b;
    };
    // The block is expected at index 1, directly after the first byte. Compare the row whose data
    // lacks the 0x19: there nothing is left below the top, and the run ends with status 4.
    const file_spec lowest = with_data({0xE9, 0x19, 0xE4, 0xE5, 0x00, 0x01, 0x00});
    // A function with one parameter named with the byte 0xE5.
    file_spec aring = with_data({0xE9, 0x00, 0xE8, 0x17, 0xE4, 0xE5, 0x00, 0xE5, 0x00, 0x00, 0x01, 0x00});
    // The type has to agree with the data: the same kind of 0x17 byte that serves as the top here
    // is refused with status 4 in a row that leaves the type at its default. The block is expected
    // at index 3, so the second 0xE5, at index 7, must not be taken for the end tag at index 5.
    aring.type = 0x13;
    aring.name = "func";
    file_spec one_line = with_data({0xE9, 0x08, 0x08, 0x8F, 0xE5, 0x08, 0x00, 0x01, 0x00});
    // Also of the function type, but with no 0x17 byte in its data, so there is no place for a
    // block. The row expects status 4 and the advice to use the Func ... EndFunc form.
    one_line.type = 0x13;
    one_line.name = "func";
    file_spec stale = prog;
    // Only the input is marked so. The row's expected output is locked from the plain prog, which
    // means the saved file must carry freshly worked out fields and not the ones that were read.
    stale.stale = true;
    // The row's arguments are /F /C /O {out}. Each switch takes the argument after it, even one
    // that is itself another switch's value: /F gives the folder "/C", /C gives the passcode "/O",
    // and /O still gives {out}.
    file_spec odd_folder = locked(prog, pass8("/O"));
    odd_folder.folder = "/C";
    file_spec no_name = locked(prog, dflt);
    // An empty /V value is a name that was given, not a missing one: the variable loses its name
    // instead of keeping 'prog'.
    no_name.name = "";
    file_spec huge = prog;
    // The padding brings the data to TI92P_MAX_VALUE - 95 bytes in total, whatever the length of
    // prog. With the 96 bytes of the block that makes TI92P_MAX_VALUE + 1, the smallest excess
    // there can be, so the row tests the limit itself.
    huge.data.insert(huge.data.begin() + 2, TI92P_MAX_VALUE - 95 - prog.data.size(), 0x20);

    // The statuses the rows expect: 0 saved, 1 help shown, 2 no usable variable file, 3 not
    // tokenized, 4 no top found, 5 no lock block, 6 wrong passcode, 7 not saved, 8 too large. Rows
    // do not depend on each other, so their order is free. The texts are matched in full, so a
    // message changed in the tool must be changed here as well.
    return {
        // Help and the argument scans.
        {"no arguments", {}, std::nullopt, 1, help, std::nullopt},
        {"/? alone", {"/?"}, std::nullopt, 1, help, std::nullopt},
        {"/h alone", {"/h"}, std::nullopt, 1, help, std::nullopt},
        {"/H after an unknown switch", {"{in}", "/x", "/H", "/O", "{out}"}, prog, 1, help, std::nullopt},
        {"/? anywhere", {"{in}", "/O", "{out}", "/?"}, prog, 1, help, std::nullopt},
        {"backslash help, any case", {"{in}", "\\h"}, prog, 1, help, std::nullopt},
        {"help is a prefix switch", {"{in}", "/help"}, prog, 1, help, std::nullopt},
        {"help given as a value", {"{in}", "/C", "/hello", "/O", "{out}"}, prog, 1, help, std::nullopt},
        {"a help switch with more after it", {"{in}", "\\?x"}, prog, 1, help, std::nullopt},
        {"a switch first is the file name", {"/U", "{in}", "/O", "{out}"}, prog, 2, "/U does not exist!\n",
         std::nullopt},
        {"an empty argument as the file", {"", "/O", "{out}"}, std::nullopt, 2, " does not exist!\n",
         std::nullopt},

        // Where a path goes (first, or right after a value switch alone), an
        // argument with a slash or backslash after its first character is a
        // path, never a switch, whatever its first letters.
#ifndef _WIN32
        {"a file name that begins with /u", {"/usr/..{in}", "/O", "{out}"}, prog, 0, saved, locked(prog, dflt)},
        {"a file name that begins with /v", {"/var/..{in}", "/O", "{out}"}, prog, 0, saved, locked(prog, dflt)},
        {"a file name that begins with /h", {"/hnowhere/prog.9xp", "/O", "{out}"}, std::nullopt, 2,
         "/hnowhere/prog.9xp does not exist!\n", std::nullopt},
        {"a file name that begins with /o", {"/onowhere/prog.9xp", "/O", "{out}"}, std::nullopt, 2,
         "/onowhere/prog.9xp does not exist!\n", std::nullopt},
        {"a path file name and /U", {"/usr/..{in}", "/U", "/O", "{out}"}, locked(prog, dflt), 0, unsaved, prog},
        {"an output path that begins with /u", {"{in}", "/O", "/usr/..{out}"}, prog, 0,
         "The TI-92+ variable called 'main\\prog' has been protected.\n"
         "It is now called 'main\\prog' and was saved to /usr/..{out}\n",
         locked(prog, dflt)},
        {"an output path that begins with /v", {"{in}", "/o", "/var/..{out}"}, prog, 0,
         "The TI-92+ variable called 'main\\prog' has been protected.\n"
         "It is now called 'main\\prog' and was saved to /var/..{out}\n",
         locked(prog, dflt)},
        {"an output path that begins with /h", {"{in}", "/O", "/hnowhere/locked.9xp"}, prog, 7,
         "\nThe protected variable 'main\\prog' could not be saved to /hnowhere/locked.9xp!\n" + no_such,
         std::nullopt},
        {"a UNC file name", {"\\\\server\\share\\prog.9xp", "/O", "{out}"}, std::nullopt, 2,
         "\\\\server\\share\\prog.9xp does not exist!\n", std::nullopt},
#endif
        {"a root-relative Windows file name", {"\\Users\\me\\prog.9xp", "/O", "{out}"}, std::nullopt, 2,
         "\\Users\\me\\prog.9xp does not exist!\n", std::nullopt},
        {"a Windows path as a folder value", {"{in}", "/F", "\\Users\\me", "/O", "{out}"}, prog, 0,
         "The TI-92+ variable called 'main\\prog' has been protected.\n"
         "It is now called '\\Users\\m\\prog' and was saved to {out}\n",
         [&] {
             // The function is called on the spot, so its captures by reference are still alive.
             // The value "\Users\me" has nine characters and a folder name keeps eight, which
             // leaves "\Users\m".
             file_spec f = locked(prog, dflt);
             f.folder = "\\Users\\m";
             return f;
         }()},
        // Long options count only alone.
        {"--version as a passcode", {"{in}", "/C", "--version", "/O", "{out}"}, prog, 0, saved,
         locked(prog, pass8("--version"))},
        {"--help among other arguments", {"{in}", "/O", "{out}", "--help"}, prog, 0, saved, locked(prog, dflt)},

        // The checks on the loaded file.
        {"missing file", {"{dir}/none.9xp", "/O", "{out}"}, std::nullopt, 2, "{dir}/none.9xp does not exist!\n",
         std::nullopt},
        {"a folder", {"{dir}", "/O", "{out}"}, std::nullopt, 2, "{dir} does not exist!\n{dir} is a folder, not a file.\n",
         std::nullopt},
        {"empty data", {"{in}", "/O", "{out}"}, with_data({}), 2,
         "{in} does not exist!\n{in} holds 91 bytes: too few for a variable file.\n", std::nullopt},
        {"foreign signature", {"{in}", "/O", "{out}"}, foreign, 2, "{in} is not a TI-92+ program or function!\n",
         std::nullopt},
        {"not a program", {"{in}", "/O", "{out}"}, badsig, 2, "{in} is not a TI-92+ program or function!\n",
         std::nullopt},
        {"saved as text", {"{in}", "/O", "{out}"}, with_data({0xE9, 0xE5, 0xE4, 0x00, 0x08}), 3, not_tokenized,
         std::nullopt},
        {"no end marker first", {"{in}", "/O", "{out}"}, with_data({0xE8, 0xE5, 0xE4, 0x00, 0x00}), 3,
         not_tokenized, std::nullopt},
        // No Func token at index 2 or above, no Prgm token below the last byte.
        {"no top, after renaming", {"{in}", "/F", "work", "/V", "fresh", "/O", "{out}"},
         with_data({0xE9, 0xE5, 0x00, 0x00, 0xE4}), 4,
         "\nProgram/Function {out} (work\\fresh') is missing Prgm/Func at the top!\n" + not_laid_out, std::nullopt},
        {"a Func command in a program", {"{in}", "/O", "{out}"},
         with_data({0xE9, 0x00, 0xE8, 0x17, 0xE4, 0xE5, 0x00, 0x01, 0x00}), 4,
         "\nProgram/Function {out} (main\\prog') is missing Prgm/Func at the top!\n"
         "It has no Prgm command below its top.\n",
         std::nullopt},

        // Protect, naming and saving.
        {"protect", {"{in}", "/O", "{out}"}, prog, 0, saved, locked(prog, dflt)},
        {"TI-92 file", {"{in}", "/O", "{out}"}, ti92, 0, saved, locked(ti92, dflt)},
        {"TI-89 file", {"{in}", "/O", "{out}"}, ti89, 0, saved, locked(ti89, dflt)},
        {"/O value in the same argument", {"{in}", "/o{out}"}, prog, 0, saved, locked(prog, dflt)},
        {"backslash /O", {"{in}", "\\O", "{out}"}, prog, 0, saved, locked(prog, dflt)},
        {"the first /O wins", {"{in}", "/O", "{out}", "/O", "{dir}/other"}, prog, 0, saved, locked(prog, dflt)},
        {"explicit /P", {"{in}", "/Protect", "/O", "{out}"}, prog, 0, saved, locked(prog, dflt)},
        {"the lowest top there can be", {"{in}", "/O", "{out}"}, lowest, 0, saved, locked(lowest, dflt, 1)},
        {"a parameter named with the byte of the end tag", {"{in}", "/O", "{out}"}, aring, 0,
         "The TI-92+ variable called 'main\\func' has been protected.\n"
         "It is now called 'main\\func' and was saved to {out}\n",
         locked(aring, dflt, 3)},
        {"a one-line function", {"{in}", "/O", "{out}"}, one_line, 4,
         "\nProgram/Function {out} (main\\func') is missing Prgm/Func at the top!\n"
         "It has no Func command below its top: a one-line function cannot be protected; write it in the Func ... "
         "EndFunc form.\n",
         std::nullopt},
        {"/P before /U protects", {"{in}", "\\p", "/U", "/O", "{out}"}, prog, 0, saved, locked(prog, dflt)},
        {"/C with a passcode", {"{in}", "/c", "secret", "/O", "{out}"}, prog, 0, saved, locked(prog, pass8("secret"))},
        {"new name and folder",
         {"{in}", "/V", "fresh", "/F", "work", "/O", "{out}"},
         prog,
         0,
         "The TI-92+ variable called 'main\\prog' has been protected.\n"
         "It is now called 'work\\fresh' and was saved to {out}\n",
         renamed},
        {"a name of ten characters keeps eight", {"{in}", "/vtencharsXY", "/O", "{out}"}, prog, 0,
         "The TI-92+ variable called 'main\\prog' has been protected.\n"
         "It is now called 'main\\tenchars' and was saved to {out}\n",
         long_name},
        {"/O with nothing after it", {"{in}", "/O"}, prog, 7,
         "\nThe protected variable 'main\\prog' could not be saved to !\n" + no_output, std::nullopt},
        {"output in a missing folder", {"{in}", "/O", "{dir}/no/out.9xp"}, prog, 7,
         "\nThe protected variable 'main\\prog' could not be saved to {dir}/no/out.9xp!\n" + no_such, std::nullopt},
        // The message names the variable as it was loaded, not as it was to be saved.
        {"a failed save with a new name and folder", {"{in}", "/V", "fresh", "/F", "work", "/O", "{dir}/no/out.9xp"},
         prog, 7, "\nThe protected variable 'main\\prog' could not be saved to {dir}/no/out.9xp!\n" + no_such,
         std::nullopt},
        {"output is a folder", {"{in}", "/O", "{dir}"}, prog, 7,
         "\nThe protected variable 'main\\prog' could not be saved to {dir}!\n" + is_a_folder, std::nullopt},
#ifndef _WIN32
        // The longest name a folder takes here: the temporary file must not need more.
        {"an output name of 255 characters", {"{in}", "/O", "{dir}/" + std::string(255, 'o')}, prog, 0,
         "The TI-92+ variable called 'main\\prog' has been protected.\n"
         "It is now called 'main\\prog' and was saved to {dir}/" + std::string(255, 'o') + "\n",
         std::nullopt},
        // A name longer than a folder can hold: the system's reason.
        {"an output name too long for the system", {"{in}", "/O", "{dir}/" + std::string(300, 'o')}, prog, 7,
         "\nThe protected variable 'main\\prog' could not be saved to {dir}/" + std::string(300, 'o') +
             "!\nReason: File name too long.\n",
         std::nullopt},
#endif
        {"too large for the block", {"{in}", "/O", "{out}"}, huge, 8,
         "{in} (main\\prog) is too large to protect: with the 96-byte lock block it would exceed the 65534 data "
         "bytes a variable can hold!\n",
         std::nullopt},

        {"a top at index 2 leaves no room below it", {"{in}", "/O", "{out}"},
         with_data({0xE9, 0xE4, 0xE5, 0x00, 0x01, 0x00}), 4,
         "\nProgram/Function {out} (main\\prog') is missing Prgm/Func at the top!\n" + not_laid_out, std::nullopt},


        // Odd arguments.
        {"size fields that lie are put right", {"{in}", "/O", "{out}"}, stale, 0, bad_sum + saved, locked(prog, dflt)},
        {"switch values that are switches", {"{in}", "/F", "/C", "/O", "{out}"}, prog, 0,
         "The TI-92+ variable called 'main\\prog' has been protected.\n"
         "It is now called '/C\\prog' and was saved to {out}\n",
         odd_folder},
        {"an empty name", {"{in}", "/V", "", "/O", "{out}"}, prog, 0,
         "The TI-92+ variable called 'main\\prog' has been protected.\n"
         "It is now called 'main\\' and was saved to {out}\n",
         no_name},
        {"an empty output name", {"{in}", "/O", ""}, prog, 7,
         "\nThe protected variable 'main\\prog' could not be saved to !\n" + no_output, std::nullopt},
        {"an empty passcode is eight NUL bytes", {"{in}", "/C", "", "/O", "{out}"}, prog, 0, saved,
         locked(prog, pass8(""))},
        {"a very long passcode", {"{in}", "/C", std::string(100000, 'x'), "/O", "{out}"}, prog, 0, saved,
         locked(prog, pass8("xxxxxxxx"))},
        {"a non-ASCII, very long output name", {"{in}", "/O", "{dir}/" + std::string(long_file_name, 'n') + "-\xCF\x86.9xp"}, prog,
         0,
         "The TI-92+ variable called 'main\\prog' has been protected.\n"
         "It is now called 'main\\prog' and was saved to {dir}/" + std::string(long_file_name, 'n') + "-\xCF\x86.9xp\n",
         std::nullopt},
#ifndef _WIN32
        {"an endless device", {"/dev/zero", "/O", "{out}"}, std::nullopt, 2,
         "/dev/zero does not exist!\n"
         "/dev/zero is not a regular file (a device or a FIFO), so it has no length to go by.\n",
         std::nullopt},
#endif

        // Unprotect.
        {"unprotect", {"{in}", "/U", "/C", "secret", "/O", "{out}"}, locked(prog, pass8("secret")), 0, unsaved, prog},
        {"unprotect without /C", {"{in}", "\\u", "/O", "{out}"}, locked(prog, dflt), 0, unsaved, prog},
        {"unprotect puts lying size fields right", {"{in}", "/U", "/O", "{out}"}, [&] {
             // Set after the lock, so the block itself is right and only the stored fields are
             // wrong. The run must warn, still find the block, and give back the plain prog.
             file_spec l = locked(prog, dflt);
             l.stale = true;
             return l;
         }(), 0, bad_sum + unsaved, prog},
        {"the first mode switch wins", {"{in}", "/Unprotect", "/P", "/O", "{out}"}, locked(prog, dflt), 0, unsaved,
         prog},
        {"wrong passcode", {"{in}", "/U", "/C", "secreT", "/O", "{out}"}, locked(prog, pass8("secret")), 6,
         "Incorrect PassCode, unprotect aborted!\n", std::nullopt},
        {"letter case counts", {"{in}", "/U", "/C", "SECRET", "/O", "{out}"}, locked(prog, pass8("secret")), 6,
         "Incorrect PassCode, unprotect aborted!\n", std::nullopt},
        {"a shorter passcode", {"{in}", "/U", "/C", "secre", "/O", "{out}"}, locked(prog, pass8("secret")), 6,
         "Incorrect PassCode, unprotect aborted!\n", std::nullopt},
        {"the default passcode for a /C block", {"{in}", "/U", "/O", "{out}"}, locked(prog, pass8("secret")), 6,
         "Incorrect PassCode, unprotect aborted!\n", std::nullopt},
        {"eight characters of a ten-character passcode", {"{in}", "/U", "/Cabcdefgh", "/O", "{out}"},
         locked(prog, pass8("abcdefgh")), 0, unsaved, prog},
        {"a longer value that begins with them", {"{in}", "/U", "/C", "abcdefghXYZ", "/O", "{out}"},
         locked(prog, pass8("abcdefgh")), 0, unsaved, prog},
        {"never protected, no room below the top", {"{in}", "/U", "/O", "{out}"}, prog, 5,
         "{in} (main\\prog) is not a protected variable!\n", std::nullopt},
        {"never protected, room below the top", {"{in}", "/U", "/O", "{out}"}, long_program(), 5,
         "{in} (main\\prog) is not a protected variable!\n", std::nullopt},
        {"one block byte changed, right passcode", {"{in}", "/U", "/C", "secret", "/O", "{out}"}, bent, 5,
         "{in} (main\\prog) is not a protected variable!\n", std::nullopt},
        {"the block's first byte changed", {"{in}", "/U", "/C", "secret", "/O", "{out}"}, bent_at(0), 5,
         "{in} (main\\prog) is not a protected variable!\n", std::nullopt},
        {"the block's last byte changed", {"{in}", "/U", "/C", "secret", "/O", "{out}"}, bent_at(95), 5,
         "{in} (main\\prog) is not a protected variable!\n", std::nullopt},
        {"the message names the name as loaded", {"{in}", "/U", "/V", "new", "/F", "fold", "/O", "{out}"}, prog, 5,
         "{in} (main\\prog) is not a protected variable!\n", std::nullopt},
    };
}

// Runs the table through one of the two ways in and compares status, text and files. The checks
// are EXPECT ones, so a failing row does not stop the others, and each failure carries the row's
// first field to tell which row it was.
void check_table(bool as_process)
{
    for (const cli_case& c : cases()) {
        // A new folder for each row: an out.9xp left over from an earlier row would otherwise
        // break the check that a refused run leaves none.
        temp_dir dir;
        if (c.input)
            write_file(dir / "in.9xp", make_file(*c.input));
        const run_result r = run(dir, c.args, as_process);
        EXPECT_EQ(c.status, r.status) << c.what;
        // The whole text is compared, so an extra line fails the row just as a missing one does.
        // The marks in the expected text are replaced with the same folder that the arguments got.
        EXPECT_EQ(banner + substitute(c.printed, dir), r.out) << c.what;
        if (c.output) {
            // Compares the complete file, header and footer included, and not just the data.
            EXPECT_EQ(make_file(*c.output), read_file(dir / "out.9xp")) << c.what;
        } else {
            EXPECT_FALSE(fs::exists(dir / "out.9xp")) << c.what;
        }
        // The input is never touched unless /O names it.
        if (c.input) {
            // Can be checked without looking at the arguments because no row gives {in} to /O.
            // Saving over the input has a test of its own, OutputMayBeTheInput.
            EXPECT_EQ(make_file(*c.input), read_file(dir / "in.9xp")) << c.what;
        }
    }
}

TEST(CommandLine, Table)
{
    check_table(false);
}

// The same rows through the built program: its real standard output and exit
// status.
TEST(CommandLine, TableThroughTheProgram)
{
#ifndef _WIN32
    // Where the program can be run, the return below keeps the test from reaching the skip.
    // Otherwise it is reported as skipped, so that nobody takes it for a pass.
    if (can_run_program()) {
        check_table(true);
        return;
    }
#endif
    GTEST_SKIP() << "the program cannot be run here";
}

// A protected file cut at every length: up to header and footer it is refused
// as unloadable; beyond, every run ends with some status, and only a run that
// succeeds leaves an output file.
TEST(CommandLine, FileCutAtEveryLength)
{
    temp_dir dir;
    const bytes whole = make_file(locked(file_spec{}, pass8("cut")));
    // Runs from the empty file up to and including the whole one, so the last turn is an uncut
    // file.
    for (size_t len = 0; len <= whole.size(); len++) {
        const bytes cut(whole.begin(), whole.begin() + static_cast<long>(len));
        // Both modes, because they look for different things: /U needs the block, while /P needs
        // only a top and may meet one in a file that was cut.
        for (const char* mode : {"/U", "/P"}) {
            write_file(dir / "in.9xp", cut);
            // The folder is shared by all lengths, so the output of an earlier successful run has
            // to go first, or the check of its existence below would be wrong. Removing a file
            // that is not there is no error.
            fs::remove(dir / "out.9xp");
            const run_result r = run(dir, {"{in}", mode, "/C", "cut", "/O", "{out}"});
            // 91 is the length of a file with no data at all, as the table's row for empty data
            // shows. A file needs at least one byte more to get past this check.
            if (len <= 91) {
                EXPECT_EQ(2, r.status) << len;
                EXPECT_EQ(banner + substitute("{in} does not exist!\n{in} holds " + std::to_string(len) +
                                                  " bytes: too few for a variable file.\n",
                                              dir),
                          r.out)
                    << len;
            }
            // Holds in both directions: a success must leave a file and a failure must not. Which
            // failure a cut leads to is left open.
            EXPECT_EQ(r.status == 0, fs::exists(dir / "out.9xp")) << len << mode;
            EXPECT_EQ(cut, read_file(dir / "in.9xp")) << len << mode;
        }
    }
    // Whole, it unprotects.
    EXPECT_EQ(0, run(dir, {"{in}", "/U", "/C", "cut", "/O", "{out}"}).status);
}

// A file of hundreds of megabytes is refused by its length, quickly.
TEST(CommandLine, RefusesAHugeFile)
{
    temp_dir dir;
    write_file(dir / "in.9xp", make_file());
    // Lengthens a valid file with zeros, so its start still looks right and the length alone must
    // refuse it. 300 shifted left by 20 is 314572800, the number in the expected message.
    fs::resize_file(dir / "in.9xp", 300u << 20);
    const run_result r = run(dir, {"{in}", "/O", "{out}"});
    EXPECT_EQ(2, r.status);
    EXPECT_EQ(banner + substitute("{in} does not exist!\n{in} holds 314572800 bytes: too many for a variable file.\n",
                                  dir),
              r.out);
    EXPECT_FALSE(fs::exists(dir / "out.9xp"));
}

// Protect, then unprotect what it wrote: the original comes back byte for
// byte, and the protected variable is 96 bytes longer in every length field.
TEST(CommandLine, ProtectThenUnprotectGivesBackTheFile)
{
    // No passcode, which means the default one, then a short one, one longer than eight
    // characters, and an empty one. The same arguments go to the protect and to the unprotect.
    const std::vector<std::vector<std::string>> passcodes = {{}, {"/C", "pass"}, {"/C", "abcdefghij"}, {"/C", ""}};
    for (const auto& pass : passcodes) {
        temp_dir dir;
        const bytes original = make_file();
        write_file(dir / "in.9xp", original);
        std::vector<std::string> args = {"{in}", "/O", "{dir}/locked.9xp"};
        args.insert(args.end(), pass.begin(), pass.end());
        // An ASSERT, since the steps below read the file that this run writes.
        ASSERT_EQ(0, run(dir, args).status);

        const bytes lockedf = read_file(dir / "locked.9xp");
        // Has to stop the test on a mismatch: the bytes at 76 to 87 are read next, and in a
        // shorter file they might not exist.
        ASSERT_EQ(original.size() + 96, lockedf.size());
        // The two length fields differ in byte order. Here the high byte comes first, so 0x01 0x20
        // would be 288; in the field at 76 the low byte comes first, and the same two bytes would
        // be 8193.
        const unsigned size = lockedf[86] << 8 | lockedf[87];
        const unsigned filesize = lockedf[76] | lockedf[77] << 8;
        // The field counts one byte more than the data has, hence the 1 beside the 96 of the
        // block. The field at 76 counts the whole file, so there the growth is just 96.
        EXPECT_EQ(program_data().size() + 96 + 1, size);
        EXPECT_EQ(original.size() + 96, filesize);

        args = {"{dir}/locked.9xp", "/U", "/O", "{out}"};
        args.insert(args.end(), pass.begin(), pass.end());
        ASSERT_EQ(0, run(dir, args).status);
        EXPECT_EQ(original, read_file(dir / "out.9xp"));
    }
}

// A ten-character passcode counts by its first eight.
TEST(CommandLine, OnlyEightPasscodeCharactersCount)
{
    temp_dir dir;
    write_file(dir / "in.9xp", make_file());
    ASSERT_EQ(0, run(dir, {"{in}", "/C", "abcdefghij", "/O", "{dir}/l.9xp"}).status);
    // The second value agrees with the first passcode in eight characters and differs after them,
    // which shows that the rest is ignored when unprotecting as well as when protecting.
    for (const char* given : {"abcdefgh", "abcdefghXY"})
        EXPECT_EQ(0, run(dir, {"{dir}/l.9xp", "/U", "/C", given, "/O", "{out}"}).status) << given;
    // Seven right characters are not enough: a passcode that is too short is a wrong one and not a
    // prefix that matches.
    EXPECT_EQ(6, run(dir, {"{dir}/l.9xp", "/U", "/C", "abcdefg", "/O", "{out}"}).status);
}

// A second protect stacks its block directly above the first; each unprotect
// takes off the top one and needs its passcode.
TEST(CommandLine, ProtectingTwiceStacksTwoBlocks)
{
    temp_dir dir;
    const file_spec prog;
    write_file(dir / "in.9xp", make_file(prog));
    ASSERT_EQ(0, run(dir, {"{in}", "/C", "first", "/O", "{dir}/once"}).status);
    ASSERT_EQ(0, run(dir, {"{dir}/once", "/C", "second", "/O", "{dir}/twice"}).status);
    // The first block takes up bytes 13 to 108, so the second goes in at 13 + 96 = 109. Inner and
    // outer block are built here in the order the two runs added them.
    EXPECT_EQ(make_file(locked(locked(prog, pass8("first")), pass8("second"), 13 + 96)), read_file(dir / "twice"));

    // The passcode of the lower block does not help while the other lies above it. The blocks must
    // come off in the reverse of the order they were put on.
    EXPECT_EQ(6, run(dir, {"{dir}/twice", "/U", "/C", "first", "/O", "{dir}/x"}).status);
    ASSERT_EQ(0, run(dir, {"{dir}/twice", "/U", "/C", "second", "/O", "{dir}/back1"}).status);
    EXPECT_EQ(read_file(dir / "once"), read_file(dir / "back1"));
    ASSERT_EQ(0, run(dir, {"{dir}/back1", "/U", "/C", "first", "/O", "{dir}/back2"}).status);
    EXPECT_EQ(make_file(prog), read_file(dir / "back2"));
}

// Saving over the input is allowed: it was read whole before.
TEST(CommandLine, OutputMayBeTheInput)
{
    temp_dir dir;
    write_file(dir / "in.9xp", make_file());
    ASSERT_EQ(0, run(dir, {"{in}", "/O", "{in}"}).status);
    EXPECT_EQ(make_file(locked(file_spec{}, bytes(default_pass, default_pass + 8))), read_file(dir / "in.9xp"));
    // Reads the file the first run has just written over the original, so a save that left old
    // bytes behind would show up here or in the comparison above.
    ASSERT_EQ(0, run(dir, {"{in}", "/U", "/O", "{in}"}).status);
    EXPECT_EQ(make_file(), read_file(dir / "in.9xp"));
}

// --version and --help count only as the sole argument. Both end with status 0, unlike the classic
// help switches, which end with 1.
TEST(CommandLine, LongOptions)
{
    temp_dir dir;
    run_result r = run(dir, {"--version"});
    EXPECT_EQ(0, r.status);
    EXPECT_EQ("vell92p " VELL92P_VERSION "\n", r.out);
    // Both syntaxes: the subcommands first, then the classic help screen.
    r = run(dir, {"--help"});
    EXPECT_EQ(0, r.status);
    const std::string both = std::string(banner) + "Usage:\n  vell92p protect   [options] FILE...";
    EXPECT_EQ(both, r.out.substr(0, both.size()));
    // Must stop the test on failure: with a shorter output the subtraction below would wrap around
    // to a huge position, and substr would throw.
    ASSERT_GT(r.out.size(), std::strlen(help));
    EXPECT_EQ(help, r.out.substr(r.out.size() - std::strlen(help)));
    EXPECT_NE(std::string::npos, r.out.find("--version"));
    EXPECT_NE(std::string::npos, r.out.find("groups (.89g"));
    // Not alone, they are arguments like any other: here, a run without /O.
    r = run(dir, {"{in}", "--version"});
    // No in.9xp was written in this test, so the run ends at the missing file.
    EXPECT_EQ(2, r.status);
    EXPECT_EQ(banner + substitute("{in} does not exist!\n", dir), r.out);
}

// Each sentence is written once: no two outcomes share their words, in
// either syntax, and the words put into a sentence are taken as they are.
TEST(Messages, EachSentenceIsWrittenOnce)
{
    // Maps each sentence to the message that first used it.
    std::map<std::string, std::string> seen;
    for (int id = 0; id < MSG_COUNT; id++)
        for (int syntax : {SYNTAX_CLASSIC, SYNTAX_SUBCOMMAND}) {
            const std::string text = message(id, syntax);
            EXPECT_FALSE(text.empty()) << id;
            const std::string key = "message " + std::to_string(id);
            // The key leaves out the syntax, so one message may read the same in both. emplace
            // does not replace an entry that is there: a second message with the same words gets
            // back the first one's key, and the failure names both.
            const auto at = seen.emplace(text, key).first;
            EXPECT_EQ(key, at->second) << "'" << text << "'";
        }
    // What stops a variable, in each syntax's words (some of them a clause
    // of the table above, put after the words of their own).
    std::map<std::string, int> outcome;
    for (int key = 0; key < VAR_MSG_COUNT; key++)
        for (int syntax : {SYNTAX_CLASSIC, SYNTAX_SUBCOMMAND}) {
            const std::string text = variable_message(key, syntax, "TI-89");
            EXPECT_FALSE(text.empty()) << key;
            // (The classic syntax has always told a body in neither form as text.)
            const int told_as = syntax == SYNTAX_CLASSIC && key == VAR_MSG_NO_FORM ? VAR_MSG_TEXT_FORM : key;
            // Here the syntax is part of the key, so sentences are held apart within a syntax
            // only, and two different outcomes may share words across the two.
            const auto at = outcome.emplace(text + std::to_string(syntax), told_as).first;
            EXPECT_EQ(told_as, at->second) << "'" << text << "'";
        }
    // The first word itself contains %s. It must come out unchanged: if the text were searched
    // again after a word went in, "b\x" would land inside the file name.
    EXPECT_EQ("a%s.89g holds no variable called b\\x", message(MSG_NO_SUCH_VARIABLE, SYNTAX_SUBCOMMAND, {"a%s.89g", "b\\x"}));
    // A word's bytes go in whole, a NUL too; a row without %s takes none.
    const std::string nul("a\0b", 3);
    EXPECT_EQ(nul + " holds no variable called x", message(MSG_NO_SUCH_VARIABLE, SYNTAX_SUBCOMMAND, {nul, "x"}));
    EXPECT_EQ("out of memory", message(MSG_NO_MEMORY, SYNTAX_CLASSIC, {"unused"}));
    // A row with words for each syntax, and the rows on either side of it.
    EXPECT_EQ("vell92p --list [--graphlink] [--color[=WHEN]] FILE...", message(MSG_HINT_LIST, SYNTAX_CLASSIC));
    EXPECT_EQ("vell92p list [--graphlink] [--only VAR] FILE...", message(MSG_HINT_LIST, SYNTAX_SUBCOMMAND));
    // The neighbours are reached by counting from MSG_HINT_LIST, so a message inserted directly
    // before or after it means changing these two lines. They catch a table whose rows have
    // slipped against the numbers.
    EXPECT_EQ("vell92p info --json FILE...", message(MSG_HINT_LIST - 1, SYNTAX_CLASSIC));
    EXPECT_EQ("vell92p list --graphlink FILE...", message(MSG_HINT_LIST + 1, SYNTAX_SUBCOMMAND));
    EXPECT_EQ("'v' (/V) holds capitals, which the calculator stores in lower case; it is written as given",
              message(MSG_WARN_NAME_CAPITALS, SYNTAX_SUBCOMMAND, {"v", "/V"}));
    EXPECT_EQ("a.9xp does not exist!", message(MSG_NO_SUCH_FILE, SYNTAX_CLASSIC, {"a.9xp"}));
    // The same message takes a word in the classic syntax and none in this one.
    EXPECT_EQ("no such file", message(MSG_NO_SUCH_FILE, SYNTAX_SUBCOMMAND));
}

} // namespace
