#include "reasons.h"

#include <cerrno>
#include <cstring>

#include "file_io.h"
#include "ti9x.h"

std::string load_reason(const std::string& filename, const file_read_error& why)
{
    switch (why.status) {
    case FILE_READ_FOLDER:
        return filename + " is a folder, not a file.";
    case FILE_READ_SPECIAL:
        return filename + " is not a regular file (a device or a FIFO), so it has no length to go by.";
    case FILE_READ_DENIED:
        return filename + " cannot be read: " + error_text(why.err) + ".";
    case FILE_READ_TOO_SHORT:
        return filename + " holds " + std::to_string(why.size) + " bytes: too few for a variable file.";
    case FILE_READ_TOO_LONG:
        return filename + " holds " + std::to_string(why.size) + " bytes: too many for a variable file.";
    case FILE_READ_MEMORY:
        return filename + " cannot be read: out of memory.";
    default:
        return std::string();
    }
}

#ifdef VELL92P_MEMORY_FILES_ONLY
const char* error_text(int err)
{
    switch (err) {
    case ENOENT:
        return "No such file or directory";
    case EISDIR:
        return "Is a directory";
    case EEXIST:
        return "File exists";
    case EBADF:
        return "Bad file descriptor";
    case ENOMEM:
        return "Out of memory";
    default:
        return "No error information";
    }
}
#else
const char* error_text(int err)
{
    return std::strerror(err);
}
#endif

std::string layout_reason(int parse)
{
    switch (parse) {
    case TI9X_TOO_SHORT:
        return "It is too short for a header and its entry table.";
    case TI9X_NO_ENTRIES:
        return "Its entry table is empty.";
    case TI9X_TABLE_PAST_END:
        return "Its entry table runs past the end of the file.";
    case TI9X_BLOCK_PAST_END:
        return "A variable's block runs past the end of the file.";
    case TI9X_OVERLAP:
        return "Two variables' blocks overlap.";
    case TI9X_SIZE_MISMATCH:
        return "A variable's size disagrees with its entries: its block does not end where the next block or "
               "the stated end of the file begins.";
    case TI9X_END_PAST_FILE:
        return "Its stated file size lies past the end of the file.";
    case TI9X_NO_VARIABLES:
        return "It holds folder entries but no variable.";
    default:
        return std::string();
    }
}
