/*
 * Converts between the calculator's bytes and UTF-8 through one table, ti_charset_utf8, which
 * holds a string for each byte. Towards UTF-8 each byte is a plain lookup. The way back searches
 * the table for the longest entry that matches, once next_code_point has found a well-formed
 * sequence at that place.
 */
#include "charset.h"

#include <cstdint>
#include <cstring>

namespace {

#include "charset_68k.inc"

} // namespace

long next_code_point(const std::string& s, std::size_t* i)
{
    const uint8_t b = static_cast<uint8_t>(s[*i]);
    const int extra = utf8_continuations(b);
    // The whole sequence must lie inside the string. *i moves only on success, so after -1 it
    // still points at the failing byte.
    if (extra < 0 || *i + static_cast<std::size_t>(extra) >= s.size())
        return -1;
    // The mask strips the length bits of the lead byte: 0xC3 0xA9 gives 0x03, then 0x03 << 6 |
    // 0x29 = 0xE9.
    long c = extra == 0 ? b : b & (0x3F >> extra);
    for (int k = 1; k <= extra; k++) {
        const uint8_t t = static_cast<uint8_t>(s[*i + static_cast<std::size_t>(k)]);
        if ((t & 0xC0) != 0x80)
            return -1;
        c = c << 6 | (t & 0x3F);
    }
    *i += static_cast<std::size_t>(extra) + 1;
    return c;
}


const char* ti_char_utf8(uint8_t b)
{
    return ti_charset_utf8[b];
}

// The table as pointers, for the listing's styles; made on first use.
const char* const* ti_charset_table()
{
    struct pointers {
        const char* at[256];
        pointers()
        {
            for (int b = 0; b < 256; b++)
                at[b] = ti_charset_utf8[b];
        }
    };
    static const pointers table;
    return table.at;
}

std::string ti_to_utf8(const char* name, std::size_t max)
{
    std::string out;
    // max is tested before the byte is read, so a full field without a NUL is not overrun.
    for (std::size_t i = 0; i < max && name[i] != '\0'; i++)
        out += ti_charset_utf8[static_cast<uint8_t>(name[i])];
    return out;
}

void ti_bytes_to_utf8(const uint8_t* p, std::size_t n, std::string* out)
{
    for (std::size_t i = 0; i < n; i++)
        *out += ti_charset_utf8[p[i]];
}

int utf8_char_to_ti(const std::string& utf8, std::size_t at, std::size_t* len)
{
    // The longest character of the table that the text holds at this place
    // (x̅ and ⁻¹ are two code points); NUL has none.
    int best = -1;
    std::size_t best_len = 0;
    for (int b = 1; b < 256; b++) {
        const char* c = ti_charset_utf8[b];
        const std::size_t n = std::strlen(c);
        // Only a strictly longer match replaces the best, so of equal entries the lowest byte wins
        // and an empty one never matches.
        if (n > best_len && utf8.compare(at, n, c) == 0) {
            best = b;
            best_len = n;
        }
    }
    *len = best_len;
    return best;
}

bool utf8_to_ti(const std::string& utf8, std::string* ti, std::size_t* bad)
{
    ti->clear();
    for (std::size_t i = 0; i < utf8.size();) {
        std::size_t at = i;
        std::size_t len = 0;
        // The check advances a copy, since the matched entry may span two code points and i must
        // move by its length instead.
        const int b = next_code_point(utf8, &at) < 0 ? -1 : utf8_char_to_ti(utf8, i, &len);
        if (b < 0) {
            if (bad != nullptr)
                *bad = i;
            // *ti keeps the characters converted before the failure.
            return false;
        }
        *ti += static_cast<char>(b);
        i += len;
    }
    return true;
}

bool is_utf8(const std::string& text)
{
    for (std::size_t i = 0; i < text.size();)
        if (next_code_point(text, &i) < 0)
            return false;
    return true;
}

std::string escape_controls(const std::string& text)
{
    std::string out;
    for (char ch : text) {
        const uint8_t b = static_cast<uint8_t>(ch);
        // Bytes from 0x80 up pass through, which keeps UTF-8 sequences whole; 0x1B becomes \x1b.
        if (b < 0x20 || b == 0x7F) {
            static const char hex[] = "0123456789abcdef";
            out += "\\x";
            out += hex[b >> 4];
            out += hex[b & 0xF];
        } else {
            out += ch;
        }
    }
    return out;
}

std::string name_for_terminal(const char* name, std::size_t max)
{
    return ti_to_utf8(name, max);
}
