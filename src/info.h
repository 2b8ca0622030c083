// --info / info: what each file holds, read the way the tool reads it and
// changed in nothing, as aligned text for a terminal or as one JSON
// document.  Made file by file and variable by variable, so that a run holds
// one file at a time; the texts are returned, and the driver prints them.
#ifndef VELL92P_INFO_H
#define VELL92P_INFO_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "cmdline.h"
#include "ti9x.h"

struct info_variable {
    std::string folder; // UTF-8
    std::string name;   // UTF-8
    uint8_t type = 0;
    std::string type_name;  // "program", ..., or "0x2A" for a type not known here
    std::size_t size = 0;   // data bytes as the calculator holds them
    uint8_t attribute = 0;
    bool program = false;   // a program or function: the next three apply
    bool tokenized = false;
    bool text = false;      // stored as text (neither: in neither form)
    bool top = false;       // a top with its Prgm/Func command below it
    int lock_blocks = 0;
    bool checksum_ok = false;
    bool listed = false;    // a program whose source list can show (with its passcode, where protected)
    int listing_problem = 0; // else why not (LIST_* of listing.h), and at which byte
    long listing_at = -1;
};

struct info_file {
    std::string file;
    bool readable = false;
    bool no_memory = false; // not read for want of memory
    std::string error;     // why not, for a file that could not be read
    bool missing = false;  // it is not there: error says only that
    std::string layout;    // "one entry", "folder entry", "group", or "text" (a program's text)
    std::size_t text_lines = 0; // a program's text: its lines
    // A program's text that does not tokenize: where it stops and why, and
    // the program it stops in (its folder\name, empty where none was found;
    // its kind, -1 where not reached, else 1 for a function).  It has no
    // variables.
    bool stops = false;
    long stop_line = 0, stop_column = 0;
    std::string stop_why, stop_variable;
    int stop_kind = -1;
    std::size_t entries = 0;
    std::string signature; // as stored
    std::string model;     // "TI-92 Plus", "TI-89", "TI-92", or "unknown"
    ti9x_file data;        // the file as read
    std::size_t group_of = 0; // variables in the file
    std::vector<std::size_t> variables; // those chosen: their entries, in table order
};

// The file read by the tool's one loader, its variables chosen as the
// request's --only asks (all without).
info_file info_read(const std::string& path, const request& rq);

// The variable i of the file (0 .. variables.size() - 1).
info_variable info_describe(const info_file& f, std::size_t i);

// "none", "locked", "archived", or the value.
std::string info_attribute(uint8_t attribute);

// The text: every file's rows made once, as it is read, and measured for
// the columns' widths, then written; the files that could not be read after
// the table, a line each.  A file's rows are held packed: the cells its rows
// share once, each row's own cells ended by NUL bytes and the row by a line
// feed.
enum : std::size_t { info_file_cells = 3 }; // FILE, LAYOUT, MODEL
struct info_rows {
    std::vector<std::string> file;
    std::string packed;
    std::size_t count = 0;
};
struct info_widths {
    std::vector<std::size_t> width;
    std::size_t rows = 0;
};
info_widths info_text_widths();
info_rows info_text_rows(const info_file& f);
void info_text_measure(const info_rows& rows, info_widths* w);
std::string info_text_header(const info_widths& w);
std::string info_text_lines(const info_rows& rows, const info_widths& w);
std::string info_text_error(const info_file& f);

// Why the file could not be read, in one line for standard error (without
// "vell92p: ").
std::string info_error_line(const info_file& f);

// The JSON document, in pieces written one after the other: its start,
// each file (first: the first file of the run) and its variables, its end.
bool info_json_built(); // false in a build without the JSON library
std::string info_json_start();
std::string info_json_file(const info_file& f, bool first);
std::string info_json_variable(const info_file& f, std::size_t i);
std::string info_json_file_end(const info_file& f);
std::string info_json_end();

#endif
