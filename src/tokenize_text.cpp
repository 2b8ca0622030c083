// Reading a program's text: its encoding, its lines and their ends, the
// link software's envelope and escapes, the folder\name line above each
// program, and each line in the calculator's characters.
#include <algorithm>
#include <cstring>

#include "charset.h"
#include "listing.h"
#include "names.h"
#include "tokenize.h"
#include "tokenize_hints.h"
#include "tokenize_lines.h"

namespace {

const char* const BOM = "\xEF\xBB\xBF";
const uint8_t GRADIAN_MARK = 0xAA; // ᵍ has no character of its own: the listing's link text draws it at 0xAA

// The code point of the UTF-8 sequence of extra continuation bytes after
// p[0], where all of them are there (p + extra < stop); -1 where they are
// not, or are no continuation bytes.
inline long sequence(const uint8_t* p, const uint8_t* stop, int extra)
{
    if (extra < 0 || stop - p <= extra)
        return -1;
    long c = p[0] & (0x3F >> extra);
    for (int k = 1; k <= extra; k++) {
        if ((p[k] & 0xC0) != 0x80)
            return -1;
        c = c << 6 | (p[k] & 0x3F);
    }
    return c;
}

// The calculator's characters by their UTF-8 text, the other way round
// from the character set's table: one byte for each code point below
// U+3000 (0: none), a short list for those above, and the few characters
// of two code points whose first is no ASCII (⁻¹) apart, tried first
// where their first code point is met.  Filled once from the table, on
// the first character past ASCII.
struct by_code_point {
    static constexpr long DIRECT = 0x3000;
    struct wide {
        long cp;
        uint8_t byte;
    };
    struct longer {
        long first;
        const char* utf8;
        uint8_t len;
        uint8_t byte;
    };
    uint8_t direct[DIRECT];
    uint64_t begins_longer[DIRECT / 64]; // a bit for each code point
    wide wides[16];
    longer longers[4];
    uint8_t n_wide, n_longer;

