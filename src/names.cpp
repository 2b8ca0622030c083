#include "names.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <iterator>

#include "charset.h"

namespace {

// Rows of bytes, not pointers to strings: in the web page's module a table
// of pointers weighs more than the names themselves.  The longest name is 8
// bytes of UTF-8; the compiler refuses a longer one.
const char reserved_names[][9] = {
#include "reserved_names.inc"
};

} // namespace

bool name_letter(uint8_t b)
{
    if ((b >= 'a' && b <= 'z') || b == '_')
        return true;
    if (b >= 0x80 && b <= 0x94)
        return b != 0x8B && b != 0x8C && b != 0x8E; // Π, π and Σ are not letters
    return b >= 0xC0 && b != 0xD7 && b != 0xF7;
}

uint8_t name_fold_byte(uint8_t b)
{
    return name_fold_rule(b);
}

std::string name_fold(const std::string& ti)
{
    std::string out = ti;
    for (char& c : out)
        c = static_cast<char>(name_fold_byte(static_cast<uint8_t>(c)));
    return out;
}

bool name_reserved(const std::string& utf8_lower)
{
    return std::binary_search(std::begin(reserved_names), std::end(reserved_names), utf8_lower,
                              [](const std::string& a, const std::string& b) { return a < b; });
}

int name_check(const std::string& utf8, char field[8])
{
    std::string ti;
    if (utf8.empty())
        return NAME_EMPTY;
    if (!utf8_to_ti(utf8, &ti))
        return NAME_BAD_CHARACTER;
    if (ti.size() > 8)
        return NAME_TOO_LONG;
    if (ti[0] >= '0' && ti[0] <= '9')
        return NAME_DIGIT_FIRST;
    ti = name_fold(ti);
    for (char c : ti) {
        const uint8_t b = static_cast<uint8_t>(c);
        if (!name_letter(b) && !(b >= '0' && b <= '9'))
            return NAME_BAD_CHARACTER;
    }
    if (name_reserved(ti_to_utf8(ti.c_str(), ti.size())))
        return NAME_RESERVED;
    std::memset(field, 0, 8);
    std::memcpy(field, ti.data(), ti.size());
    return NAME_OK;
}
