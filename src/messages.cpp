#include "messages.h"

namespace {

struct message_row {
    int id;
    const char* classic;
    const char* subcommand;
};

constexpr message_row rows[] = {
    {MSG_TOO_LARGE, "with the 96-byte lock block it would exceed the 65534 data bytes a variable can hold",
     "with the 96-byte lock block it would pass the 65534 data bytes a variable can hold"},
    {MSG_NO_ROOM, "its top is the start of its data, and the lock block would go in before the program's first byte",
     "its top is the start of its data, which leaves no room for the lock block"},
    {MSG_FIELD_FULL, "a variable would hold more data than its 16-bit size field can state",
     "a variable would hold more data than its 16-bit size field can state"},
    {MSG_FILE_TOO_LARGE, "the file would pass the 8 MiB (8388608 bytes) that link software reads",
     "the file would pass the 8 MiB (8388608 bytes) that link software reads"},
    {MSG_FIFO, "it is a FIFO that nothing reads", "it is a FIFO that nothing reads"},
    {MSG_NOT_PROGRAM, " is not a TI-92+ program or function", " is not a TI-92+ program or function"},
    {MSG_FOREIGN, " is not a TI-89, TI-92 Plus or TI-92 file: its signature, ",
     " is not a TI-89, TI-92 Plus or TI-92 file: its signature, "},
    {MSG_NO_SUCH_FILE, "no such file", "no such file"},
    {MSG_NO_SUCH_VARIABLE, " holds no variable called ", " holds no variable called "},
    {MSG_BAD_PASSCODE, "Incorrect PassCode, unprotect aborted!", "stays locked: the passcode does not match its lock block"},
};

constexpr bool in_key_order()
{
    for (int i = 0; i < MSG_COUNT; i++)
        if (rows[i].id != i)
            return false;
    return true;
}

static_assert(sizeof rows / sizeof rows[0] == MSG_COUNT, "a row for every message");
static_assert(in_key_order(), "the rows stand in the order of their keys");

} // namespace

const char* message(int id, int syntax)
{
    const message_row& r = rows[id];
    return syntax == SYNTAX_CLASSIC ? r.classic : r.subcommand;
}

std::string message_foreign(const std::string& file, const std::string& signature)
{
    return file + message(MSG_FOREIGN, SYNTAX_SUBCOMMAND) + signature + ", is another calculator's";
}
