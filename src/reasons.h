// The sentences that say why a file could not be read, for the report and
// for --info: the system's reason, the length, or what is wrong with its
// layout.
#ifndef VELL92P_REASONS_H
#define VELL92P_REASONS_H

#include <string>

struct file_read_error;

// Why a file that exists could not be loaded ("NAME is a folder, not a
// file."); empty for a missing file, which needs no more words.
std::string load_reason(const std::string& filename, const file_read_error& why);

// The system's words for an error number (strerror's).  The web page's
// modules, whose files are held in memory, know the few numbers that memory
// gives, in the words of the C library they are built with, and leave out its
// table of all the others.
const char* error_text(int err);

// What is wrong with a file whose entry table or blocks do not hold together
// (a TI9X_* result).
std::string layout_reason(int parse);

#endif
