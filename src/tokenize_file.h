// tokenize on one file: its text read (a file, or standard input for "-"),
// tokenized, and written as a variable file of the calculator it is for,
// through the safe save, under the name, folder and model the command line,
// the text or the file's name give.  Prints nothing; the driver prints what
// this returns.
#ifndef VELL92P_TOKENIZE_FILE_H
#define VELL92P_TOKENIZE_FILE_H

#include <string>
#include <vector>

#include "cmdline.h"

struct tokenize_outcome {
    int status = 0;          // VELL_* of vell92p.h
    std::string output;      // the file written
    std::string model;       // TI-89, TI-92 Plus, TI-92
    std::string took;        // where the name and the model came from, in words
    std::vector<std::string> variables; // folder\name of each program written, as saved
    std::vector<bool> functions;        // and whether each is a function
    std::string error;       // why not (without the "vell92p: "); may run over several lines
    std::string hint;        // what to do instead, where there is one
};

tokenize_outcome tokenize_file(const request& rq, const std::string& input);

// The model's name (TI-89, ...) for --model's value or a file's extension
// (89p, 9xf, ...); null where it names none.
const char* model_of_extension(const std::string& extension);

#endif
