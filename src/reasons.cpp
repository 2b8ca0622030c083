#include "reasons.h"

#include <cerrno>
#include <cstring>

#include "file_io.h"
#include "messages.h"
#include "ti9x.h"

namespace {

// The row's words, as the classic report says them.
std::string words(int id, std::initializer_list<std::string> args = {})
{
    return message(id, SYNTAX_CLASSIC, args);
}

} // namespace

std::string load_reason(const std::string& filename, const file_read_error& why)
{
    switch (why.status) {
    case FILE_READ_FOLDER:
        return words(MSG_LOAD_FOLDER, {filename});
    case FILE_READ_SPECIAL:
        return words(MSG_LOAD_SPECIAL, {filename});
    case FILE_READ_DENIED:
        return words(MSG_LOAD_DENIED, {filename, error_text(why.err)});
    case FILE_READ_TOO_SHORT:
        return words(MSG_LOAD_TOO_SHORT, {filename, std::to_string(why.size)});
    case FILE_READ_TOO_LONG:
        return words(MSG_LOAD_TOO_LONG, {filename, std::to_string(why.size)});
    case FILE_READ_MEMORY:
        return words(MSG_LOAD_DENIED, {filename, words(MSG_NO_MEMORY)});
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
        return words(MSG_LAYOUT_TOO_SHORT);
    case TI9X_NO_ENTRIES:
        return words(MSG_LAYOUT_NO_ENTRIES);
    case TI9X_TABLE_PAST_END:
        return words(MSG_LAYOUT_TABLE_PAST_END);
    case TI9X_BLOCK_PAST_END:
        return words(MSG_LAYOUT_BLOCK_PAST_END);
    case TI9X_OVERLAP:
        return words(MSG_LAYOUT_OVERLAP);
    case TI9X_SIZE_MISMATCH:
        return words(MSG_LAYOUT_SIZE_MISMATCH);
    case TI9X_END_PAST_FILE:
        return words(MSG_LAYOUT_END_PAST_FILE);
    case TI9X_NO_VARIABLES:
        return words(MSG_LAYOUT_NO_VARIABLES);
    default:
        return std::string();
    }
}
