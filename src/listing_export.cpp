// The link software's export text: the calculator's characters as its
// \name\ escapes (the generated table), its envelope around each program.
#include <cstring>
#include <string>

#include "listing.h"
#include "listing_style.h"

namespace {

#include "charset_link.inc"

// A character of a name in the envelope: as stored, but for the control
// codes, which would act on a terminal or break the lines (escaped).
void put_stored(uint8_t b, std::string* out)
{
    if (b < 0x20)
        *out += ti_charset_link[b];
    else
        *out += static_cast<char>(b);
}

// A character of the file name the envelope gives: its bare escape name.
void put_bare(uint8_t b, std::string* out)
{
    const char* name = b >= 0x20 && b < 0x7F ? nullptr : ti_link_escape[b];
    *out += name != nullptr ? name : ti_charset_link[b];
}

} // namespace

const list_style& link_style()
{
    static const list_style s = {ti_charset_link, "\r\n", true, false};
    return s;
}

std::string graphlink_start(const char folder[8], const char name[8], const char* extension)
{
    std::string out = "\\START92\\\r\n\\COMMENT=\r\n\\NAME=";
    for (std::size_t i = 0; i < 8 && name[i] != '\0'; i++)
        put_stored(static_cast<uint8_t>(name[i]), &out);
    out += "\r\n\\FILE=";
    for (std::size_t i = 0; i < 8 && folder[i] != '\0'; i++)
        put_bare(static_cast<uint8_t>(folder[i]), &out);
    out += '.';
    for (std::size_t i = 0; i < 8 && name[i] != '\0'; i++)
        put_bare(static_cast<uint8_t>(name[i]), &out);
    out += '.';
    out += extension;
    out += "\r\n";
    return out;
}

std::string graphlink_end()
{
    return "\\STOP92\\\r\n";
}

int graphlink_char(const char* name, std::size_t len)
{
    for (int b = 1; b < 256; b++) {
        const char* e = ti_link_escape[b];
        if (e != nullptr && std::strlen(e) == len && std::memcmp(e, name, len) == 0)
            return b;
    }
    return -1;
}
