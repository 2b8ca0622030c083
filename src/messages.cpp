#include "messages.h"

#include "classify.h"
#include "lock.h"
#include "run.h"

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
    {MSG_WRITTEN_TWICE, "this run has written that file already", "this run has written that file already"},
    {MSG_TERMINAL, "it is a terminal, which takes no binary data",
     "it is a terminal, which takes no binary data (give -f to write it there)"},
    {MSG_NOT_PROGRAM, " is not a TI-92+ program or function", " is not a TI-92+ program or function"},
    {MSG_FOREIGN, " is not a TI-89, TI-92 Plus or TI-92 file: its signature, ",
     " is not a TI-89, TI-92 Plus or TI-92 file: its signature, "},
    {MSG_NO_SUCH_FILE, "no such file", "no such file"},
    {MSG_NO_SUCH_VARIABLE, " holds no variable called ", " holds no variable called "},
    {MSG_BAD_PASSCODE, "Incorrect PassCode, unprotect aborted!", "the passcode does not match its lock block"},
};

// Whether a table's n rows stand in the order of their keys, one for each.
template <class Row, std::size_t N>
constexpr bool in_key_order(const Row (&table)[N], int n)
{
    if (static_cast<int>(N) != n)
        return false;
    for (int i = 0; i < n; i++)
        if (table[i].id != i)
            return false;
    return true;
}

static_assert(in_key_order(rows, MSG_COUNT), "a row for every message, in the order of their keys");

const char classic_not_tokenized[] = "in text form (run it on the calculator and then resend it)";

struct variable_row {
    int id;
    const char* classic;
    const char* subcommand;
    int classic_clause; // a message of the table above that follows, or -1
    int subcommand_clause;
};

constexpr variable_row variable_rows[] = {
    {VAR_MSG_NO_BLOCK, "not protected", "is not protected", -1, -1},
    {VAR_MSG_BAD_PASSCODE, "its lock block carries another passcode", "stays locked: ", -1, MSG_BAD_PASSCODE},
    {VAR_MSG_TOO_LARGE, "too large: ", "is too large to protect: ", MSG_TOO_LARGE, MSG_TOO_LARGE},
    {VAR_MSG_NO_ROOM, "", "cannot be protected: ", MSG_NO_ROOM, MSG_NO_ROOM},
    {VAR_MSG_NO_MEMORY, "out of memory", "could not be changed: out of memory; nothing was saved", -1, -1},
    {VAR_MSG_NOT_PROGRAM, "not a program or function", "is not a %s program or function", -1, -1},
    {VAR_MSG_TEXT_FORM, classic_not_tokenized, "is stored as text: run it once on the calculator and send it again",
     -1, -1},
    // The classic syntax has always told it as text.
    {VAR_MSG_NO_FORM, classic_not_tokenized,
     "is in neither form: its last byte does not mark it as text, and it does not begin with the end marker of a "
     "tokenized body",
     -1, -1},
    {VAR_MSG_NOT_LAID_OUT, "no Prgm/Func at its top (its end is not laid out as a tokenized program's end)",
     "has no Prgm/Func at its top: its end is not laid out as a tokenized program's end", -1, -1},
    {VAR_MSG_NO_FUNC, "no Func command at its top (a one-line function)",
     "has no Func command below its top: a one-line function cannot be protected (write it as Func ... EndFunc)",
     -1, -1},
    {VAR_MSG_NO_PRGM, "no Prgm command at its top", "has no Prgm command below its top", -1, -1},
};

static_assert(in_key_order(variable_rows, VAR_MSG_COUNT), "a row for every outcome, in the order of their keys");

} // namespace

const char* message(int id, int syntax)
{
    const message_row& r = rows[id];
    return syntax == SYNTAX_CLASSIC ? r.classic : r.subcommand;
}

int variable_message_key(int step, int refusal, uint8_t type)
{
    switch (step) {
    case STEP_NO_BLOCK:
        return VAR_MSG_NO_BLOCK;
    case STEP_BAD_PASSCODE:
        return VAR_MSG_BAD_PASSCODE;
    case STEP_TOO_LARGE:
        return VAR_MSG_TOO_LARGE;
    case STEP_NO_ROOM:
        return VAR_MSG_NO_ROOM;
    case STEP_NO_MEMORY:
        return VAR_MSG_NO_MEMORY;
    default:
        break;
    }
    switch (refusal) {
    case NOT_PROGRAM:
        return VAR_MSG_NOT_PROGRAM;
    case TEXT_FORM:
        return VAR_MSG_TEXT_FORM;
    case NO_FORM:
        return VAR_MSG_NO_FORM;
    case NOT_LAID_OUT:
        return VAR_MSG_NOT_LAID_OUT;
    default:
        return type == TYPE_FUNCTION ? VAR_MSG_NO_FUNC : VAR_MSG_NO_PRGM;
    }
}

std::string variable_message(int key, int syntax, const std::string& model)
{
    const variable_row& r = variable_rows[key];
    std::string text = syntax == SYNTAX_CLASSIC ? r.classic : r.subcommand;
    const std::string::size_type at = text.find("%s");
    if (at != std::string::npos)
        text.replace(at, 2, model);
    const int clause = syntax == SYNTAX_CLASSIC ? r.classic_clause : r.subcommand_clause;
    return clause < 0 ? text : text + message(clause, syntax);
}

std::string message_foreign(const std::string& file, const std::string& signature)
{
    return file + message(MSG_FOREIGN, SYNTAX_SUBCOMMAND) + signature + ", is another calculator's";
}
