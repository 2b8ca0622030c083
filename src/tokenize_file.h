// tokenize on one file: its text read (a file, or standard input for "-"),
// tokenized, and made into a variable file of the calculator it is for (the
// driver's loop saves it), under the name, folder and model the command line,
// the text or the file's name give.  Prints nothing; the driver prints what
// this returns.
#ifndef VELL92P_TOKENIZE_FILE_H
#define VELL92P_TOKENIZE_FILE_H

#include <string>
#include <vector>

#include "cmdline.h"
#include "ti9x.h"

struct tokenize_outcome {
    int status = 0;          // VELL_* of vell92p.h
    std::string output;      // the file to write
    std::string model;       // TI-89, TI-92 Plus, TI-92
    std::string extension;   // of the file it makes (89p, 9xg, ...)
    std::size_t text_lines = 0; // the lines of the text
    std::string took;        // where the name and the model came from, in words
    std::vector<std::string> variables; // folder\name of each program written, as saved
    std::vector<bool> functions;        // and whether each is a function
    std::string error;       // why not (without the "vell92p: "); may run over several lines
    std::string hint;        // what to do instead, where there is one
    // Where a text stops tokenizing (status VELL_NOT_TOKENIZED_TEXT): the
    // place and why, and the program it stops in (folder\name, empty where
    // no program was found; its kind -1 where its Prgm/Func line was not
    // reached, else 1 for a function).
    long stop_line = 0, stop_column = 0;
    std::string stop_why;
    std::string stop_variable;
    int stop_kind = -1;
};

// The file made of input's text, in *file, where the outcome's status is
// 0; *read is the file read, as the system knows it (nothing for "-").
// Nothing is saved: out.output names where the result goes.
struct file_id;
tokenize_outcome tokenize_file(const request& rq, const std::string& input, ti9x_file* file, file_id* read);

// For protect: a file that is a program's text (not a variable file, and
// UTF-8 or the link software's export), tokenized into the file that would
// hold it, in memory.  A file read whole that is no text is kept in *read
// (where given), so that it is not read again; else *read is left empty.
// *id (where given) is the file that was read, as the system knows it.
// TEXT_ENCODING: a text in another encoding than UTF-8, which its
// byte-order mark names (out->error says so).  "-" is standard input, read
// whole: a text, or else a variable file, read into *file and told in
// *read as the loader would.
enum { TEXT_NOT_TEXT = 0, TEXT_LOADED, TEXT_REFUSED, TEXT_ENCODING };
struct ti9x_file;
int text_file_load(const request& rq, const std::string& input, ti9x_file* file, tokenize_outcome* out,
                   ti9x_read_result* read = nullptr, file_id* id = nullptr);

// A program or function stored as text, tokenized in place (its flag 2
// kept, flag 1 without its text bit); one already tokenized is left as it
// is.  TOKENIZED, or the TOK_* status with why in words.
struct ti92p_var;
int tokenize_variable(ti92p_var& v, std::string* why);

// The extension of a file of the model (TI-89, ...): a group's, or one
// variable's, a function's or else a program's (for any other model the
// TI-92 Plus's).
std::string variable_file_extension(const char* model, bool group, bool function);

// The model's name (TI-89, ...) for --model's value or a file's extension
// (89p, 9xf, ...); null where it names none.
const char* model_of_extension(const std::string& extension);

#endif
