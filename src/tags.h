// The calculator's tags: what each byte of a tokenized program stands for,
// in its four tables (primary; after E3; the commands after E4; the system
// variables after 1C), with the text it prints, its kind, what lies below
// it and how tightly it binds.  Data only.
#ifndef VELL92P_TAGS_H
#define VELL92P_TAGS_H

#include <cstdint>

enum : uint8_t {
    TK_UNKNOWN = 0, // no tag of this value
    TK_LEAF,        // a name, letter or system variable
    TK_NUMBER,
    TK_CONSTANT,
    TK_STRING,
    TK_LIST,
    TK_FUNCTION,
    TK_INFIX,
    TK_PREFIX,
    TK_POSTFIX,
    TK_COMMAND,
    TK_STRUCTURAL, // separators, prefixes and type tags
    TK_OTHER,      // internal or unusual tags
};

enum : uint8_t {
    OP_NONE = 0,  // never inside an expression
    OP_FIXED,     // exactly `fixed` expressions, the first nearest the tag
    OP_TAIL,      // tail_min to tail_max expressions, then END_TAG
    OP_ONE_TAIL,  // one expression, then a tail (subscripts)
    OP_NAME_TAIL, // a name, then a tail (user function calls)
};

// The tags that the listing and the tokenizer both treat by their value.
enum : uint8_t {
    T_SYSVAR = 0x1C,
    T_ARB_REAL = 0x1D,
    T_ARB_INT = 0x1E,
    T_POSINT = 0x1F,
    T_FLOAT = 0x23,
    T_STRING = 0x2D,
    T_NOTHING = 0x2E,
    T_VEC_POLAR = 0x7B,
    T_DMS = 0xCD,
    T_SUBSCRIPT = 0xD5,
    T_LIST = 0xD9,
    T_USERFUNC = 0xDA,
    T_EXT = 0xE3,
    T_COMMAND = 0xE4,
    T_END = 0xE5,
    T_COMMENT = 0xE6,
    T_NEXTEXPR = 0xE7,
    T_NEWLINE = 0xE8,
    T_ENDSTACK = 0xE9,
    T_LOCALVAR = 0xF0,
    // after E3
    X_INDIRECTION = 0x01,
    X_APPEND = 0x14,
    X_POLAR = 0x26,
    X_BIN = 0x2B,
    X_HEX = 0x2C,
    X_V_AUGMENT = 0x35,
    // after E4
    C_CYCLE = 0x07,
    C_ENDFOR = 0x0E,
    C_ENDLOOP = 0x11,
    C_ENDWHILE = 0x15,
    C_EXIT = 0x16,
    C_FUNC = 0x17,
    C_PRGM = 0x19,
    C_ELSEIF = 0x39,
    C_IF = 0x3A,
    C_IFTHEN = 0x3B,
    C_WHILE = 0x3D,
    C_DEFINE = 0x86,
};

// A tail's maximum that means no limit but the data's own size.
const uint8_t TAIL_ANY = 255;

struct tag_row {
    const char* text; // UTF-8; null for a value with no tag
    uint8_t kind;
    uint8_t operands;
    uint8_t fixed;
    uint8_t tail_min;
    uint8_t tail_max; // TAIL_ANY: no upper limit
    uint8_t level;    // precedence, 1 binds tightest; 0 where it does not matter
    bool top_left;    // infix: the left operand lies nearest the tag
    const char* link; // the text in the link software's export characters
};

enum { TAGS_PRIMARY = 0, TAGS_EXT, TAGS_COMMAND, TAGS_SYSVAR };

const tag_row& tag_of(int table, uint8_t b);

#endif
