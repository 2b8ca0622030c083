// Reading a program's text: its encoding, its lines and their ends, the
// link software's envelope and escapes, the folder\name line above each
// program, and each line in the calculator's characters.
#include <cstring>
#include <unordered_map>

#include "charset.h"
#include "listing.h"
#include "names.h"
#include "tokenize.h"
#include "tokenize_lines.h"

namespace {

const char* const BOM = "\xEF\xBB\xBF";
const uint8_t GRADIAN_MARK = 0xAA; // ᵍ has no character of its own: the listing's link text draws it at 0xAA

// The calculator's characters by the first code point of their UTF-8 text.
struct reverse_charset {
    std::unordered_map<uint32_t, std::vector<uint8_t>> by_first;
    reverse_charset()
    {
        for (int b = 1; b < 256; b++) {
            const std::string u = ti_char_utf8(static_cast<uint8_t>(b));
            std::size_t i = 0;
            const long c = next_code_point(u, &i);
            if (c >= 0x80)
                by_first[static_cast<uint32_t>(c)].push_back(static_cast<uint8_t>(b));
        }
        by_first[0x1D4D].push_back(GRADIAN_MARK); // ᵍ
    }
};

const reverse_charset& charset_back()
{
    static const reverse_charset r;
    return r;
}

void put(ti_line* out, uint8_t b, uint32_t col, bool tab = false)
{
    out->ti += static_cast<char>(b);
    out->col.push_back(col);
    out->tab.push_back(tab);
}

bool decode_utf8(const std::string& s, ti_line* out, uint32_t* bad_col, std::string* why)
{
    const reverse_charset& back = charset_back();
    uint32_t col = 1;
    for (std::size_t i = 0; i < s.size(); col++) {
        const uint8_t c = static_cast<uint8_t>(s[i]);
        const bool bar = (c == 'x' || c == 'y') && s.compare(i + 1, 2, "\xCC\x85") == 0; // x̅, y̅
        if (bar) {
            put(out, c == 'x' ? 0x9A : 0x9B, col);
            i += 3;
            continue;
        }
        if (c == '\t' || (c >= 0x20 && c < 0x7F)) {
            put(out, c == '\t' ? ' ' : c, col, c == '\t');
            i++;
            continue;
        }
        std::size_t at = i;
        const long cp = next_code_point(s, &at);
        const auto found = cp < 0x80 ? back.by_first.end() : back.by_first.find(static_cast<uint32_t>(cp));
        int best = -1;
        std::size_t best_len = 0;
        if (found != back.by_first.end())
            for (uint8_t b : found->second) {
                const char* u = b == GRADIAN_MARK && cp == 0x1D4D ? "\xE1\xB5\x8D" : ti_char_utf8(b);
                const std::size_t n = std::strlen(u);
                if (n > best_len && s.compare(i, n, u) == 0) {
                    best = b;
                    best_len = n;
                }
            }
        if (best < 0) {
            *bad_col = col;
            *why = cp < 0 ? "the text is not UTF-8 here" : "the calculator has no such character";
            return false;
        }
        put(out, static_cast<uint8_t>(best), col);
        i += best_len;
    }
    out->end_col = col;
    return true;
}

int hex_digit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

// The character \name\ stands for, or -1: the link software's names, and
// \xNN\ for the control codes it writes so.
int escape_at(const std::string& s, std::size_t from, std::size_t to)
{
    const std::size_t n = to - from;
    if (n == 3 && s[from] == 'x' && hex_digit(s[from + 1]) >= 0 && hex_digit(s[from + 2]) >= 0)
        return hex_digit(s[from + 1]) << 4 | hex_digit(s[from + 2]);
    return n == 0 ? -1 : graphlink_char(s.data() + from, n);
}

// The link software's text: ASCII, its \name\ escapes, raw calculator bytes.
// Its writer does not escape a backslash, so a backslash left as itself
// that would close an escape begun by the one before it reads two ways.
bool decode_graphlink(const std::string& s, ti_line* out, uint32_t* bad_col, std::string* why)
{
    std::size_t closer = std::string::npos; // the last backslash that closed an escape
    for (std::size_t i = 0; i < s.size();) {
        const uint8_t c = static_cast<uint8_t>(s[i]);
        const uint32_t col = static_cast<uint32_t>(i) + 1;
        if (c != '\\') {
            if (c < 0x20 && c != '\t') {
                *bad_col = col;
                *why = "a control character stands here";
                return false;
            }
            put(out, c == '\t' ? ' ' : c, col, c == '\t');
            i++;
            continue;
        }
        const std::size_t next = s.find('\\', i + 1);
        const int b = next == std::string::npos ? -1 : escape_at(s, i + 1, next);
        if (b >= 0) {
            put(out, static_cast<uint8_t>(b), col);
            closer = next;
            i = next + 1;
            continue;
        }
        if (closer != std::string::npos && closer + 1 < i && escape_at(s, closer + 1, i) >= 0) {
            *bad_col = static_cast<uint32_t>(closer) + 1;
            *why = "these backslashes read two ways: as an escape or as themselves";
            return false;
        }
        put(out, '\\', col);
        i++;
    }
    out->end_col = static_cast<uint32_t>(s.size()) + 1;
    return true;
}

bool starts(const std::string& s, const char* prefix)
{
    return s.compare(0, std::strlen(prefix), prefix) == 0;
}

// A program's first line: its parameters, with the editor's `:` or without.
bool parameter_line(const std::string& s)
{
    return (starts(s, "(") || starts(s, ":(")) && !s.empty() && s.back() == ')';
}

// A folder\name (or name) line above a program, as `list` prints it.
bool name_line(const std::string& s, std::string* folder, std::string* name)
{
    const std::size_t slash = s.find('\\');
    std::string f = slash == std::string::npos ? "" : s.substr(0, slash);
    std::string n = slash == std::string::npos ? s : s.substr(slash + 1);
    char field[8];
    if (name_check(n, field) != NAME_OK || (slash != std::string::npos && name_check(f, field) != NAME_OK))
        return false;
    *folder = f;
    *name = n;
    return true;
}

void drop_trailing_empty(const text_split& out, text_program* p)
{
    while (p->count > 0 && out.lines[p->first + p->count - 1].empty())
        p->count--;
}

void header_field(const std::string& line, text_program* p)
{
    if (starts(line, "\\NAME=")) {
        ti_line n;
        uint32_t col = 0;
        std::string why;
        const std::string raw = line.substr(6);
        if (decode_graphlink(raw, &n, &col, &why))
            ti_bytes_to_utf8(reinterpret_cast<const uint8_t*>(n.ti.data()), n.ti.size(), &p->name);
    } else if (starts(line, "\\FILE=")) {
        const std::string file = line.substr(6);
        const std::size_t dot = file.find('.'), last = file.rfind('.');
        if (dot != std::string::npos && last != dot) {
            p->folder = file.substr(0, dot);
            p->extension = file.substr(last + 1);
        }
    }
}

void split_graphlink(text_split* out)
{
    text_program* p = nullptr;
    bool body = false;
    for (std::size_t i = 0; i < out->lines.size(); i++) {
        const std::string& l = out->lines[i];
        if (l == "\\START92\\") {
            out->programs.emplace_back();
            p = &out->programs.back();
            p->graphlink = true;
            body = false;
        } else if (p != nullptr && l == "\\STOP92\\") {
            drop_trailing_empty(*out, p);
            p = nullptr;
        } else if (p != nullptr && !body && (starts(l, "\\COMMENT=") || starts(l, "\\NAME=") || starts(l, "\\FILE="))) {
            header_field(l, p);
        } else if (p != nullptr) {
            if (!body)
                p->first = i;
            body = true;
            p->count = i + 1 - p->first;
        }
    }
    if (p != nullptr)
        drop_trailing_empty(*out, p);
}

void split_plain(text_split* out)
{
    const std::vector<std::string>& lines = out->lines;
    for (std::size_t i = 0; i < lines.size(); i++) {
        std::string folder, name;
        const bool head = (i == 0 || lines[i - 1].empty()) && i + 1 < lines.size() && parameter_line(lines[i + 1]) &&
                          name_line(lines[i], &folder, &name);
        if (head || out->programs.empty()) {
            if (!head && lines[i].empty())
                continue; // empty lines before the first program
            out->programs.emplace_back();
            text_program& p = out->programs.back();
            p.folder = folder;
            p.name = name;
            p.first = head ? i + 1 : i;
            if (head)
                i++;
        }
        text_program& p = out->programs.back();
        p.count = i + 1 - p.first;
    }
    for (text_program& p : out->programs)
        drop_trailing_empty(*out, &p);
}

} // namespace

bool decode_line(const std::string& text, bool graphlink, ti_line* out, uint32_t* bad_col, std::string* why)
{
    return graphlink ? decode_graphlink(text, out, bad_col, why) : decode_utf8(text, out, bad_col, why);
}

text_split split_text(const std::string& text)
{
    text_split out;
    std::size_t start = starts(text, BOM) ? 3 : 0;
    if (starts(text, "\xFF\xFE") || starts(text, "\xFE\xFF")) {
        out.status = TOK_NOT_TEXT;
        out.line = 1;
        out.column = 1;
        out.message = "the text is in UTF-16: save it as UTF-8";
        return out;
    }
    while (start <= text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        std::string line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (end == text.size() && line.empty())
            break;
        out.lines.push_back(std::move(line));
        start = end + 1;
    }
    const bool graphlink = !out.lines.empty() && out.lines[0] == "\\START92\\";
    if (graphlink)
        split_graphlink(&out);
    else
        split_plain(&out);
    if (out.programs.empty()) {
        out.status = TOK_SYNTAX;
        out.line = 1;
        out.column = 1;
        out.message = "there is no program here: its first line is its parameters, such as ()";
    }
    return out;
}
