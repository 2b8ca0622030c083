/*
 * Turns the status codes of a failed load or a failed layout check into sentences for the report.
 * Each code selects a message key, and the text is then built in the classic syntax, whichever
 * syntax the request uses. A code with no sentence gives an empty string, for which report_run
 * prints no extra line.
 */
#include "reasons.h"

#include <cerrno>
#include <cstring>

#include "file_io.h"
#include "messages.h"
#include "ti9x.h"

namespace {

// The row's words, as the classic report says them.
std::string words(int id, std::initializer_list<message_word> args = {})
{
    return message(id, SYNTAX_CLASSIC, args);
}

} // namespace

// The name goes in as given: report_run escapes its control characters before the call.
std::string load_reason(const std::string& filename, const file_read_error& why)
{
    switch (why.status) {
    case FILE_READ_FOLDER:
        return words(MSG_LOAD_FOLDER, {filename.c_str()});
    case FILE_READ_SPECIAL:
        return words(MSG_LOAD_SPECIAL, {filename.c_str()});
    case FILE_READ_DENIED:
        return words(MSG_LOAD_DENIED, {filename.c_str(), error_text(why.err)});
    // The temporary string from to_string lives until the whole return expression ends, so its
    // pointer holds while words builds the result.
    case FILE_READ_TOO_SHORT:
        return words(MSG_LOAD_TOO_SHORT, {filename.c_str(), std::to_string(why.size).c_str()});
    case FILE_READ_TOO_LONG:
        return words(MSG_LOAD_TOO_LONG, {filename.c_str(), std::to_string(why.size).c_str()});
    case FILE_READ_STREAM_TOO_LONG:
        return words(MSG_LOAD_STREAM_TOO_LONG, {filename.c_str(), std::to_string(why.size).c_str()});
    // Shares the denied sentence, with the out-of-memory words where the system's reason would
    // stand.
    case FILE_READ_MEMORY:
        return words(MSG_LOAD_DENIED, {filename.c_str(), words(MSG_NO_MEMORY).c_str()});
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
    // A later strerror call may overwrite this text, so use or copy it at once.
    return std::strerror(err);
}
#endif

std::string layout_reason(int parse)
{
    // In the order of TI9X_TOO_SHORT to TI9X_NO_VARIABLES.
    static const int keys[] = {MSG_LAYOUT_TOO_SHORT,      MSG_LAYOUT_NO_ENTRIES,   MSG_LAYOUT_TABLE_PAST_END,
                               MSG_LAYOUT_BLOCK_PAST_END, MSG_LAYOUT_OVERLAP,      MSG_LAYOUT_SIZE_MISMATCH,
                               MSG_LAYOUT_END_PAST_FILE,  MSG_LAYOUT_NO_VARIABLES};
    // Checks the count only; a swapped pair of rows would still compile.
    static_assert(sizeof keys / sizeof keys[0] == TI9X_NO_VARIABLES - TI9X_TOO_SHORT + 1, "a row for each problem");
    if (parse < TI9X_TOO_SHORT || parse > TI9X_NO_VARIABLES)
        return std::string();
    // TI9X_TOO_SHORT gives index 0 and TI9X_NO_VARIABLES index 7, the last row.
    return words(keys[parse - TI9X_TOO_SHORT]);
}
