// --info: what each file holds, read the way the tool reads it and changed
// in nothing, as aligned text for a terminal or as one JSON document.  The
// texts are returned; the driver prints them.
#ifndef VELL92P_INFO_H
#define VELL92P_INFO_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct info_variable {
    std::string folder; // UTF-8
    std::string name;   // UTF-8
    uint8_t type = 0;
    std::string type_name;  // "program", ..., or "0x2A" for a type not known here
    std::size_t size = 0;   // data bytes as the calculator holds them
    uint8_t attribute = 0;
    bool program = false;   // a program or function: the next three apply
    bool tokenized = false;
    bool top = false;       // a top with its Prgm/Func command below it
    int lock_blocks = 0;
    bool checksum_ok = false;
};

struct info_file {
    std::string file;
    bool readable = false;
    std::string error;     // why not, for a file that could not be read
    std::string layout;    // "one entry", "folder entry", "group"
    std::size_t entries = 0;
    std::string signature; // as stored
    std::string model;     // "TI-92 Plus", "TI-89", "TI-92", or "unknown"
    std::vector<info_variable> variables;
};

info_file info_read(const std::string& path);

// "none", "locked", "archived", or the value.
std::string info_attribute(uint8_t attribute);

std::string info_text(const std::vector<info_file>& files);
std::string info_json(const std::vector<info_file>& files);

#endif