    void add(const char* u, std::size_t n, uint8_t b)
    {
        const uint8_t* p = reinterpret_cast<const uint8_t*>(u);
        const int extra = utf8_continuations(p[0]);
        const long cp = extra == 0 ? p[0] : sequence(p, p + n, extra);
        if (cp < 0)
            return;
        if (static_cast<std::size_t>(extra) + 1 < n) { // two code points: x̅ and y̅ the ASCII run reads itself
            if (cp >= 0x80 && n_longer < std::size(longers)) {
                longers[n_longer++] = {cp, u, static_cast<uint8_t>(n), b};
                if (cp < DIRECT)
                    begins_longer[cp / 64] |= uint64_t(1) << (cp % 64);
            }
        } else if (cp < DIRECT) {
            if (direct[cp] == 0) // the first byte that draws it, as a search from the start finds it
                direct[cp] = b;
        } else if (n_wide < std::size(wides)) {
            wides[n_wide++] = {cp, b};
        }
    }
    void fill()
    {
        for (int b = 1; b < 256; b++) {
            const char* u = ti_char_utf8(static_cast<uint8_t>(b));
            add(u, std::strlen(u), static_cast<uint8_t>(b));
        }
        add("\xE1\xB5\x8D", 3, GRADIAN_MARK); // ᵍ, drawn at 0xAA by the link text
    }
    // The character of two code points that the text at s[at] holds, or -1.
    int longer_at(std::string_view s, std::size_t at, long c, std::size_t* len) const
    {
        for (unsigned k = 0; k < n_longer; k++) {
            const longer& l = longers[k];
            if (l.first == c && s.compare(at, l.len, l.utf8, l.len) == 0) {
                *len = l.len;
                return l.byte;
            }
        }
        return -1;
    }
};

by_code_point reverse; // zero until filled: no work at the start

const by_code_point& reverse_chars()
{
    static const bool filled = (reverse.fill(), true);
    (void)filled;
    return reverse;
}

enum { NOT_UTF8 = -1, NO_SUCH_CHAR = -2 };

// The calculator's character at s[at], a byte past ASCII, its length in
// *len; NOT_UTF8 or NO_SUCH_CHAR for none.
int char_at(std::string_view s, std::size_t at, std::size_t* len)
{
    static constexpr long least[4] = {0, 0x80, 0x800, 0x10000}; // the least code point of each length
    const uint8_t* p = reinterpret_cast<const uint8_t*>(s.data()) + at;
    const uint8_t* stop = reinterpret_cast<const uint8_t*>(s.data()) + s.size();
    const int extra = utf8_continuations(p[0]);
    const long c = extra == 0 ? p[0] : sequence(p, stop, extra);
    if (c < 0)
        return NOT_UTF8;
    const by_code_point& index = reverse_chars();
    if (c >= by_code_point::DIRECT || (index.begins_longer[c / 64] >> (c % 64) & 1) != 0) {
        const int b = index.longer_at(s, at, c, len);
        if (b >= 0)
            return b;
    }
    // Only the sequence of its own length stands for a code point (no
    // longer form of an ASCII character or of another).
    int best = 0;
    if (c < least[extra])
        best = 0;
    else if (c < by_code_point::DIRECT)
        best = index.direct[c];
    else
        for (unsigned k = 0; k < index.n_wide && best == 0; k++)
            best = index.wides[k].cp == c ? index.wides[k].byte : 0;
    if (best == 0)
        return NO_SUCH_CHAR;
    *len = static_cast<std::size_t>(extra) + 1;
    return best;
}

// The calculator's characters folded to lower case, by their byte.
// And the same for the printable ASCII, which stands for itself, 0 for the
// rest.  Made as the program is compiled.
struct fold_table {
    char to[256] = {};
    char plain[256] = {};
    bool ascii_case = true; // printable ASCII folds as A-Z to a-z, the rest to itself
    constexpr fold_table()
    {
        for (unsigned b = 0; b < 256; b++) {
            to[b] = static_cast<char>(name_fold_rule(static_cast<uint8_t>(b)));
            plain[b] = b >= 0x20 && b < 0x7F ? to[b] : 0;
            if (b >= 0x20 && b < 0x7F)
                ascii_case = ascii_case && static_cast<uint8_t>(to[b]) == (b >= 'A' && b <= 'Z' ? b + 0x20 : b);
        }
    }
};

constexpr fold_table FOLDS;

constexpr const fold_table& folds()
{
    return FOLDS;
}

// Eight characters at once: the eight bytes at p copied to ti and, folded,
// to folded; how many of them, from the first, are printable ASCII (8:
// all).  Past the first that is not, what was written there is of no
// meaning: the caller writes over it.  Each byte is worked on alone (no
// carry or borrow crosses into a byte before the first that is not
// printable, in memory's order, where the word is little-endian); on a
// big-endian machine a word that is not all printable is told as none.
inline unsigned ascii_word(const uint8_t* p, char* ti, char* folded)
{
    constexpr uint64_t ones = 0x0101010101010101ull, highs = 0x8080808080808080ull;
    uint64_t w;
    std::memcpy(&w, p, 8);
    const uint64_t below = (w - ones * 0x20) & ~w & highs;           // a byte under 0x20
    const uint64_t above = ((w + ones * (0x7F - 0x7E)) | w) & highs; // over 0x7E, or 0x80 and up
    const uint64_t capital = (w + ones * (0x80 - 'A')) & ~(w + ones * (0x80 - 'Z' - 1)) & highs;
    const uint64_t lower = w | capital >> 2;
    std::memcpy(ti, &w, 8);
    std::memcpy(folded, &lower, 8);
    const uint64_t stops = below | above;
    if (stops == 0)
        return 8;
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    return static_cast<unsigned>(__builtin_ctzll(stops)) >> 3;
#else
    return 0;
#endif
}

// A line being decoded, into room for as many characters as its text has,
// and the places of its characters where asked for.
struct sink {
    char* ti;
    char* folded;
    std::vector<uint32_t>* col; // null: not asked for
    std::vector<bool>* tab;
    std::size_t n = 0;
    bool has_tab = false;
    const fold_table& fold = folds();
    void put(uint8_t b, uint32_t at, bool was_tab = false)
    {
        ti[n] = static_cast<char>(b);
        folded[n++] = fold.to[b];
        has_tab = has_tab || was_tab;
        if (col != nullptr) {
            col->push_back(at);
            tab->push_back(was_tab);
        }
    }
    // The last character put becomes another, in its place.
    void retype_last(uint8_t b)
    {
        ti[n - 1] = static_cast<char>(b);
        folded[n - 1] = fold.to[b];
    }
};

enum : int { RETYPE_LAST = 0x100 }; // with the byte: the last character put becomes it

// The character the text holds at p: its byte, and its length in *len;
// or RETYPE_LAST with the byte the last character becomes (a bar over the
// x or y just put: x̅, y̅); NOT_UTF8 or NO_SUCH_CHAR for none.  A tab is a
// space, told in *tab.
inline int char_here(std::string_view s, const uint8_t* p, std::size_t* len, bool* tab)
{
    const uint8_t* const begin = reinterpret_cast<const uint8_t*>(s.data());
    const uint8_t* const stop = begin + s.size();
    const uint8_t c = *p;
    *len = 1;
    *tab = false;
    if (c >= 0x20 && c < 0x7F) // printable ASCII stands for itself
        return c;
    if (c == 0xCC && stop - p >= 2 && p[1] == 0x85 && p > begin && (p[-1] | 1) == 'y') {
        *len = 2;
        return RETYPE_LAST | (p[-1] == 'x' ? 0x9A : 0x9B);
    }
    if (c == '\t') {
        *tab = true;
        return ' ';
    }
    if (c == 0xE2 && stop - p >= 3 && p[1] == 0x86 && p[2] == 0x92) { // →, the commonest
        *len = 3;
        return 0x16;
    }
    return char_at(s, static_cast<std::size_t>(p - begin), len);
}

// The character at p of s refused, at col; where a computer's keyboard or
// editor put it for one the calculator has, the refusal says what to write.
void refuse_char(int got, std::string_view s, const uint8_t* p, uint32_t col, uint32_t* bad_col, std::string* why)
{
    *bad_col = col;
    *why = got == NOT_UTF8 ? "the text is not UTF-8 here" : "the calculator has no such character";
    if (got == NOT_UTF8)
        return;
    const std::string bytes(s.substr(static_cast<std::size_t>(p - reinterpret_cast<const uint8_t*>(s.data())), 4));
    std::size_t k = 0;
    const char* hint = look_alike_hint(next_code_point(bytes, &k));
    if (hint != nullptr)
        *why += std::string(": ") + hint;
}

// The line with the place of each character kept.
bool decode_utf8(std::string_view s, sink& out, uint32_t* bad_col, std::string* why, uint32_t* end)
{
    const uint8_t* p = reinterpret_cast<const uint8_t*>(s.data());
    const uint8_t* const stop = p + s.size();
    uint32_t col = 1;
    while (p < stop) {
        std::size_t len = 0;
        bool tab = false;
        const int got = char_here(s, p, &len, &tab);
        if (got < 0)
            return refuse_char(got, s, p, col, bad_col, why), false;
        if (got & RETYPE_LAST)
            out.retype_last(static_cast<uint8_t>(got));
        else
            out.put(static_cast<uint8_t>(got), col++, tab);
        p += len;
    }
    *end = col;
    return true;
}

// The line without the places: printable ASCII eight bytes at a time,
// each character is one byte, so its column is its index and one.
bool decode_utf8_fast(std::string_view s, char* ti, char* folded, std::size_t* n, bool* has_tab, uint32_t* bad_col,
                      std::string* why)
{
    const fold_table& fold = folds();
    const uint8_t* p = reinterpret_cast<const uint8_t*>(s.data());
    const uint8_t* const stop = p + s.size();
    const uint8_t* run = p; // where the run of printable ASCII began
    char* t = ti;
    char* f = folded;
    for (;;) {
        unsigned k = 8;
        if (fold.ascii_case) {
            while (stop - p >= 8 && (k = ascii_word(p, t, f)) == 8)
                p += 8, t += 8, f += 8;
            if (k == 8 && p < stop && stop - run >= 8) { // fewer than eight left: the run's last eight
                const unsigned back = 8 - static_cast<unsigned>(stop - p);
                const unsigned j = ascii_word(stop - 8, t - back, f - back);
                k = j > back ? j - back : 0; // a big-endian word that is not all printable tells none
            } else if (k == 8) {
                k = 0;
            }
            p += k, t += k, f += k;
        }
        for (; p < stop && fold.plain[*p] != 0; p++)
            *t++ = static_cast<char>(*p), *f++ = fold.plain[*p];
        if (p == stop)
            break;
        if (p[0] == 0xE2 && stop - p >= 3 && p[1] == 0x86 && p[2] == 0x92) { // →, the commonest, at once
            *t++ = 0x16, *f++ = 0x16;
            p += 3;
            run = p;
            continue;
        }
        std::size_t len = 0;
        bool tab = false;
        const int got = char_here(s, p, &len, &tab);
        if (got < 0)
            return refuse_char(got, s, p, static_cast<uint32_t>(t - ti) + 1, bad_col, why), false;
        const uint8_t b = static_cast<uint8_t>(got);
        if (got & RETYPE_LAST)
            t--, f--;
        *t++ = static_cast<char>(b), *f++ = fold.to[b];
        if (tab)
            *has_tab = true;
        p += len;
        run = p;
    }
    *n = static_cast<std::size_t>(t - ti);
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
int escape_at(std::string_view s, std::size_t from, std::size_t to)
{
    const std::size_t n = to - from;
    if (n == 3 && s[from] == 'x' && hex_digit(s[from + 1]) >= 0 && hex_digit(s[from + 2]) >= 0)
        return hex_digit(s[from + 1]) << 4 | hex_digit(s[from + 2]);
    return n == 0 ? -1 : graphlink_char(s.data() + from, n);
}

// The link software's text: ASCII, its \name\ escapes, raw calculator bytes.
// Its writer does not escape a backslash, so a backslash left as itself
// that would close an escape begun by the one before it reads two ways.
bool decode_graphlink(std::string_view s, sink& out, uint32_t* bad_col, std::string* why, uint32_t* end)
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
            out.put(c == '\t' ? ' ' : c, col, c == '\t');
            i++;
            continue;
        }
        const std::size_t next = s.find('\\', i + 1);
        const int b = next == std::string_view::npos ? -1 : escape_at(s, i + 1, next);
        if (b >= 0) {
            out.put(static_cast<uint8_t>(b), col);
            closer = next;
            i = next + 1;
            continue;
        }
        if (closer != std::string::npos && closer + 1 < i && escape_at(s, closer + 1, i) >= 0) {
            *bad_col = static_cast<uint32_t>(closer) + 1;
            *why = "these backslashes read two ways: as an escape or as themselves";
            return false;
        }
        out.put('\\', col);
        i++;
    }
    *end = static_cast<uint32_t>(s.size()) + 1;
    return true;
}

