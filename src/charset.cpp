#include "charset.h"

#include <algorithm>
#include <cstdint>

namespace {

// 0x80-0x9F: the code points the calculator's characters stand for.
const uint16_t high_block[32] = {
    0x03B1, 0x03B2, 0x0393, 0x03B3, 0x0394, 0x03B4, 0x03B5, 0x03B6, // α β Γ γ Δ δ ε ζ
    0x03B8, 0x03BB, 0x03BE, 0x03A0, 0x03C0, 0x03C1, 0x03A3, 0x03C3, // θ λ ξ Π π ρ Σ σ
    0x03C4, 0x03C6, 0x03C8, 0x03A9, 0x03C9, 0x1D07, 0x212F, 0x2148, // τ φ ψ Ω ω ᴇ ℯ ⅈ
    0x02B3, 0x1D40, 0x0078, 0x0233, 0x2264, 0x2260, 0x2265, 0x2220, // ʳ ᵀ x̄ ȳ ≤ ≠ ≥ ∠
};

void put_utf8(std::string& out, uint32_t c)
{
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | c >> 6);
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xE0 | c >> 12);
        out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

} // namespace

std::string ti_to_utf8(const char* name, std::size_t max)
{
    std::string out;
    for (std::size_t i = 0; i < max && name[i] != '\0'; i++) {
        const uint8_t b = static_cast<uint8_t>(name[i]);
        uint32_t c = 0xFFFD;
        if (b >= 0x20 && b < 0x7F)
            c = b;
        else if (b >= 0x80 && b < 0xA0)
            c = high_block[b - 0x80];
        else if (b >= 0xA0)
            c = b; // ISO 8859-1 is the first 256 code points
        put_utf8(out, c);
        if (b == 0x9A)
            put_utf8(out, 0x0304); // x̄ has no character of its own: x and a combining macron
    }
    return out;
}

namespace {

// The next code point of UTF-8 text at *i, or -1 where it is not UTF-8.
long next_code_point(const std::string& s, std::size_t* i)
{
    const uint8_t b = static_cast<uint8_t>(s[*i]);
    const int extra = b < 0x80 ? 0 : (b & 0xE0) == 0xC0 ? 1 : (b & 0xF0) == 0xE0 ? 2 : (b & 0xF8) == 0xF0 ? 3 : -1;
    if (extra < 0 || *i + static_cast<std::size_t>(extra) >= s.size())
        return -1;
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

} // namespace

bool utf8_to_ti(const std::string& utf8, std::string* ti)
{
    ti->clear();
    for (std::size_t i = 0; i < utf8.size();) {
        const long c = next_code_point(utf8, &i);
        if (c < 0)
            return false;
        if ((c >= 0x20 && c < 0x7F) || (c >= 0xA0 && c <= 0xFF)) {
            *ti += static_cast<char>(c);
            continue;
        }
        const uint16_t* at = std::find(high_block, high_block + 32, static_cast<uint16_t>(c));
        if (c > 0xFFFF || at == high_block + 32 || c == 0x0078)
            return false;
        *ti += static_cast<char>(0x80 + (at - high_block));
    }
    return true;
}

std::string escape_controls(const std::string& text)
{
    std::string out;
    for (char ch : text) {
        const uint8_t b = static_cast<uint8_t>(ch);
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
    std::string out;
    for (std::size_t i = 0; i < max && name[i] != '\0'; i++) {
        const uint8_t b = static_cast<uint8_t>(name[i]);
        out += b < 0x20 || b == 0x7F ? escape_controls(std::string(1, name[i])) : ti_to_utf8(&name[i], 1);
    }
    return out;
}
