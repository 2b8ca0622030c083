// The web page's files: held in memory by name, in place of a file system
// (the page's modules are built without one).  The file layer of those
// builds reads and saves them here; the page puts its files in and takes
// the results out through web_main's entry points.
#ifndef VELL92P_FILE_MEMORY_H
#define VELL92P_FILE_MEMORY_H

#include <cstdint>
#include <map>
#include <string>
#include <vector>

// Every file, by its name in the one folder (".", the working folder:
// "./a" and "a" are the same file).
std::map<std::string, std::vector<uint8_t>>& file_memory();

// The name a path stands for in it: leading "./" taken off.
std::string file_memory_name(const std::string& path);

#endif
