/*
 * Turns a character or pair of characters that a program's text cannot use into a fixed sentence
 * saying what to write instead. Each lookup depends on its arguments alone and gives null where it
 * has nothing to say, so a caller tests the result before joining it to a message. The sentences
 * are string literals: they last as long as the program and are not to be freed.
 */
#include "tokenize_hints.h"

namespace {

struct look_alike {
    long code_point;
    const char* hint;
};

// The exponent's literal is split before the 5 because a hex escape takes in every hex digit that
// follows: \xA45 would be read as one escape, too large for a char.
const look_alike look_alikes[] = {
    {0x00A0, "a space that does not break stands here; write a plain space"},
    {0x2007, "a space that does not break stands here; write a plain space"},
    {0x202F, "a space that does not break stands here; write a plain space"},
    {0x200B, "an invisible character (a zero-width space) stands here; delete it"},
    {0xFEFF, "an invisible character (a byte-order mark) stands here; delete it"},
    {0x2013, "a dash stands here; write - to subtract or negate"},
    {0x2014, "a dash stands here; write - to subtract or negate"},
    {0x2018, "a typographic quote stands here; write ' instead"},
    {0x2019, "a typographic quote stands here; write ' instead"},
    {0x201C, "a typographic quote stands here; write \" instead"},
    {0x201D, "a typographic quote stands here; write \" instead"},
    {0x201E, "a typographic quote stands here; write \" instead"},
    {0x1D07, "the calculator's exponent mark is \xF0\x9D\x96\xA4, as list prints it (1.5\xF0\x9D\x96\xA4" "5), "
             "or \\ee\\ in the link software's export"},
};

} // namespace

// A code point, not a calculator byte: 0x1F gets the control character's sentence, while 0x20 or a
// negative value falls through the table to null.
const char* look_alike_hint(long code_point)
{
    if ((code_point >= 0 && code_point < 0x20) || code_point == 0x7F)
        return "a control character stands here; delete it";
    for (const look_alike& l : look_alikes)
        if (l.code_point == code_point)
            return l.hint;
    return nullptr;
}

// Takes a byte already in the calculator's characters, while the sentences spell it in UTF-8: 0xD7
// is shown as C3 97. Where the byte stands is for the caller to judge.
const char* not_an_operator(uint8_t ti_char)
{
    switch (ti_char) {
    case 0xD7:
        return "\xC3\x97 is no operator on the calculator: write * to multiply";
    case 0xF7:
        return "\xC3\xB7 is no operator on the calculator: write / to divide";
    case 0xB2:
        return "\xC2\xB2 is only a character on the calculator, not a power: write ^2 (x^2)";
    case 0xB3:
        return "\xC2\xB3 is only a character on the calculator, not a power: write ^3 (x^3)";
    default:
        return nullptr;
    }
}

const char* ascii_operator(uint8_t a, uint8_t b, bool graphlink)
{
    static const struct {
        char a, b;
        const char* plain;
        const char* link;
    } rows[] = {
        {'-', '>', "-> is no operator: write \xE2\x86\x92 to store (\\->\\ in the link software's export)",
         "-> is no operator: write \\->\\ to store"},
        {'>', '=', ">= is no operator: write \xE2\x89\xA5 (\\>=\\ in the link software's export)",
         ">= is no operator: write \\>=\\"},
        {'<', '=', "<= is no operator: write \xE2\x89\xA4 (\\<=\\ in the link software's export)",
         "<= is no operator: write \\<=\\"},
        {'<', '>', "<> is no operator: write \xE2\x89\xA0 (\\!=\\ in the link software's export)",
         "<> is no operator: write \\!=\\"},
        {'/', '=', "/= is no operator: write \xE2\x89\xA0 (\\!=\\ in the link software's export)",
         "/= is no operator: write \\!=\\"},
    };
    for (const auto& r : rows)
        if (static_cast<uint8_t>(r.a) == a && static_cast<uint8_t>(r.b) == b)
            return graphlink ? r.link : r.plain;
    return nullptr;
}