bool starts(std::string_view s, const char* prefix)
{
    return s.compare(0, std::strlen(prefix), prefix) == 0;
}

// A program's first line: its parameters, with the editor's `:` or without.
bool parameter_line(std::string_view s)
{
    return (starts(s, "(") || starts(s, ":(")) && !s.empty() && s.back() == ')';
}

// A folder\name (or name) line above a program, as `list` prints it.
bool name_line(std::string_view s, std::string* folder, std::string* name)
{
    const std::size_t slash = s.find('\\');
    std::string f(slash == std::string_view::npos ? std::string_view() : s.substr(0, slash));
    std::string n(slash == std::string_view::npos ? s : s.substr(slash + 1));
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

void header_field(std::string_view line, text_program* p)
{
    if (starts(line, "\\NAME=")) {
        const std::string_view raw = line.substr(6);
        std::string ti(raw.size(), '\0'), folded(raw.size(), '\0');
        sink to{&ti[0], &folded[0], nullptr, nullptr};
        uint32_t col = 0, end = 0;
        std::string why;
        if (decode_graphlink(raw, to, &col, &why, &end))
            ti_bytes_to_utf8(reinterpret_cast<const uint8_t*>(ti.data()), to.n, &p->name);
    } else if (starts(line, "\\FILE=")) {
        const std::string_view file = line.substr(6);
        const std::size_t dot = file.find('.'), last = file.rfind('.');
        if (dot != std::string_view::npos && last != dot) {
            p->folder = std::string(file.substr(0, dot));
            p->extension = std::string(file.substr(last + 1));
        }
    }
}

// The split refused at line (from 1) and column, for why.
void refuse_split(text_split* out, std::size_t line, std::size_t column, const char* why)
{
    out->status = TOK_SYNTAX;
    out->line = static_cast<long>(line);
    out->column = static_cast<long>(column);
    out->message = why;
    out->source_line = std::string(out->lines[line - 1]);
}

// Whether s is the start of whole, cut short: neither empty nor all of it.
bool cut_from(std::string_view whole, std::string_view s)
{
    return !s.empty() && s.size() < whole.size() && whole.compare(0, s.size(), s) == 0;
}

bool header_line(std::string_view l, bool last)
{
    for (const char* field : {"\\COMMENT=", "\\NAME=", "\\FILE="})
        if (starts(l, field) || (last && cut_from(field, l)))
            return true;
    return false;
}

// The link software's envelopes, each whole: \START92\, its header, its
// program, \STOP92\, and nothing after them but empty lines or another
// envelope.  One cut short (its \STOP92\ missing) is refused at the end of
// the text, never read as the program its first lines would make.
void split_graphlink(text_split* out)
{
    text_program* p = nullptr;
    bool body = false;
    const std::size_t n = out->lines.size();
    for (std::size_t i = 0; i < n; i++) {
        const std::string_view l = out->lines[i];
        if (l == "\\START92\\") {
            if (p != nullptr)
                return refuse_split(out, i + 1, 1, "this \\START92\\ begins before the export above it ends with \\STOP92\\");
            out->programs.emplace_back();
            p = &out->programs.back();
            p->graphlink = true;
            body = false;
        } else if (p == nullptr) {
            if (!l.empty())
                return refuse_split(out, i + 1, 1, "nothing but another export may follow \\STOP92\\");
        } else if (l == "\\STOP92\\") {
            drop_trailing_empty(*out, p);
            p = nullptr;
        } else if (!body && header_line(l, i + 1 == n)) {
            header_field(l, p);
        } else {
            if (!body)
                p->first = i;
            body = true;
            p->count = i + 1 - p->first;
        }
    }
    if (p != nullptr)
        refuse_split(out, n, out->lines[n - 1].size() + 1,
                     body ? "the export is cut short: its \\STOP92\\ line is missing"
                          : "the export is cut short in its header: its program and its \\STOP92\\ line are missing");
}

// Whether the program that runs up to line i (its last lines empty) is
// complete: it ends with EndPrgm or EndFunc, or is a one-line function.
bool ended_before(const text_split& out, std::size_t i)
{
    if (out.programs.empty())
        return true;
    const text_program& p = out.programs.back();
    std::size_t last = i;
    while (last > p.first && out.lines[last - 1].empty())
        last--;
    const auto word = [&](std::size_t k) {
        std::string w(k < out.lines.size() ? out.lines[k] : std::string_view());
        w.erase(0, std::min(w.size(), w.find_first_not_of(": ")));
        for (char& c : w)
            c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
        return w;
    };
    const std::string second = word(p.first + 1);
    if (last == p.first + 2 && second.compare(0, 4, "prgm") != 0 && second.compare(0, 4, "func") != 0)
        return true; // (params) and one expression
    const std::string end = last > p.first ? word(last - 1) : std::string();
    return end.compare(0, 7, "endprgm") == 0 || end.compare(0, 7, "endfunc") == 0;
}

// A line where a folder\name line stands (above a program's parameters)
// that names nothing the calculator can hold: refused at the part that it
// cannot, with why.  False for a line of another shape (a statement).
bool bad_name_line(text_split* out, std::size_t i)
{
    const std::string_view s = out->lines[i];
    if (s.empty() || s.find_first_of(" \t()[]{}\":,") != std::string_view::npos)
        return false;
    const std::size_t slash = s.find('\\');
    const std::size_t parts[2][2] = {{0, slash == std::string_view::npos ? 0 : slash},
                                     {slash == std::string_view::npos ? 0 : slash + 1, s.size()}};
    char field[8];
    for (const auto& part : parts) {
        if (part[0] == 0 && part[1] == 0)
            continue; // no folder
        const int check = name_check(std::string(s.substr(part[0], part[1] - part[0])), field);
        if (check == NAME_OK)
            continue;
        static const char* const why[] = {"a name is missing here", "this name is too long: a name holds at most 8 characters",
                                          "a name cannot begin with a digit",
                                          "a name holds only letters, digits and _", "the calculator keeps this name for itself"};
        std::size_t column = 1;
        for (std::size_t k = 0; k < part[0]; k++)
            column += (static_cast<uint8_t>(s[k]) & 0xC0) != 0x80;
        refuse_split(out, i + 1, column, why[check - NAME_EMPTY]);
        return true;
    }
    return false;
}

void split_plain(text_split* out)
{
    const std::vector<std::string_view>& lines = out->lines;
    std::string folder, name; // a head's, where name_line finds one
    for (std::size_t i = 0; i < lines.size(); i++) {
        const bool at_head = (i == 0 || lines[i - 1].empty()) && i + 1 < lines.size() && parameter_line(lines[i + 1]);
        const bool head = at_head && name_line(lines[i], &folder, &name) && ended_before(*out, i);
        if (!head && at_head && ended_before(*out, i) && bad_name_line(out, i))
            return;
        if (head || out->programs.empty()) {
            if (!head && lines[i].empty())
                continue; // empty lines before the first program
            out->programs.emplace_back();
            text_program& p = out->programs.back();
            if (head) {
                p.folder = folder;
                p.name = name;
            }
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

bool decode_line(std::string_view text, bool graphlink, char* ti, char* folded, std::size_t* n, bool* has_tab,
                 uint32_t* bad_col, std::string* why)
{
    *has_tab = false;
    if (!graphlink)
        return decode_utf8_fast(text, ti, folded, n, has_tab, bad_col, why);
    uint32_t end = 0;
    sink to{ti, folded, nullptr, nullptr};
    const bool ok = decode_graphlink(text, to, bad_col, why, &end);
    *n = to.n;
    *has_tab = to.has_tab;
    return ok;
}

const ti_line::places& ti_line::map() const
{
    if (map_ == nullptr) {
        map_.reset(new places());
        places& p = *map_;
        std::string chars(source.size(), '\0'), lower(source.size(), '\0');
        uint32_t bad = 0;
        std::string why;
        sink to{&chars[0], &lower[0], &p.col, &p.tab};
        (void)(graphlink ? decode_graphlink(source, to, &bad, &why, &p.end) : decode_utf8(source, to, &bad, &why, &p.end));
    }
    return *map_;
}

uint32_t ti_line::column(std::size_t at) const
{
    const places& p = map();
    return at + strip < p.col.size() ? p.col[at + strip] : p.end;
}

text_split split_text(const std::string& text)
{
    std::unique_ptr<char[]> copy(new char[text.size() + 1]);
    std::memcpy(copy.get(), text.data(), text.size());
    return split_text(std::move(copy), text.size());
}

text_split split_text(std::unique_ptr<char[]> text, std::size_t size)
{
    text_split out;
    const std::string_view given(text.get(), size);
    std::size_t start = starts(given, BOM) ? 3 : 0;
    if (starts(given, "\xFF\xFE") || starts(given, "\xFE\xFF")) {
        out.status = TOK_NOT_TEXT;
        out.line = 1;
        out.column = 1;
        out.message = "the text is in UTF-16: save it as UTF-8";
        return out;
    }
    out.text = std::move(text);
    const std::string_view all(out.text.get(), size);
    out.lines.reserve(size / 16 + 1); // a guess: the vector grows where lines are shorter
    const char* const base = all.data();
    while (start <= size) {
        const void* nl = std::memchr(base + start, '\n', size - start);
        const std::size_t end = nl == nullptr ? size : static_cast<std::size_t>(static_cast<const char*>(nl) - base);
        std::size_t len = end - start;
        if (len > 0 && base[end - 1] == '\r')
            len--;
        if (end == size && len == 0)
            break;
        out.lines.emplace_back(base + start, len);
        start = end + 1;
    }
    const bool graphlink = !out.lines.empty() && out.lines[0] == "\\START92\\";
    if (graphlink)
        split_graphlink(&out);
    else if (out.lines.size() == 1 && cut_from("\\START92\\", out.lines[0]))
        refuse_split(&out, 1, out.lines[0].size() + 1, "the export is cut short in its \\START92\\ line");
    else
        split_plain(&out);
    if (out.status == TOKENIZED && out.programs.empty()) {
        out.status = TOK_SYNTAX;
        out.line = 1;
        out.column = 1;
        out.message = "there is no program here: its first line is its parameters, such as ()";
        out.source_line = out.lines.empty() ? "" : std::string(out.lines[0]);
    }
    return out;
}
